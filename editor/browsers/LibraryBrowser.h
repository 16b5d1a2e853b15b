#pragma once

#include "editor/browsers/BrowserProfile.h"
#include "editor/browsers/BrowserRowThumbnail.h"
#include "framework/Context.h"
#include "framework/PPoint.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class Database2;
class DatabaseRecord;
class DatabaseUI;
class PDrawSurface;
class PMessage;
class TESKEditor;
class UIButton;
class UIElement;
class UIListItem;
class UITextControl;
class UIWindowBase;

// One entry of a browser's kind menu: its label and the bit it toggles in the kind mask.
struct browser_kind_entry
{
    const char* label;
    int32_t bit;
};

// The skeleton every library browser shares: the header row of icon buttons, the search row, the preview
// area, the tree list over one database (its DatabaseUI, which the database keeps), the persisted view
// state, the list's messages, the "Browser Options" popup and the common half of the properties editor
// (tags and removal). A browser subclass adds its own header buttons, preview, drop handling and properties
// fields through the hooks below; its per-browser names and defaults come from its profile.
//
// Threads: everything runs on the editor window's thread. Search and Clear take the list window's lock
// (refused: nothing happens); sorting and filtering take the database's lock inside the list model.
class LibraryBrowser : public Context
{
public:
    static constexpr uint32_t kListCode = FourCC("Ph!!");
    static constexpr uint32_t kPanelColour = 0x310000 | 0xFF000000;

    // The panel is built by Build, which the concrete browser calls at the end of its constructor.
    LibraryBrowser(Context* parent, const browser_profile& profile, Database2* database, TESKEditor* editor);
    // Persists the view state into this context's state.
    ~LibraryBrowser() override;

    bool MessageReceived(PMessage* message) override;

    // ---- the panel
    UIElement* Panel() const { return fPanel; }
    UIElement* HeaderRow() const { return fHeader; }
    UIElement* SearchRow() const { return fSearchRow; }
    UIElement* PreviewArea() const { return fPreviewArea; }
    UITextControl* SearchField() const { return fSearchField; }
    DatabaseUI* ListModel() const { return fModel; }
    Database2* Library() const { return fDatabase; }
    const browser_profile& Profile() const { return fProfile; }
    TESKEditor* Editor() const { return fEditor; }

    int32_t KindMask() const { return fKindMask; }
    bool SearchShown() const { return fShowSearch != 0; }
    bool PreviewShown() const { return fShowPreview != 0; }
    // The record the last selection message named; null when none.
    DatabaseRecord* CurrentRecord() const { return fCurrent; }
    PPoint LastPropertiesPosition() const { return fLastPropertiesPosition; }

    // ---- the header and search rows
    // The typed text as a name search or, with one of {=$<>&|, as an expression.
    void ApplySearchText(const char* text);
    void ClearSearch();
    void SetShowSearch(bool on);
    void SetShowPreview(bool on);
    // A kind menu entry: toggles the bit and filters by the kind alone, keeping the search text.
    void ChooseKind(int32_t bit);
    virtual std::span<const browser_kind_entry> KindEntries() const { return {}; }

    // ---- "Browser Options"
    UIElement* PrepareBrowserOptions();
    void ResetBrowserOptions();
    // The display expression split at its first '|' (the second part keeps any further '|').
    static std::pair<std::string, std::string> SplitDisplay(const std::string& display);
    // The token page of the "Info" button: the browser's own tokens, then the generic ones.
    UIElement* MakeTokenHelpPage() const;

    // ---- properties
    // The popup's title for the current selection count.
    PString PropertiesTitle() const;
    UIElement* PreparePhraseProperties();
    // "Do you really want to delete 'A', 'B' and 2 other phrases?"; nothing when nothing removable is
    // selected.
    std::optional<std::string> FormatSelectionQuestion(const char* question) const;
    // After asking: the selected removable records go, their files rewritten without them.
    void RemoveSelected();
    void RemoveAllTagsFromSelection();

    // ---- drags
    // The message a drag of the row's record carries.
    void FillDragMessage(DatabaseRecord* record, PMessage* message, bool alternate);

    // The question box and the window the browser opens its popups in; tests replace the question.
    std::function<bool(const char* caption, const char* text)> askOKCancel;
    UIWindowBase* MainWindow() const;
    // The song view's play cursor, which the one-click previews read; 0 without a song view.
    int32_t PlayCursor() const;
    // The panel's tree was deleted before the browser: no element of it is touched again.
    void PanelGone();

protected:
    // The browser's own elements (preview panes) went with the panel.
    virtual void ElementsGone() {}
    // Builds the panel; the concrete browser's constructor calls it once its own members are ready.
    void Build();
    // Declares the topic the browser announces its selection under, unless the context already has it.
    void DeclareSelectionTopic(const char* topic);
    // Header buttons between "Expand All" and the spacer.
    virtual void AddOwnHeaderButtons(UIElement* row, int size);
    virtual void BuildPreviewArea(UIElement* area);
    // The current selection is shown in the preview area (the preview toggle was turned on).
    virtual void ShowPreview() {}
    // After a selection message: the default broadcasts the selection topic with the record.
    virtual void OnListSelection(DatabaseRecord* record, bool selected, bool invoked);
    virtual void OnEvent(const char* name, PMessage* message);
    // A message the list accepts was dropped on it (on row, or below the rows: null).
    virtual void OnListDrop(PMessage* message, UIListItem* row);
    // The one-record part of the properties editor before its tag editor; false when the tag editor is left
    // out.
    virtual bool AddRecordProperties(UIElement* group, DatabaseRecord* record);
    // The end of the properties editor whatever the selection (actions on every selected record).
    virtual void AddSelectionActions(UIElement*) {}
    // Whether the record can be removed and its tags edited (built-in generators cannot).
    virtual bool IsRemovable(const DatabaseRecord* record) const;
    virtual void AddDragFields(DatabaseRecord* record, PMessage* message, bool alternate);
    // The picture that follows the pointer while the record is dragged (its hot spot 4, 4 from the top left);
    // null: the list draws the row.
    virtual std::unique_ptr<PDrawSurface> DragPicture(DatabaseRecord* record);
    // What draws each record row's picture under its name; null: the rows are text only.
    virtual BrowserRowThumbnail::Painter RowPainter() const { return nullptr; }
    virtual void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const;
    // Rows after the operators (the "Examples" of some pages).
    virtual void AddTokenExamples(UIElement*, UIElement*) const {}
    virtual bool EditsTags() const { return true; }
    virtual const char* RemoveTooltip(bool several) const;
    // The several-records remove button's label, formatted with the count.
    virtual const char* RemoveManyLabel() const { return "Remove %d records"; }
    // Accepted drops on the list (up to four codes).
    virtual std::vector<uint32_t> AcceptedDrops() const { return {}; }

    // An icon button of the header row.
    UIButton* HeaderButton(const char* name, uint32_t icon, bool toggle, float scale, const char* tooltip,
                           int size);
    // Group template change with re-sort, then the rows.
    void RefreshList();
    // Shows a three-second bubble under the button.
    void ShowBubble(UIButton* button, const char* text);
    bool Ask(const char* caption, const char* text);

    int32_t fKindMask;
    int32_t fShowSearch = 0;
    int32_t fShowPreview = 0;
    DatabaseRecord* fCurrent = nullptr;

private:
    void ApplyStoredExpressions();
    void ReopenGroups(const PMessage& expanded);
    void RunKindMenu(UIButton* button);
    void OpenOptionsPopup(UIButton* button);
    void OpenPropertiesPopup(PMessage* message);
    std::vector<DatabaseRecord*> SelectedRecords() const;
    void UpdateDisplayFromFields(UITextControl* main, UITextControl* second);
    void RelayoutPanel();

    const browser_profile& fProfile;
    Database2* fDatabase;
    TESKEditor* fEditor;
    DatabaseUI* fModel = nullptr;
    UIElement* fPanel = nullptr;
    UIElement* fHeader = nullptr;
    UIElement* fSearchRow = nullptr;
    UIElement* fPreviewArea = nullptr;
    UITextControl* fSearchField = nullptr;
    PPoint fLastPropertiesPosition{0, 0};
};

// The kind mask named by a filter "<kind token>&<n>"; nullopt when the filter does not begin so. The number
// is read as strtol reads it (no digits: 0).
std::optional<int32_t> KindMaskFromFilter(const char* kindToken, const char* filter);
