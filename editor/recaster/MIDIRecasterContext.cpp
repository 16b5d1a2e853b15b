/*
 * Takes phrases from a composition, a stored state or a MIDI file, lets the recast engine change
 * them, and puts the result back into the song. The engine holds the real notes, chords, scale and
 * signature; the phrase instance shown on the page and fChordView are copies that Refresh
 * rebuilds, so a change goes into the engine first and Refresh follows. Manual note edits select
 * the manual algorithm, write through EditNotes and end with CommitRecast, which makes them one
 * step. Stored notes wait in fRestored until StartSession hands them over. Applying holds the
 * song's lock from the check of the sources to the last write.
 */
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/UITimingEditor.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/RecasterWindowGuard.h"
#include "editor/recaster/UIChordsHeaderMR.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimelineView.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/GenericPresetDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>

namespace
{
// What a composition phrase sounds like: its rendered notes, or its own notes before it was ever rendered.
const PhraseNoteList& SoundingNotes(const PhraseInstance& instance)
{
    // The result is a reference into the instance, so it must not be used after the instance is
    // gone or its lists are replaced.
    if (instance.rendered_notes.CountEvents() > 0) return instance.rendered_notes;
    if (instance.edit_notes.CountEvents() > 0) return instance.edit_notes;
    return instance.definition.notes;
}
} // namespace

// The order matters: the keys are bound, then loaded, then the page's own phrase is made, and the
// stored chunk is read last. Nothing is drawn here, because the page's controls are still null.
MIDIRecasterContext::MIDIRecasterContext(Context* parent, TESKEditor* editor, RTSongRendererHandler* hub)
    : Context(parent, kContextName, kContextLevel), fEditor(editor), fHub(hub)
{
    // The last argument is the key's default and equals the member's initial value in the header;
    // change both together.
    BindInt32(this, &midi_recaster_counter, 4, "midi_recaster_counter", 1);
    BindInt32(this, &me_restore_scale, 4, "me_restore_scale", 1);
    BindInt32(this, &me_show_all_keyboard_notes, 4, "me_show_all_keyboard_notes", 1);
    BindInt32(this, &me_show_all_keyboard_scale_degrees, 4, "me_show_all_keyboard_scale_degrees", 1);
    BindInt32(this, &me_shade_scale_notes, 4, "me_shade_scale_notes", 4);
    BindInt32(this, &me_show_parameters, 4, "me_show_parameters", 2);
    BindInt32(this, &me_shade_chord_notes, 4, "me_shade_chord_notes", 1);
    BindInt32(this, &me_short_chord_names, 4, "me_short_chord_names", 1);
    BindInt32(this, &me_snap, 4, "me_snap", 64);
    BindInt32(this, &me_grid, 4, "me_grid", 64);
    BindInt32(this, &me_persist_name, 4, "me_persist_name", 0);
    BindInt32(this, &me_auto_increment, 4, "me_auto_increment", 0);
    BindInt32(this, &apply_with_chords, 4, "apply_with_chords", 0);
    BindInt32(this, &apply_with_tempo, 4, "apply_with_tempo", 0);
    BindInt32(this, &apply_with_scale, 4, "apply_with_scale", 0);
    BindInt32(this, &apply_as, 4, "apply_as", 2);
    BindInt16(this, &remove_silence_from_dropped_midi, 2, "remove_silence_from_dropped_midi", 1);
    BindInt32(this, &import_maximum_length_for_dropped_midi, 4, "import_maximum_length_for_dropped_midi", 0);
    BindInt32(this, &first_explanation_displayed, 4, "first_explanation_displayed", 0);
    LoadBindings(EffectiveState());
    // ApplyChanges knows 0 and 1 as ways of fitting to chords and 2 as no fitting, so a stored
    // value outside that range is pulled to the nearest end.
    apply_as = std::clamp(apply_as, 0, 2);

    // The definition comes first because the instance is built from it. SyncPhraseFromEngine uses
    // both without a null test, so they must exist before any Refresh.
    fDefinition = std::make_unique<PhraseDef>();
    fDefinition->name = "Edited";
    fDefinition->length = RecastEngine::kEmptyLength;
    fEditedPhrase = std::make_unique<PhraseInstance>(fDefinition.get());

    PBuffer stored;
    if (GetStateData(kStateKey, &stored) == 0)
    {
        stored.SetLength(0);
        // A damaged chunk still gives what it held before the damage; the rest keeps its defaults.
        UnflattenState(stored);
    }
}

MIDIRecasterContext::~MIDIRecasterContext()
{
    // The input hub calls back into this context while a take is armed.
    fTake.Stop();
    // Both writes go to the same state message that the constructor reads, and they need the
    // members and the engine still alive.
    SaveBindings(EffectiveState());
    StoreStateChunk();
}

// A restored state is used once: the flag and fRestored are reset here, so a second call without a
// new UnflattenState starts from an empty engine. The sources are forgotten too, as the stored
// phrase has no link to composition phrases.
void MIDIRecasterContext::StartSession()
{
    if (fHasRestored)
        ApplyRecastState(fEngine, fRestored);
    else
        fEngine.Clear();
    fHasRestored = false;
    fRestored = RecastRestoredState();
    fSourceInstances.clear();
    fSourceSong = nullptr;
    fFromLibrary = false;
    if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
    Refresh(true);
}

void MIDIRecasterContext::FlattenState(PBuffer& out) const
{
    FlattenRecastState(fEngine, out);
}

// The chunk's notes are read into a local and reach fRestored only on success, so a damaged chunk
// does not replace a restored state that is already waiting. The engine is passed along as well
// and may have taken part of the chunk by then.
int32_t MIDIRecasterContext::UnflattenState(PBuffer& in)
{
    RecastRestoredState restored;
    const int32_t result = UnflattenRecastState(fEngine, in, restored);
    if (result == 0)
    {
        fRestored = std::move(restored);
        fHasRestored = true;
    }
    return result;
}

void MIDIRecasterContext::WillSaveState()
{
    StoreStateChunk();
}

// Called both before the state is saved and on destruction; without a state message it does
// nothing.
void MIDIRecasterContext::StoreStateChunk()
{
    PBuffer chunk;
    FlattenState(chunk);
    PMessage* state = EffectiveState();
    if (state == nullptr) return;
    // A message can hold several values under one name, so the old chunk is removed before the new
    // one is added; otherwise the old one would stay beside it.
    state->RemoveName(kStateKey);
    state->AddData(kStateKey, FourCC("PBUF"), chunk.Data(), chunk.Length());
}

// Null while the panel does not exist or is not in a window yet, and also when its window is of
// another type; callers have to accept that.
UIWindowBase* MIDIRecasterContext::Window() const
{
    if (fPanel != nullptr && fPanel->Window() != nullptr)
        return dynamic_cast<UIWindowBase*>(fPanel->Window());
    return nullptr;
}

// The showFeedback hook, when set, takes the text alone. Otherwise the page's window is tried,
// then the editor's; with neither, the text is dropped.
void MIDIRecasterContext::Feedback(const char* text, bool error)
{
    if (showFeedback)
    {
        showFeedback(text, error);
        return;
    }
    UIWindowBase* window = Window();
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    if (window == nullptr) return;
    if (error)
        UIWindowBase::ShowErrorFeedback(window, text);
    else
        UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
}

// A whole note is 1024 ticks, so a quarter is 256 and the beat of 6/8 is 1024 / 8 = 128. Other
// denominators, zero included, give 256, which keeps the division valid.
int32_t MIDIRecasterContext::TicksPerBeat() const
{
    const Signature signature = fEngine.GetSignature();
    switch (signature.denominator)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return 1024 / signature.denominator;
    default:
        return 256;
    }
}

// ---- messages

bool MIDIRecasterContext::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    switch (message->what)
    {
    case FourCC("EdPI"):
    {
        std::vector<PhraseInstance*> instances;
        void* pointer = nullptr;
        // The instances sit under one name with a running index; the loop ends at the first index
        // that has no value, and null entries are passed over.
        for (int32_t i = 0; message->FindPointer("instance", &pointer, i) == 0; ++i)
            if (pointer != nullptr) instances.push_back(static_cast<PhraseInstance*>(pointer));
        // A message without usable instances still counts as handled, but the phrase and the shown
        // tab stay as they are.
        if (instances.empty()) return true;
        LoadFromInstances(instances);
        if (fEditor != nullptr) fEditor->SelectMainTab(kPageName);
        return true;
    }
    case FourCC("EdLi"):
    {
        void* record = nullptr;
        message->FindPointer("record", &record);
        // The page comes to the front only when the record loaded; a message without the pointer
        // passes null on.
        if (LoadLibraryRecord(static_cast<DatabaseRecord*>(record)) && fEditor != nullptr)
            fEditor->SelectMainTab(kPageName);
        return true;
    }
    case FourCC("HUnd"):
        Undo();
        return true;
    case FourCC("HRed"):
        Redo();
        return true;
    case FourCC("Aply"):
        ApplyChanges();
        return true;
    case FourCC("ME>>"):
        // The composition stops first so that the preview is heard alone; the next command, which
        // plays both together, leaves this out.
        if (fEditor != nullptr) fEditor->StopPlayback(false, true);
        StartPlayback();
        return true;
    case FourCC("ME2>"):
        PlayWithComposition();
        return true;
    case FourCC("MElo"):
        // The loop switch alone: a running preview keeps how it plays.
        fLoop = fLoop != 0 ? 0 : 1;
        if (fLoopButton != nullptr)
        {
            fLoopButton->SetState(fLoop);
            fLoopButton->Invalidate();
        }
        return true;
    case FourCC("MRsh"):
        PageShown();
        return true;
    default:
        // Codes not listed above are offered to the edit commands before the base class, so a new
        // edit code needs no case here.
        if (EditCommand(message->what, HeldModifiers(message))) return true;
        return Context::MessageReceived(message);
    }
}

void MIDIRecasterContext::PageShown()
{
    // A phrase that came in while the page was hidden is shown whole.
    if (fTimelineView != nullptr && fTimelineView->zoomOutPending) fTimelineView->ZoomOutWhenShown();
    if (first_explanation_displayed != 0) return;
    // The flag is a bound key saved with the editor's state, so the hint stays away in later
    // sessions as well.
    first_explanation_displayed = 1;
    Feedback(kFirstHintText, false);
}

// ---- sources

void MIDIRecasterContext::LoadFromInstances(const std::vector<PhraseInstance*>& instances)
{
    // Duplicates are dropped while the order is kept: an instance listed twice would add its notes
    // twice. The first one also decides which song the sources belong to.
    std::vector<PhraseInstance*> sources;
    for (PhraseInstance* instance : instances)
        if (instance != nullptr && std::find(sources.begin(), sources.end(), instance) == sources.end())
            sources.push_back(instance);
    if (sources.empty()) return;
    Song* song = sources.front()->track != nullptr ? sources.front()->track->GetSong() : nullptr;
    // The span is worked out in 64 bits so that a late start plus a long length cannot overflow.
    // Phrases at 1024 (length 512) and 2048 (length 1024) give start 1024 and end 3072, so a joint
    // length of 2048.
    int64_t start = INT32_MAX;
    int64_t end = 0;
    for (PhraseInstance* instance : sources)
    {
        start = std::min<int64_t>(start, instance->start);
        end = std::max<int64_t>(end, int64_t{instance->start} + std::max(instance->length, 0));
    }
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    // The lower bound of 1 keeps a phrase from having no length when its sources have none.
    notes.length = static_cast<int32_t>(std::clamp<int64_t>(end - start, 1, INT32_MAX / 2));
    for (PhraseInstance* instance : sources)
    {
        const PhraseNoteList& heard = SoundingNotes(*instance);
        // With the earliest start at 1024, a phrase at 2048 has its notes moved by 1024 ticks,
        // which keeps the gaps between phrases.
        const int32_t shift = static_cast<int32_t>(instance->start - start);
        for (int i = 0; i < heard.CountEvents(); ++i)
        {
            PhraseNoteEvent event = heard.EventAt(i);
            if (event.IsDeleted() || !PhraseNoteList::IsSounding(event)) continue;
            // What the composition plays: the sounding pitch, as an absolute note.
            event.flags = (event.flags & ~PhraseNoteEvent::kKindMask & ~PhraseNoteEvent::kSelected) |
                          PhraseNoteEvent::kAbsoluteNote;
            // The event is a copy, so the composition's own notes keep their pitch, kind and
            // selection.
            event.note_index = event.note_rendered;
            event.start += shift;
            if (event.start >= notes.length) continue;
            notes.AddEvent(event);
        }
    }
    {
        // The braces end this guard before Refresh takes its own on the same window.
        RecasterWindowGuard guard(Window());
        fSourceInstances = sources;
        fSourceSong = song;
        fFromLibrary = false;
        fSourceStart = static_cast<int32_t>(start);
        fEngine.LoadFromNoteList(notes);
        fEngine.RedetectScaleAndChords();
        // The history starts with the phrase as it came, under the chords found for it.
        fEngine.ClearHistory();
        fEngine.PushHistory();
        if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
    }
    Refresh(true);
    ZoomTimelineOut();
}

// The checks run on a local note list, and the engine and the sources are touched only after they
// pass; that is why a refused file leaves the phrase as it was.
bool MIDIRecasterContext::LoadDroppedMIDIFile(const char* path)
{
    // The drop context is made at the first drop and kept afterwards; the song pointer it returns
    // is not freed here.
    if (fDropContext == nullptr) fDropContext = std::make_unique<MIDIDropContext>();
    if (fEditor != nullptr) fEditor->GiveNewTrackDefaults(*fDropContext);
    Song* song = path != nullptr && *path != 0 ? fDropContext->LoadSong(path, false) : nullptr;
    if (song == nullptr)
    {
        Feedback(kLoadFailedText, true);
        return false;
    }
    if (song->GetTrackCount() == 0)
    {
        Feedback(kNoTracksText, true);
        return false;
    }
    // The recaster works on one phrase: the file's first track, which holds all of that track's notes (the
    // import puts the melodic tracks first).
    const Track* first = song->GetTrack(0);
    // A track without phrases gives null here, which the loop's condition tests, so that case ends
    // at the empty-file message.
    const PhraseInstance* phrase = first->GetPhraseCount() > 0 ? first->GetPhrase(0) : nullptr;
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    int64_t end = 0;
    for (int i = 0; phrase != nullptr && i < phrase->definition.notes.CountEvents(); ++i)
    {
        PhraseNoteEvent event = phrase->definition.notes.EventAt(i);
        if (event.IsDeleted() || !PhraseNoteList::IsSounding(event)) continue;
        // Adding the phrase's own start keeps the silence before the first note; the
        // remove-silence key passed to the engine further down decides whether it stays.
        event.start += phrase->start;
        // A note that would begin before tick 0 is left out.
        if (event.start < 0) continue;
        end = std::max<int64_t>(end, int64_t{event.start} + std::max(event.length, 0));
        notes.AddEvent(event);
    }
    if (notes.CountEvents() == 0)
    {
        Feedback(kEmptyFileText, true);
        return false;
    }
    // Whole bars: the phrase ends where the bar its last note ends in ends.
    const TimeSignature signature = song->GetTimeSignatureAt(0);
    // An invalid signature counts as a 4/4 bar of 1024 ticks, and the minimum of 1 protects the
    // division that follows.
    const int32_t bar = std::max(signature.IsValid() ? signature.TicksPerBar() : 1024, 1);
    // Rounds up to a bar line: with bars of 1024, an end at 1100 gives (1100 + 1023) / 1024 = 2
    // bars, so 2048 ticks, while an end at exactly 1024 stays at 1024.
    notes.length = static_cast<int32_t>(std::min<int64_t>((end + bar - 1) / bar * bar, INT32_MAX / 2));
    {
        RecasterWindowGuard guard(Window());
        if (signature.IsValid())
            fEngine.SetSignature(Signature{signature.numerator, static_cast<int8_t>(signature.denominator)});
        const float tempo = song->GetTempoAt(0);
        // A tempo of 1 or less is treated as none, and the tempo set before stays.
        if (tempo > 1.0f) fEngine.options.fTempo = tempo;
        // The length limit counts bars, so the file's signature is set before this call. A
        // negative stored limit is passed as 0.
        fEngine.LoadFromDroppedPhrase(notes, remove_silence_from_dropped_midi != 0,
                                      std::max(import_maximum_length_for_dropped_midi, 0));
        fEngine.RedetectScaleAndChords();
        fEngine.ClearHistory();
        fEngine.PushHistory();
        // With no sources there is nothing for ApplyChanges to replace, and Refresh disables the
        // button accordingly.
        fSourceInstances.clear();
        fSourceSong = nullptr;
        fFromLibrary = false;
        if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
    }
    Refresh(true);
    ZoomTimelineOut();
    // Told, not refused: the drums stay loaded.
    if (first->GetChannel() == 9) Feedback(kPercussionDroppedText, false);
    return true;
}

// With refresh false the page's copies still hold the old phrase, so the caller has to refresh
// later.
void MIDIRecasterContext::Clear(bool refresh)
{
    {
        RecasterWindowGuard guard(Window());
        fSourceInstances.clear();
        fSourceSong = nullptr;
        fSourceStart = 0;
        fFromLibrary = false;
        fEngine.Clear();
    }
    if (refresh) Refresh(true);
    ZoomTimelineOut();
}

void MIDIRecasterContext::ZoomTimelineOut()
{
    if (fTimelineView != nullptr) fTimelineView->ZoomOutWhenShown();
}

bool MIDIRecasterContext::SourcesStillValid() const
{
    // Without an editor the source song is compared with itself, so only the test of the phrases
    // remains. No lock is taken here; ApplyChanges locks first and calls SourcesStillIn directly.
    return SourcesStillIn(fEditor != nullptr ? fEditor->GetSong() : fSourceSong);
}

bool MIDIRecasterContext::SourcesStillIn(Song* current) const
{
    // The song is compared before any phrase is looked up, because the stored instances are plain
    // pointers into the song they came from. One missing phrase makes the whole set invalid.
    if (fSourceInstances.empty() || fSourceSong == nullptr || current != fSourceSong) return false;
    for (PhraseInstance* instance : fSourceInstances)
        if (!current->ContainsPhrase(instance)) return false;
    return true;
}

// ---- refresh and history

void MIDIRecasterContext::SyncPhraseFromEngine()
{
    const PhraseNoteList& notes = fEngine.GetNotes();
    // An empty engine may report length 0; the shown phrase gets at least 1 tick, which also keeps
    // later range arithmetic away from an empty span.
    const int32_t length = std::max(notes.length, 1);
    fDefinition->notes = notes;
    fDefinition->notes.length = length;
    fDefinition->length = length;
    // The definition, edited and rendered notes are set alike, so the roll shows the engine's
    // notes whichever list it reads. Changes in the instance that have not gone through
    // NotesEditedByHand are overwritten here.
    fEditedPhrase->definition.notes = fDefinition->notes;
    fEditedPhrase->definition.length = length;
    fEditedPhrase->edit_notes = fDefinition->notes;
    fEditedPhrase->rendered_notes = fDefinition->notes;
    fEditedPhrase->SetLengthOnly(length);
}

void MIDIRecasterContext::SyncChordsFromEngine()
{
    // The view is rebuilt from nothing each time, so pointers to its chords do not outlive a
    // Refresh.
    fChordView.chords.MakeEmpty();
    for (const BasicChord& chord : fEngine.GetChords())
        fChordView.InsertChord(chord, -1);
    if (fChordView.CountChords() > 0) fChordView.SetTotalLength(std::max(fEngine.GetNotes().length, 1));
    fChordView.UpdateChordPositions();
}

// Pass false when a chord box is still handling the change, since regenerating the header replaces
// the boxes. Page elements are tested for null, so this also works before the page is built.
void MIDIRecasterContext::Refresh(bool updateChordHeader)
{
    RecasterWindowGuard guard(Window());
    // Both copies are made first, because the length and the chord regions below are read from
    // them and not from the engine.
    SyncPhraseFromEngine();
    SyncChordsFromEngine();
    const int32_t length = fDefinition->length;
    if (fPianoRoll != nullptr)
    {
        fPianoRoll->SetTickRange(0, length);
        fPianoRoll->SetScale(fEngine.GetScale());
        // Regions are added and not replaced, so the old ones have to go first.
        fPianoRoll->ClearHarmonyRegions();
        fPianoRoll->AddChordRegions(0, fChordView, fEngine.GetScale());
        fPianoRoll->SetChordShading(me_shade_chord_notes);
        fPianoRoll->ComputeNoteRange();
        fPianoRoll->Invalidate();
    }
    // A shorter phrase takes the ruler's region with it.
    fRegionEnd = std::min(fRegionEnd, length);
    fRegionStart = std::min(fRegionStart, fRegionEnd);
    // A region of 1024 to 3072 in a phrase cut to 2048 becomes 1024 to 2048 and stays on. Cut to
    // 512, both ends become 512 and the region is switched off.
    if (fRegionStart >= fRegionEnd) fRegionOn = false;
    if (fTimelineView != nullptr) fTimelineView->Invalidate();
    if (updateChordHeader && fChordsHeader != nullptr) fChordsHeader->Regenerate();
    UpdateControls();
    ResetContourControl();
    UpdateGrooveSliders();
    UpdateTimingEditor();
    UpdateControlLists();
    UpdateHistoryButtons();
    UpdateApplyButton();
    if (fPanel != nullptr) fPanel->Invalidate();
}

void MIDIRecasterContext::UpdateControls()
{
    const Signature signature = fEngine.GetSignature();
    if (fSignatureControl != nullptr)
        fSignatureControl->SetSignature(
            TimeSignature(signature.numerator, static_cast<uint8_t>(signature.denominator)), false);
    if (fTempoControl != nullptr) fTempoControl->SetTempo(fEngine.options.fTempo);
    if (fLengthSelector != nullptr)
    {
        // The division drops a started beat: 1100 ticks at 256 per beat show as 4.
        const int32_t beats = fDefinition->length / std::max(TicksPerBeat(), 1);
        // The selector counts beats of the signature's note value: a 4/4 phrase of four bars shows 16/4.
        const PString format = PString::Format("%%d/%d", std::max<int>(signature.denominator, 1));
        // The format has been through one pass already, which turned the doubled percent sign into
        // a placeholder for the beats. The limits match the clamp in SetLengthInBeats.
        fLengthSelector->Setup(4, 999, 1, 1, format.String(), nullptr);
        fLengthSelector->SetValue(beats);
    }
}

void MIDIRecasterContext::NotesEditedByHand()
{
    if (fEditedPhrase == nullptr) return;
    PhraseNoteList edited = fEditedPhrase->edit_notes;
    edited.PurgeDeletedEvents();
    // A hand edit may lengthen the phrase but never shortens it below the length shown before.
    edited.length = std::max(fEditedPhrase->edit_notes.length, fDefinition->length);
    // The manual algorithm has to be current before EditNotes is written, and CommitRecast closes
    // the step; SetLengthInBeats and the chord edge drag follow the same order.
    fEngine.SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    fEngine.EditNotes() = edited;
    fEngine.CommitRecast();
    Refresh(false);
}

bool MIDIRecasterContext::Undo()
{
    if (!fEngine.Undo()) return false;
    Refresh(true);
    return true;
}

bool MIDIRecasterContext::Redo()
{
    if (!fEngine.Redo()) return false;
    Refresh(true);
    return true;
}

void MIDIRecasterContext::RestoreInitialPhrase()
{
    fEngine.RestoreInitialPhrase();
    Refresh(true);
}

void MIDIRecasterContext::UpdateHistoryButtons()
{
    if (fUndoButton != nullptr) fUndoButton->SetEnabled(fEngine.CanUndo());
    if (fRedoButton != nullptr) fRedoButton->SetEnabled(fEngine.CanRedo());
    // Restart needs a remembered initial phrase, which a length above 0 indicates.
    if (fRestartButton != nullptr) fRestartButton->SetEnabled(fEngine.GetInitialPhrase().length > 0);
}

void MIDIRecasterContext::SetLengthInBeats(int32_t beats)
{
    // In 4/4, 16 beats give 16 * 256 = 4096 ticks; a request for 2 beats is raised to 4, so 1024.
    const int32_t length = std::clamp(beats, 4, 999) * TicksPerBeat();
    // An unchanged length returns before an algorithm is selected, so no empty step reaches the
    // history.
    if (fEngine.GetNotes().length == length) return;
    fEngine.SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    PhraseNoteList& notes = fEngine.EditNotes();
    notes.length = length;
    // Notes past the new end go; one running over it ends there.
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& event = *notes.events.ItemAt(i);
        if (event.IsDeleted()) continue;
        // With a new length of 2048, a note at 2048 goes, and one at 1900 with length 300 is cut
        // to 148. Removed notes are only marked here, so the loop's indexes stay valid until the
        // purge.
        if (event.start >= length)
            event.flags = PhraseNoteEvent::kDeletedSlot;
        else if (int64_t{event.start} + event.length > length)
            event.length = length - event.start;
    }
    notes.PurgeDeletedEvents();
    // The chords pass through a progression because that is where they are fitted to a total
    // length; the fitted ones are then copied back for the engine.
    ChordProgression fitted;
    for (const BasicChord& chord : fEngine.GetChords())
        fitted.InsertChord(chord, -1);
    if (fitted.CountChords() > 0) fitted.SetTotalLength(length);
    fitted.UpdateChordPositions();
    std::vector<BasicChord> chords;
    for (int i = 0; i < fitted.CountChords(); ++i)
        chords.push_back(*fitted.GetChord(i));
    fEngine.SetChords(chords);
    fEngine.CommitRecast();
    Refresh(true);
    ZoomTimelineOut();
}

void MIDIRecasterContext::SetSignature(TimeSignature signature)
{
    if (!signature.IsValid()) return;
    // The notes keep their ticks; what changes is how they are counted, such as the beats in the
    // length selector.
    fEngine.SetSignature(Signature{signature.numerator, static_cast<int8_t>(signature.denominator)});
    Refresh(false);
}

void MIDIRecasterContext::SetScale(const Scale& scale)
{
    fEngine.SetScale(scale);
    Refresh(true);
}

void MIDIRecasterContext::ChordEdited(int32_t index, const BasicChord& chord)
{
    std::vector<BasicChord> chords = fEngine.GetChords();
    // The index comes from a header box and may be out of date, so one outside the current chords
    // is ignored.
    if (index < 0 || index >= static_cast<int32_t>(chords.size())) return;
    BasicChord& own = chords[static_cast<size_t>(index)];
    // The chord keeps its place in time.
    const int32_t start = own.start;
    const int32_t length = own.length;
    own.Assign(chord, false);
    own.start = start;
    own.length = length;
    own.octave = -1;
    // The engine takes the new chords and the refitted notes in one call, so notes and harmony do
    // not part in between.
    fEngine.RefitNotesToChords(chords);
    // The boxes stay: the change came from one of them, which is still running.
    Refresh(false);
}

bool MIDIRecasterContext::BeginChordEdgeDrag(int32_t index)
{
    const std::vector<BasicChord>& chords = fEngine.GetChords();
    // The edge needs a chord on its right: with four chords, indexes 0 to 2 can be dragged.
    // fEdgeIndex stays unset on refusal, so later moves do nothing.
    if (index < 0 || index + 1 >= static_cast<int32_t>(chords.size())) return false;
    fEdgeIndex = index;
    fEdgeStart = 0;
    // The left chord's start is the sum of the lengths before it, not its stored start.
    for (int32_t i = 0; i < index; ++i)
        fEdgeStart += chords[static_cast<size_t>(i)].length;
    fEdgeLeft = chords[static_cast<size_t>(index)].length;
    fEdgeRight = chords[static_cast<size_t>(index) + 1].length;
    fDraggedChordBoundary = fEdgeStart + fEdgeLeft;
    // The drag re-times from these notes at every step, so going back gives back what was there.
    fEngine.SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    fEdgeNotes = fEngine.GetNotes();
    return true;
}

bool MIDIRecasterContext::MoveChordEdge(int32_t leftLength)
{
    // Both chords share a fixed total. With the left chord at 1024 and lengths of 1024 and 512,
    // values from 0 to 1536 are accepted; 1280 puts the right chord at 2304 with length 256.
    if (fEdgeIndex < 0 || leftLength < 0 || leftLength > fEdgeLeft + fEdgeRight) return false;
    std::vector<BasicChord> chords = fEngine.GetChords();
    // The chords are read again at each step, so the index is checked again too.
    if (fEdgeIndex + 1 >= static_cast<int32_t>(chords.size())) return false;
    BasicChord& left = chords[static_cast<size_t>(fEdgeIndex)];
    BasicChord& right = chords[static_cast<size_t>(fEdgeIndex) + 1];
    left.length = leftLength;
    right.start = fEdgeStart + leftLength;
    right.length = fEdgeLeft + fEdgeRight - leftLength;
    fEngine.SetChords(chords);

    // Work starts from a copy of the frozen notes and not from the last step's result, so cuts do
    // not pile up while the mouse moves.
    PhraseNoteList notes = fEdgeNotes;
    const int32_t from = fEdgeStart + fEdgeLeft;
    const int32_t to = fEdgeStart + leftLength;
    if (to <= from)
    {
        // Moved left: the left chord's notes in the lost span go; the right chord's first note starts at
        // the edge and keeps its end.
        RemoveTime(notes, to, from - to);
        InsertTime(notes, to, from - to);
    }
    else
    {
        // Moved right: the right chord's notes in the lost span go; the note across the old edge reaches
        // the new one.
        RemoveTime(notes, from, to - from);
        // In the example above the old edge is 2048 and the new one 2304: 256 ticks are removed at
        // 2048 and inserted at 2047. The point one tick before the edge lies inside a note that
        // reaches it, so that note is stretched.
        InsertTime(notes, from - 1, to - from);
    }
    // The same amount of time was taken out and put back, so the phrase keeps its frozen length.
    notes.length = fEdgeNotes.length;
    // There is no commit here: the steps of a drag stay out of the history until EndChordEdgeDrag.
    fEngine.EditNotes() = notes;
    fDraggedChordBoundary = to;
    Refresh(false);
    return true;
}

void MIDIRecasterContext::EndChordEdgeDrag()
{
    if (fEdgeIndex < 0) return;
    // Cleared before Refresh, so IsDraggingChordEdge already reports false while the page is
    // rebuilt.
    fEdgeIndex = -1;
    std::vector<BasicChord> chords = fEngine.GetChords();
    // A chord squeezed to 0 ticks stays in the list during the drag, because removing it would
    // shift the indexes and the edge could not be pulled back.
    const auto emptied = std::remove_if(chords.begin(), chords.end(),
                                        [](const BasicChord& chord) { return chord.length <= 0; });
    if (emptied != chords.end() && chords.size() > 1)
    {
        chords.erase(emptied, chords.end());
        fEngine.SetChords(chords);
    }
    fEngine.CommitRecast();
    Refresh(true);
}

// ---- apply

void MIDIRecasterContext::UpdateApplyButton()
{
    if (fApplyButton == nullptr) return;
    if (fFromLibrary)
    {
        const bool writable = LibraryApplyTarget() == LibraryTarget::kWritable;
        fApplyButton->SetEnabled(writable);
        fApplyButton->SetHelpText(writable ? "Apply changes to phrase in library"
                                           : "Not possible to apply changes");
        return;
    }
    // Only the list is looked at, not whether the phrases still exist; ApplyChanges finds that out
    // under the lock.
    const bool sources = !fSourceInstances.empty();
    fApplyButton->SetEnabled(sources);
    fApplyButton->SetHelpText(sources ? "Apply changes to phrase(s) in composition"
                                      : "Not possible to apply changes");
}

// Removes the sources and places one phrase at the earliest start, on the track of the first
// source that has one, even when the others lay on different tracks.
bool MIDIRecasterContext::ApplyChanges()
{
    if (fFromLibrary) return ApplyToLibrary();
    if (fSourceInstances.empty())
    {
        Feedback("Cannot apply edited phrase: track or original phrase was deleted!", true);
        return false;
    }
    // From the check to the last write the composition is held: the sources cannot go meanwhile.
    Song* song = nullptr;
    if (fEditor != nullptr)
        song = fEditor->LockSong();
    else if (fSourceSong != nullptr && fSourceSong->trackLock.Lock())
        song = fSourceSong;
    // The song pointer is not read again while the song is held: the editor never holds both.
    if (song == nullptr || !SourcesStillIn(song))
    {
        // A failed check can still leave the song locked, so it is released before any feedback is
        // shown.
        if (song != nullptr) song->trackLock.Unlock();
        if (fApplyButton != nullptr) fApplyButton->SetEnabled(false);
        Feedback(kSourcesGoneText, true);
        return false;
    }
    Track* track = nullptr;
    for (PhraseInstance* instance : fSourceInstances)
    {
        if (!song->ContainsPhrase(instance)) continue;
        Track* owner = instance->track;
        if (track == nullptr) track = owner;
        if (owner != nullptr) owner->RemovePhrase(instance, true, true);
    }
    // These pointers no longer name phrases of the song; the placed phrase takes their place
    // below.
    fSourceInstances.clear();

    SyncPhraseFromEngine();
    // The song gets an instance of its own, so later edits on the page do not reach it until the
    // next apply.
    auto copy = std::make_unique<PhraseInstance>(fDefinition.get());
    copy->definition.name = "Edited";
    DeselectAll(copy->definition.notes);
    copy->edit_notes = copy->definition.notes;
    copy->SetLengthOnly(fDefinition->length);
    // Ownership moves to the track here; placed is a plain pointer, and it is null when no track
    // was found.
    PhraseInstance* placed = track != nullptr ? track->AddNewPhrase(std::move(copy), fSourceStart) : nullptr;

    // Tempo and scale travel with the chords: without apply_with_chords their two keys have no
    // effect. When a key is off, -1 stands in for the tempo and null for the scale.
    if (apply_with_chords != 0)
    {
        TList<BasicChord*> chords;
        for (int i = 0; i < fChordView.CountChords(); ++i)
            chords.AddItem(fChordView.GetChord(i));
        const Scale scale = fEngine.GetScale();
        song->InsertChordsAt(fSourceStart, chords, apply_with_tempo != 0 ? fEngine.options.fTempo : -1.0f,
                             apply_with_scale != 0 ? &scale : nullptr);
    }
    if (placed != nullptr)
    {
        // A second apply replaces what the first one placed.
        fSourceInstances.push_back(placed);
        // With apply_as at 2 neither branch runs and the notes stay as the engine gave them.
        if (apply_as == 0)
            track->FitPhraseToChords(3, placed);
        else if (apply_as == 1)
            track->FitPhraseToChords(0, placed);
        track->MarkAllDirty(true);
    }
    // The lock is released by hand, so an early return added above would leave the song locked.
    // The broadcasts come afterwards, so that no listener runs while it is held.
    song->trackLock.Unlock();

    Context* songEditor = nullptr;
    if (Context* root = GetRoot();
        root != nullptr && root->FindDescendant("songeditor", &songEditor) && songEditor != nullptr)
    {
        // Inserted chords concern the whole song, so its structure is announced as changed;
        // otherwise only the one track is.
        if (apply_with_chords != 0)
            songEditor->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
        else
            songEditor->Broadcast("TrackContentsChanged", nullptr, track, 0, nullptr, true);
    }
    UpdateApplyButton();
    if (fEditor != nullptr)
    {
        fEditor->Do("%s", "MIDI recaster phrase edited");
        fEditor->SelectMainTab("Composition");
    }
    return placed != nullptr;
}
