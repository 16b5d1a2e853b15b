#pragma once

#include "editor/browsers/LibraryBrowser.h"

#include <cstdint>
#include <span>

class BasicChord;
class ChordDB;
class UIKeyboard;

// The chord browser: the chord library in the browser skeleton, chords shown or hidden by their highest
// extension, the selected chord on a small keyboard, and a one-click preview on the chord preview instrument
// or the selected track's. Chords go into the composition by dragging them out of the list.
class UIChordDB : public LibraryBrowser
{
public:
    static constexpr int kKeyboardSize = 48;

    UIChordDB(Context* parent, ChordDB* library, TESKEditor* editor);
    ~UIChordDB() override;

    std::span<const browser_kind_entry> KindEntries() const override;
    // Besides the skeleton's messages, 'Chdb': the chord record named "scrollto" is selected and scrolled to.
    bool MessageReceived(PMessage* message) override;
    static constexpr uint32_t kSelectChordCode = FourCC("Chdb");

    bool OneClickPreview() const { return fOneClickPreview != 0; }
    int32_t PreviewSource() const { return fPreviewSource; }
    void SetPreviewSource(int32_t source) { fPreviewSource = source; }
    int32_t StrumMode() const { return fStrumMode; }
    void SetStrumMode(int32_t mode) { fStrumMode = mode; }
    void OnOneClickPreviewButton(UIButton* button);
    BasicChord* CurrentChord() const { return fCurrentChord; }
    UIKeyboard* PreviewKeyboard() const { return fKeyboard; }
    // The keyboard spans the current chord from its root (at least an octave) with its notes pressed.
    void UpdatePreviewKeyboard();
    // The chord as the keyboard shows it and the preview plays it: a chord given by scale degrees (its slash
    // bass too) read in the key at the play cursor, C major without a song; any other chord as it is.
    BasicChord ChordInSongKey(const BasicChord& chord) const;
    // Ends this browser's playing preview, then plays the current chord; false when nothing was started.
    bool PlayChordPreview();

    // The properties editor's commits on the first selected chord, each saved at once.
    bool RenameSelectedChord(const char* name);
    bool SetSelectedChordAliases(const char* aliases);
    bool RegroupSelectedChord(const char* group);
    // The chord's intervals become the keys pressed on the keyboard, ascending, as they are.
    bool SetSelectedChordNotes(const UIKeyboard* keyboard);
    // The keys pressed on the keyboard played at once on the chord preview instrument, registered under the
    // button; a second click while it sounds stops it. False when nothing was started.
    bool PreviewKeyboardChord(const UIKeyboard* keyboard, UIButton* owner);
    // "New Chord" (short name "N", intervals 0 and 7) added to the user file and selected; the properties
    // open on it once the current ones have closed.
    DatabaseRecord* AddNewChord();

protected:
    void ElementsGone() override { fKeyboard = nullptr; }
    void AddOwnHeaderButtons(UIElement* row, int size) override;
    void BuildPreviewArea(UIElement* area) override;
    void ShowPreview() override { UpdatePreviewKeyboard(); }
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    // The dragged chord as the keyboard shows it: its bass read in the key at the play cursor.
    std::unique_ptr<PDrawSurface> DragPicture(DatabaseRecord* record) override;
    void OnEvent(const char*, PMessage*) override {}
    void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const override;
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d Chords"; }

private:
    bool CommitSelectedChord(DatabaseRecord* record);

    int32_t fOneClickPreview = 0;
    int32_t fPreviewSource = 0;
    int32_t fStrumMode = 0;
    BasicChord* fCurrentChord = nullptr;
    UIKeyboard* fKeyboard = nullptr;
};
