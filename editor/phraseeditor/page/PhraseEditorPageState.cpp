// The phrase editor page's state: a new phrase, the reload from the edited phrase, the harmony the notes
// sound in, the phrase length and the page's own undo states.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PFontManager.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int32_t kBandReach = 81920;
constexpr float kDrumColumnFactor = 7.14f;
constexpr float kKeyColumnFactor = 2.3f;
// The strings of a standard tuning, low to high: E2 A2 D3 G3 B3 E4.
constexpr int16_t kOpenStrings[6] = {40, 45, 50, 55, 59, 64};

void ClearSelection(PhraseNoteList& notes)
{
    for (PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted()) note.flags &= ~PhraseNoteEvent::kSelected;
}
} // namespace

int32_t PhraseEditorPage::TicksPerBeat() const
{
    return signature.TicksPerBeat();
}

Scale PhraseEditorPage::PageScale() const
{
    if (fScaleController != nullptr) return fScaleController->GetScale();
    return fFallbackScale;
}

BasicChord PhraseEditorPage::PageChord() const
{
    BasicChord chord = fFallbackChord;
    if (fChordController != nullptr)
        if (const BasicChord* shown = fChordController->GetChordWithOctave()) chord = *shown;
    if (chord.degreeMode != 0)
    {
        const Scale scale = PageScale();
        chord.CalculateNotes(&scale);
    }
    if (chord.octave < 0) chord.octave = 5;
    return chord;
}

BasicChord PhraseEditorPage::WorkingChord() const
{
    BasicChord chord = PageChord();
    if (useGuitarChords == 0) return chord;
    const guitar_fingering& fingering = chord.GetGuitarFingering(true);
    short pitches[6];
    int count = 0;
    for (int i = 0; i < fingering.Used() && count < 6; ++i)
    {
        const guitar_position& position = fingering.positions[i];
        if (position.fret < 0 || position.string < 0 || position.string >= 6) continue;
        pitches[count++] = static_cast<short>(kOpenStrings[position.string] + position.fret);
    }
    // A fingering without strings keeps the chord as it is.
    if (count == 0) return chord;
    std::sort(pitches, pitches + count);
    short intervals[6];
    for (int i = 0; i < count; ++i)
        intervals[i] = i == 0 ? pitches[0] : static_cast<short>(pitches[i] - pitches[0]);
    return BasicChord(chord.name.String(), count, intervals, true);
}

SongFragment* PhraseEditorPage::HarmonyFragmentAt(Song* song, int32_t tick) const
{
    if (song == nullptr || tick < 0) return nullptr;
    SongFragment* root = song->GetRootFragment();
    if (root == nullptr) return nullptr;
    song->UpdateStructure();
    return SongFragment::FindFragmentAt(tick, root, -1);
}

void PhraseEditorPage::ResolveWorkingPitches(int32_t length)
{
    if (!fWork) return;
    const Scale scale = PageScale();
    const BasicChord chord = WorkingChord();
    ResolveUnplacedPitches(*fWork, length, chord, scale, &fLeadIn, true, true);
}

BasicChord PhraseEditorPage::ToolChord() const
{
    const Scale scale = PageScale();
    BasicChord chord = WorkingChord();
    // As ResolveUnplacedPitches voices it: the lock's pass leads the chord from the song's chord before.
    if (fWork && fWork->lock_to_scale != PhraseInstance::kLockOff && fLeadIn.voicedNotes.Count() > 0)
    {
        BasicChord led;
        FindBestChordInversion(&led, &chord, &scale, &fLeadIn);
        if (led.voicedNotes.Count() > 0) return led;
    }
    chord.CalculateNotes(&scale);
    return chord;
}

void PhraseEditorPage::TakeSongPlace(const PhraseInstance* phrase, Track* track)
{
    fSongLock = -1;
    fLeadIn = BasicChord();
    fSongChords.clear();
    if (phrase == nullptr) return;
    fSongLock = phrase->lock_to_scale;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (song == nullptr || song->GetRootFragment() == nullptr) return;
    song->UpdateStructure();
    const int64_t from = phrase->start;
    const int64_t to = from + std::max(1, Edited().length);
    TList<SongFragment*> leaves;
    song->CollectLeafFragments(leaves);
    for (SongFragment* leaf : leaves)
    {
        const int64_t start = leaf->start;
        const int64_t end = start + leaf->length;
        if (end <= from || leaf->length <= 0) continue;
        if (start >= to) break;
        const BasicChord* there = leaf->GetChord();
        BasicChord& chord = fSongChords.emplace_back(there != nullptr ? *there : leaf->chord);
        chord.length = static_cast<int32_t>(std::min(end, to) - std::max(start, from));
    }
    // The chord the song leads into the phrase's line from, as the track's own rendering works it out.
    if (SongFragment* line = song->GetFragmentAt(phrase->start, -1))
        if (const BasicChord* before = track->LedChordBefore(*line)) fLeadIn = *before;
}

std::vector<BasicChord> PhraseEditorPage::PreviewChords() const
{
    if (fSongChords.size() < 2) return {};
    std::vector<BasicChord> chords = fSongChords;
    // The page's chord stands for the song's first one (it is what the user hears and edits the phrase in).
    BasicChord first = WorkingChord();
    first.length = chords.front().length;
    chords.front() = first;
    return chords;
}

void PhraseEditorPage::ApplyHarmonyToPianoRoll()
{
    if (fPianoRoll == nullptr) return;
    const Scale scale = PageScale();
    const BasicChord chord = WorkingChord();
    fPianoRoll->SetScale(scale);
    fPianoRoll->SetChord(&chord);
    fPianoRoll->leadInChord = fLeadIn;
    fPianoRoll->ClearHarmonyRegions();
    const int32_t from = fPianoRoll->viewStartTick;
    fPianoRoll->AddChordRegion(from, fPianoRoll->viewEndTick - from + kBandReach, &chord, scale);
    fPianoRoll->AddHarmonyRegion(from, fPianoRoll->viewEndTick - from + kBandReach, &scale);
    fPianoRoll->ComputeNoteRange();
}

void PhraseEditorPage::ResetPhraseEditor()
{
    PhraseDef& edited = Edited();
    {
        std::lock_guard lock(History().PhraseLock());
        edited.CopyFrom(PhraseDef(), false);
        edited.length = kNewPhraseLength;
        edited.name = "New Phrase";
        edited.notes = PhraseNoteList(PhraseNoteList::kEmpty);
        edited.notes.length = kNewPhraseLength;
        edited.curves.reset();
        edited.category = "";
        edited.flags = 0;
    }
    libraryName = "";
    libraryGroup = "Edited";
    libraryFlag = false;
    sourceInstance = nullptr;
    sourceTrack = nullptr;
    TakeSongPlace(nullptr, nullptr);
    signature = TimeSignature::FourFour();
    ReloadPhraseEditor();
    ResetPhraseEditorHistory(true);
}

void PhraseEditorPage::ForgetSourceWhenGone()
{
    if (sourceTrack == nullptr) return;
    // A composition replaced since the phrase was opened took its tracks with it: the page only compares
    // the pointers it kept, and lets go of them once the track is no longer in the song.
    Song* song = fEditor.GetSong();
    bool present = false;
    for (int i = 0; song != nullptr && i < song->GetTrackCount() && !present; ++i)
        present = song->GetTrack(i) == sourceTrack;
    if (!present) sourceTrack = nullptr;
}

void PhraseEditorPage::ReloadPhraseEditor()
{
    ForgetSourceWhenGone();
    PhraseDef& edited = Edited();
    if (fNoteInspector != nullptr)
    {
        fNoteInspector->articulationTrack = libraryFlag ? nullptr : sourceTrack;
        fNoteInspector->SetSelectedNotes(TArray<SelectedNoteRef>(), fPianoRoll);
    }
    const int32_t beat = TicksPerBeat();
    const int32_t shownEnd = std::max(beat, QuantizeTicksUp(std::max(edited.length, 1), beat));
    if (fPianoRoll != nullptr)
    {
        fPianoRoll->ClearPhraseInstances();
        fPianoRoll->SetTickRange(0, shownEnd);
    }

    // The harmony of the song where the phrase came from.
    Song* song = fEditor.GetSong();
    if (SongFragment* fragment = HarmonyFragmentAt(song, harmonyPosition))
    {
        if (fScaleController != nullptr)
            if (const Scale* scale = fragment->GetScale(0)) fScaleController->SetScale(*scale, false);
        if (fChordController != nullptr)
        {
            if (const Scale* scale = fragment->GetScale(0)) fChordController->SetScale(*scale, false);
            if (const BasicChord* chord = fragment->GetChord()) fChordController->SetChord(chord, false);
        }
        float found = 0;
        for (SongFragment* at = fragment; at != nullptr; at = at->parent)
        {
            if (at->tempo > 0)
            {
                found = at->tempo;
                break;
            }
            if (at->tempo == -2.0f) break;
        }
        tempo = found > 0 ? found : 120.0f;
        if (fTempoController != nullptr) fTempoController->SetTempo(tempo);
    }

    {
        std::lock_guard lock(History().PhraseLock());
        if (!fWork)
            fWork = std::make_unique<PhraseInstance>(&edited);
        else
        {
            fWork->definition.CopyFrom(edited, true);
            if (fWork->length <= 0) fWork->length = edited.length;
        }
    }
    History().SetPhraseInstance(fWork.get());
    fWork->start = 0;
    fWork->length = edited.length;
    fWork->definition.notes.length = edited.length;
    fWork->ClearVariations();
    fWork->Regenerate(nullptr);
    // The lock the phrase has in its song, else the one a new phrase of the definition gets.
    fWork->lock_to_scale = fSongLock >= 0 ? fSongLock : PhraseInstance(&edited).lock_to_scale;

    fWork->edit_notes = fWork->definition.notes;
    fWork->edit_notes.length = edited.length;
    ResolveWorkingPitches(edited.length);

    if (fPianoRoll != nullptr)
    {
        fPianoRoll->AddPhraseInstance(fWork.get());
        // Drum rows for a phrase of a percussion track, with the column wide enough for their names.
        const bool drums = sourceTrack != nullptr && sourceTrack->GetType() == Track::kTypePercussion;
        if (drums)
        {
            fPianoRoll->flags |= editing_flags::EF_DRUMS;
            fPianoRoll->drumMap = sourceTrack->drumMap;
        }
        else
            fPianoRoll->flags &= ~editing_flags::EF_DRUMS;
        fPianoRoll->keyboardWidth = PFontManager::ScaleSize(drums ? kDrumColumnFactor : kKeyColumnFactor);
        // The ruler's ticks start where the roll's notes do: past the key column and the roll's inset.
        const float inset = (fPianoRoll->flags & editing_flags::EF_LEFT_INSET) != 0 ? 6.0f : 0.0f;
        if (fTimelineView != nullptr) fTimelineView->SetLeftMargin(fPianoRoll->keyboardWidth + inset);
        ApplyHarmonyToPianoRoll();
    }
    if (fCCEditor != nullptr)
    {
        fCCEditor->phraseInstance = fWork.get();
        fCCEditor->phraseNotes = &fWork->edit_notes;
        fCCEditor->phrase = &fWork->definition;
        fCCEditor->note = nullptr;
        fCCEditor->SetParent(fPianoRoll);
        fCCEditor->SelectController(129);
        fCCEditor->RefreshPhrase();
    }

    ShowPhraseLength(edited.length);
    if (fEditor.Options().phraseEditorPersist == 0)
    {
        if (fNameField != nullptr)
            fNameField->SetText(libraryName.IsEmpty() ? edited.name.String() : libraryName.String(), "Name");
        if (fGroupField != nullptr) fGroupField->SetText(libraryGroup.String(), "Group");
    }
    UpdateApplyButton();
    UpdatePhraseEditorUndoButtons();
    if (fPanel != nullptr) fPanel->Invalidate();
}

void PhraseEditorPage::UpdateApplyButton()
{
    if (fApplyButton == nullptr) return;
    const char* label = "Apply changes";
    const char* help = "Apply changes to phrase in library\n(when applicable)";
    bool enabled = false;
    if (libraryFlag && !libraryName.IsEmpty())
    {
        const bool rhythm = (Edited().flags & 0x1) != 0;
        label = rhythm ? "Apply changes to rhythm in library" : "Apply changes to phrase in library";
        help = rhythm ? "Apply changes to edited rhythm pattern in library"
                      : "Apply changes to the edited phrase in library";
        enabled = true;
    }
    else if (!libraryFlag && sourceInstance != nullptr)
    {
        label = "Apply changes to phrase in composition";
        help = "Apply changes to the edited phrase in the composition";
        enabled = true;
    }
    fApplyButton->SetLabel(label);
    fApplyButton->SetHelpText(help);
    fApplyButton->SetEnabled(enabled);
    fApplyButton->Invalidate();
}

void PhraseEditorPage::RefreshPhraseEditorHarmony()
{
    if (!fWork) return;
    CommitWorkingNotes();
    ResolveWorkingPitches(Edited().length);
    ApplyHarmonyToPianoRoll();
    if (fPianoRoll != nullptr)
    {
        fPianoRoll->hoveredInstance = nullptr;
        fPianoRoll->Invalidate();
    }
}

void PhraseEditorPage::ShowPhraseEditorCCLane(bool show)
{
    int32_t& shown = fEditor.Preferences().pe_is_midi_cc_editing_shown;
    if ((shown != 0) == show) return;
    shown = show ? 1 : 0;
    if (fCCEditor != nullptr)
    {
        if (show)
        {
            if (ccLaneHeight > 0) fCCEditor->SetSizeLimits(64, 64000, ccLaneHeight, ccLaneHeight, -1, -1);
            fCCEditor->Show();
        }
        else
        {
            // A lane squeezed to almost nothing keeps the height it had before.
            const float height = fCCEditor->GetFrame().Height();
            if (height > 20) ccLaneHeight = height;
            fCCEditor->Hide();
        }
    }
    if (fCCToggle != nullptr)
    {
        fCCToggle->SetState(show ? 1 : 0);
        fCCToggle->Invalidate();
    }
    if (UIWindowBase* window = Window(); window != nullptr && fPanel != nullptr)
        window->RequestLayout(fPanel, 0, 0);
}

void PhraseEditorPage::ShowPhraseLength(int32_t ticks)
{
    if (fLengthField == nullptr) return;
    char format[16];
    std::snprintf(format, sizeof format, "%%u/%u",
                  static_cast<unsigned>(signature.IsValid() ? signature.denominator : 4));
    fLengthField->Setup(1, 99, 1, 1, format, "");
    fLengthField->SetValue(std::max(1, ticks / std::max(1, TicksPerBeat())));
    if (fTimelineView != nullptr) fTimelineView->Invalidate();
}

void PhraseEditorPage::SetPhraseLengthInBeats(int32_t beats)
{
    const int32_t length = std::clamp(beats, 1, 99) * TicksPerBeat();
    PhraseDef& edited = Edited();
    {
        std::lock_guard lock(History().PhraseLock());
        edited.length = length;
        edited.notes.length = length;
    }
    if (fWork)
    {
        fWork->length = length;
        fWork->definition.length = length;
        fWork->definition.notes.length = length;
        fWork->edit_notes.length = length;
    }
    if (fPianoRoll != nullptr)
    {
        fPianoRoll->SetPhraseLength(length);
        fPianoRoll->SetTickRange(0, length);
        fPianoRoll->Invalidate();
    }
    ShowPhraseLength(length);
    StorePhraseEditorStep();
}

void PhraseEditorPage::CommitWorkingNotes()
{
    if (!fWork) return;
    if ((fWork->definition.flags & PhraseDef::kGenerated) != 0)
        fWork->definition.flags |= PhraseDef::kRegenerateState;
    else
    {
        // Notes keep their places: the phrase only grows, by whole beats, to hold a note that reaches past
        // its end (fitting it to the notes would move a phrase that starts with a rest).
        int32_t end = 0;
        for (const PhraseNoteEvent& note : fWork->edit_notes.events)
            if (!note.IsDeleted()) end = std::max(end, note.start + note.length);
        const int32_t beat = TicksPerBeat();
        const int32_t needed = end > 0 ? QuantizeTicksUp(end, beat) : 0;
        if (needed > fWork->length) fWork->length = needed;
        fWork->edit_notes.length = fWork->length;
    }
    fWork->definition.notes = fWork->edit_notes;
    fWork->definition.length = fWork->length;
    fWork->definition.notes.length = fWork->length;
}

void PhraseEditorPage::ResetPhraseEditorHistory(bool empty)
{
    History().Start(empty);
    UpdatePhraseEditorUndoButtons();
}

void PhraseEditorPage::StorePhraseEditorStep()
{
    if (!fWork) return;
    CommitWorkingNotes();
    {
        std::lock_guard lock(History().PhraseLock());
        Edited().CopyFrom(fWork->definition, true);
        ClearSelection(Edited().notes);
    }
    // The edited phrase becomes the newest state; the states after the current one go.
    History().Start(false);
    UpdatePhraseEditorUndoButtons();
}

void PhraseEditorPage::PhraseEditorUndo()
{
    // The history reloads the page when it moved.
    History().Back();
    UpdatePhraseEditorUndoButtons();
}

void PhraseEditorPage::PhraseEditorRedo()
{
    History().Forward();
    UpdatePhraseEditorUndoButtons();
}

void PhraseEditorPage::UpdatePhraseEditorUndoButtons()
{
    if (fUndoButton != nullptr) fUndoButton->SetEnabled(History().BackEnabled());
    if (fRedoButton != nullptr) fRedoButton->SetEnabled(History().ForwardEnabled());
}

void PhraseEditorPage::AfterPianoRollEdit(bool storeStep)
{
    if (!fWork) return;
    SelectionFollowUp(0);
    if (fCCEditor != nullptr) fCCEditor->RefreshPhrase();
    if (storeStep) StorePhraseEditorStep();
    SendPhraseToHost();
    ShowPhraseLength(fWork->length);
    if (fPianoRoll != nullptr)
    {
        const int32_t beat = TicksPerBeat();
        fPianoRoll->SetTickRange(0, std::max(beat, QuantizeTicksUp(std::max(fWork->length, 1), beat)));
        fPianoRoll->Invalidate();
    }
}

void PhraseEditorPage::SelectionFollowUp(int index)
{
    if (!fWork) return;
    ForgetSourceWhenGone();
    TArray<SelectedNoteRef> selection;
    if (fPianoRoll != nullptr) fPianoRoll->CollectSelectedNotes(&selection);
    if (fNoteInspector != nullptr)
    {
        fNoteInspector->articulationTrack = libraryFlag ? nullptr : sourceTrack;
        fNoteInspector->SetSelectedNotes(selection, fPianoRoll);
    }
    if (fCCEditor == nullptr) return;
    if (selection.CountItems() == 1 && index >= 0)
    {
        fCCEditor->note = UINoteInspector::NoteOf(*selection.ItemAt(0));
        fCCEditor->LoadNoteCurve(false);
    }
    else
    {
        fCCEditor->note = nullptr;
        fCCEditor->RefreshPhrase();
    }
}

void PhraseEditorPage::NoteInspectorChanged()
{
    RefreshPhraseEditorHarmony();
    if (fCCEditor != nullptr) fCCEditor->RefreshPhrase();
    StorePhraseEditorStep();
}
