#pragma once

#include "editor/browsers/LibraryBrowser.h"
#include "framework/PString.h"
#include "model/phrase/PhraseInstance.h"

#include <cstdint>
#include <memory>
#include <span>

class ChordProgression;
class ChordProgressionDB;
class PhraseEditorElement2;

// The progression browser: the chord-progression library in the browser skeleton, with one-click replace
// (the song editor replaces the selected chords when the published state is 1), one-click preview with or
// without voice leading, a strip of the progression's notes, three progression kinds, and MIDI files dropped
// on the list handed to the conversion into progressions. It also names the first listed progression for a
// progression command given none.
class UIProgressionDB : public LibraryBrowser
{
public:
    static constexpr int kPreviewHeight = 64;
    static constexpr int kPreviewFitWidth = 200;
    static constexpr int32_t kChordTicks = 512;

    UIProgressionDB(Context* parent, ChordProgressionDB* library, TESKEditor* editor);
    ~UIProgressionDB() override;

    std::span<const browser_kind_entry> KindEntries() const override;

    bool OneClickReplace() const { return fOneClickReplace != 0; }
    bool OneClickPreview() const { return fOneClickPreview != 0; }
    int32_t PreviewSource() const { return fPreviewSource; }
    void SetPreviewSource(int32_t source) { fPreviewSource = source; }
    bool VoiceLeading() const { return fVoiceLeading != 0; }
    void SetVoiceLeading(bool on);
    void OnOneClickReplaceButton(UIButton* button);
    void OnOneClickPreviewButton(UIButton* button);
    ChordProgression* CurrentProgression() const { return fCurrentProgression; }
    PhraseInstance& PreviewPhrase() { return fPreviewPhrase; }
    // The preview phrase from the progression (null: an empty bar), each chord 512 ticks.
    void BuildPreviewPhrase(const ChordProgression* progression);
    // Ends this browser's playing preview, then plays the current progression; false when nothing started.
    bool PlayProgressionPreview();
    // The first progression the list shows; null when it shows none.
    ChordProgression* FirstVisibleProgression() const;
    // Opens the record's progression in the Chord Selector with the record's group; false when there is no
    // progression or no Chord Selector.
    bool OpenInChordSelector(DatabaseRecord* record);

    std::function<void(PMessage*)> sendToInspector;

    // A progression dropped on the list: the save dialog's fields, "Group:" with the receiving group and
    // "Name:" with the chord list; the progression is kept until the dialog's OK.
    UIElement* PrepareSaveDialog(const ChordProgression& dropped, const char* group);
    // The dialog's OK: a copy of the kept progression under the name and group; nothing for an empty name.
    DatabaseRecord* SaveDroppedProgression(const char* group, const char* name);
    // SaveDroppedProgression with what the dialog's fields show.
    DatabaseRecord* SaveFromDialog(const UIElement* content);
    // The group a drop on the row lands in: the row's own when it is a group row, else its group's; empty
    // below the rows.
    PString ReceivingGroup(const UIListItem* row) const;

    // The properties editor's library actions on the selected progressions, in list order.
    // Copies go into the copy group (a record of the same name there is replaced).
    void CopySelectionToGroup();
    // After asking when the composition has unsaved changes: a new composition of one part per progression
    // and one "Chords" track; false when nothing was made.
    bool CreateCompositionFromSelection();
    // Settings shared by every properties editor of the program run, never stored.
    static PString& CopyGroupName();
    static bool& WithVoiceLeading();
    static bool& NameTrackAfterFirst();

protected:
    void ElementsGone() override { fStrip = nullptr; }
    void AddOwnHeaderButtons(UIElement* row, int size) override;
    void BuildPreviewArea(UIElement* area) override;
    void ShowPreview() override;
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    void OnListDrop(PMessage* message, UIListItem* row) override;
    std::vector<uint32_t> AcceptedDrops() const override;
    void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const override;
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    void AddSelectionActions(UIElement* group) override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d Progressions"; }

private:
    void UpdatePreviewStrip();

    int32_t fOneClickReplace = 0;
    int32_t fOneClickPreview = 0;
    int32_t fPreviewSource = 0;
    int32_t fVoiceLeading = 1;
    ChordProgression* fCurrentProgression = nullptr;
    std::unique_ptr<ChordProgression> fDroppedProgression;
    PhraseInstance fPreviewPhrase;
    PhraseEditorElement2* fStrip = nullptr;
};
