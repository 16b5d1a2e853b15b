#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "ui/toolkit/UIElement.h"

#include <memory>
#include <string>
#include <vector>

class DatabaseRecord;
class TagList;
class UIButton;
class UIHorizontalGroupWithVerticalExpansion;
class UITextControl;

// The user tags ('@' keys) of one record's tag list, or those all selected records share, as a row of tag
// buttons with an entry field to add tags, a delete button for the selected tag and in-place editing on a
// double-click. Other keys of the records stay untouched.
class UITagList : public UIElement
{
public:
    static constexpr uint32_t kAddMessage = 0x41646454;    // 'AddT'
    static constexpr uint32_t kDeleteMessage = 0x44656C65; // 'Dele'
    // Room of the texts a user types (the '@' prefix and the terminating zero included).
    static constexpr int kAddRoom = 256;
    static constexpr int kEditRoom = 512;

    UITagList(TagList* tags, DatabaseRecord* owner);
    explicit UITagList(const TList<DatabaseRecord*>* records);
    ~UITagList() override;

    void RebuildTagButtons();

    // The header buttons' actions: add the entry field's text; delete the first selected tag.
    void AddTag();
    void DeleteSelectedTag();
    // What the in-place editor's end does for the tag whose stored key is oldKey.
    void EditFinished(const std::string& oldKey, const PString& text, bool accepted);

    TagList* Tags() const { return fTags; }
    UITextControl* TextField() const { return fTextField; }
    UIButton* DeleteButton() const { return fDeleteButton; }
    UIButton* AddButton() const { return fAddButton; }
    UIHorizontalGroupWithVerticalExpansion* TagArea() const { return fTagArea; }
    int CountTagButtons() const { return static_cast<int>(fTagButtons.size()); }
    UIButton* TagButtonAt(int index) const;
    // The last message the validator gave (shown as an error feedback message in the window).
    const std::string& LastError() const { return fLastError; }

    // Cuts a typed text so that it fits room bytes with its '@' and terminating zero, at a character
    // boundary of its UTF-8.
    static std::string FitTag(const char* text, int room);

private:
    void Build(const char* heading, bool addFirst);
    static bool ButtonHook(UIButton* button, PPoint, int, int, int);
    static bool TagHook(UIButton* button, PPoint, int buttons, int clicks, int modifiers);
    void TagClicked(UIButton* button, int clicks);
    bool Validate(const std::string& text);
    void MarkOwnerModified();
    // In the common-tags form: the browser that lists the changed records shows them again.
    void RefreshBrowserOf(DatabaseRecord* firstChanged);

    TagList* fTags = nullptr;
    std::unique_ptr<TagList> fOwnTags;
    std::unique_ptr<TList<DatabaseRecord*>> fRecords;
    DatabaseRecord* fOwner = nullptr;
    UIButton* fDeleteButton = nullptr;
    UIButton* fAddButton = nullptr;
    UITextControl* fTextField = nullptr;
    UIHorizontalGroupWithVerticalExpansion* fTagArea = nullptr;
    std::vector<UIButton*> fTagButtons;
    std::string fLastError;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
