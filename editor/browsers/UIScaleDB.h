#pragma once

#include "editor/browsers/LibraryBrowser.h"

#include <cstdint>
#include <span>

class Scale;
class ScaleDB;
class UIKeyboard;

// The scale browser: the scale library in the browser skeleton, its seven scale families as kinds, a
// one-octave keyboard showing the selected scale, a one-click preview that plays the scale on the scale
// preview instrument, and a properties editor that renames and regroups a scale.
class UIScaleDB : public LibraryBrowser
{
public:
    static constexpr int kKeyboardHeight = 48;

    UIScaleDB(Context* parent, ScaleDB* library, TESKEditor* editor);
    ~UIScaleDB() override;

    std::span<const browser_kind_entry> KindEntries() const override;

    bool OneClickPreview() const { return fOneClickPreview != 0; }
    void OnOneClickPreviewButton(UIButton* button);
    Scale* CurrentScale() const { return fCurrentScale; }
    UIKeyboard* PreviewKeyboard() const { return fKeyboard; }
    // The keyboard marks the current scale's pitch classes.
    void UpdateScaleKeyboard();
    // Ends this browser's playing preview, then plays the current scale; false when nothing was started.
    bool PlayScalePreview();

    // The properties editor's commits: the first selected scale renamed, or moved to the group; saved.
    bool RenameSelectedScale(const char* name);
    bool RegroupSelectedScale(const char* group);
    // The keyboards' commits: the first selected scale's notes, naming notes or chord-root exclusions become
    // the keys selected on the keyboard, in ascending order; saved.
    enum class ScaleList
    {
        Notes,
        Naming,
        NoChordRoot,
    };
    bool SetSelectedScaleList(ScaleList which, const UIKeyboard* keyboard);
    // "Preview" of the properties editor: the notes selected on the keyboard played on the scale preview
    // instrument, registered under the button; a second click while it plays stops it. False when nothing
    // was started.
    bool PreviewEditedNotes(const UIKeyboard* keyboard, UIButton* owner);
    // "New Scale": a major scale named "New Scale" added as a user scale and selected; the properties open on
    // it once the current ones have closed.
    DatabaseRecord* AddNewScale();

protected:
    void ElementsGone() override { fKeyboard = nullptr; }
    void AddOwnHeaderButtons(UIElement* row, int size) override;
    void BuildPreviewArea(UIElement* area) override;
    void ShowPreview() override { UpdateScaleKeyboard(); }
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    void OnEvent(const char*, PMessage*) override {}
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const override;
    void AddTokenExamples(UIElement* tokens, UIElement* meanings) const override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d Scales"; }

private:
    int32_t fOneClickPreview = 0;
    Scale* fCurrentScale = nullptr;
    UIKeyboard* fKeyboard = nullptr;
};
