// Recording the page's phrase from the MIDI input: the hub stores the take and watches for the pause on its
// own threads; its notes and its end are posted to the window thread, where the notes show up in the piano
// roll as they are played and the finished take replaces the phrase in one undo step.
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/phraseeditor/page/PhraseRecordingTake.h"

#include "editor/LiveTakeRecorder.h"
#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/MetronomeSong.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
constexpr int32_t kProvisionalLength = kRecordedProvisionalLength;
// The unit the phrase grows by while a take runs: its length is rounded up to a multiple of this.
constexpr int32_t kRecordBeat = 256;
constexpr const char* kRecordingHint =
    "Recording from MIDI input starts at the first key press\nand stops automatically after 3 seconds of "
    "inactivity";
} // namespace

// A postFromHub callback, when set, takes the place of the editor's window. With neither present
// the message is dropped.
void PhraseEditorPage::PostFromHub(const PMessage& message)
{
    if (postFromHub)
        postFromHub(message);
    else if (UIWindowBase* window = fEditor.GetWindow())
        window->PostMessage(&message);
}

// Stops the take and ignores the events it returns, so nothing is committed to the phrase;
// RecordingEnded is the path that keeps them.
void PhraseEditorPage::DetachFromHub()
{
    fTake.Stop();
}

void PhraseEditorPage::SetRecording(bool on)
{
    // A request for the state already in force only brings the button back in line, so a running
    // take is never started a second time.
    if (on == fTake.IsArmed())
    {
        if (fRecordButton != nullptr) fRecordButton->SetState(on ? 1 : 0);
        return;
    }
    if (!on)
    {
        // The user ends the take: what was played so far is committed.
        RecordingEnded();
        return;
    }
    if (GetStateInt32("recmsgshown", 0) == 0)
    {
        Feedback(kRecordingHint, false, fRecordButton);
        SetStateInt32("recmsgshown", 1);
    }
    StopPreview();
    fEditor.StopPlayback(false, true);
    // Fixed before the take starts, because the running ruler and the final conversion of the
    // events both count from this tick. It is never negative, and is 0 without a timeline.
    recordStartTick = fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0;
    fTake.Start(fEditor, recordStartTick);
    if (fRecordButton != nullptr) fRecordButton->SetState(1);
    StartRecordingMetronome();
}

void PhraseEditorPage::StartRecordingMetronome()
{
    UIMetronomeInspectorPE* metronome = Metronome();
    RTSongRendererHandler* playback = PreviewHub();
    if (metronome == nullptr || !metronome->enabled || playback == nullptr) return;
    // A page tempo below 2 is replaced by 120 for the clicks; 2 itself is still used as it is.
    const float clickTempo = tempo >= 2.0f ? tempo : 120.0f;
    metronome->tempo = clickTempo;
    // The metronome song: a hundred bars of 4/4 of clicks at the page's tempo and signature, with the
    // metronome's instrument, notes and velocities.
    const Instrument* instrument = metronome->instrument.record != nullptr ? &metronome->instrument : nullptr;
    std::unique_ptr<Song> song =
        BuildMetronomeSong(clickTempo, signature.Packed(), instrument, metronome->strongNote,
                           metronome->weakNote, metronome->strongVelocity, metronome->weakVelocity);
    if (song == nullptr || song->GetTrackCount() == 0) return;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    // The renderer counts as accepted only if AddRenderer returns something and the hub then lists
    // it. Otherwise it still belongs to this method and is deleted here, so Prepare is reached
    // only by a renderer the hub holds.
    if (playback->AddRenderer(renderer, metronome->RecordingKey()) == nullptr ||
        !playback->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    renderer->Prepare(0, 0, -1, false);
}

// Unlike the start, this doesn't ask whether the metronome is enabled, so clicks still stop if it
// was switched off during the take. The renderer is found by the same RecordingKey it was added
// under.
void PhraseEditorPage::StopRecordingMetronome()
{
    UIMetronomeInspectorPE* metronome = Metronome();
    RTSongRendererHandler* playback = PreviewHub();
    if (metronome == nullptr || playback == nullptr) return;
    playback->StopRenderer(metronome->RecordingKey());
}

// Shows a played event in edit_notes while the take runs. The definition stays untouched, which
// lets CommitRecording restore the old phrase if the take turns out empty. Events are posted, so
// one may arrive after the take has ended; the armed check discards it.
void PhraseEditorPage::RecordedNoteEvent(int32_t time, uint32_t message)
{
    if (!fTake.IsArmed() || !fWork) return;
    const float pageTempo = LiveTakeRecorder::UsableTempo(tempo);
    if (fTake.TakeFirstEvent())
    {
        // A preview stopped by SetRecording may report its end late. With this flag cleared,
        // PreviewEnded leaves the ruler alone instead of halting the tape movement set up here.
        fFollowingPreview = false;
        // The ruler runs like a tape from the start tick at the page tempo.
        if (fTimelineView != nullptr)
        {
            fTimelineView->SetPositionProvider(LiveTakeRecorder::TapePosition(recordStartTick, pageTempo));
            fTimelineView->SetTracking(true, recordStartTick, -1);
        }
    }
    PhraseNoteList& notes = fWork->edit_notes;
    const int64_t end = fTake.ShowEvent(notes, time, message, pageTempo, kProvisionalLength);
    // A negative end means this event gives no reason to grow or repaint.
    if (end < 0) return;
    // Rounds up to a whole beat: an end of 600 gives (600 + 255) / 256 = 3 beats, or 768, while
    // 512 stays 512. The sum is made in 64 bits and capped before the cast, so it fits an int32_t.
    const auto needed = static_cast<int32_t>(
        std::min<int64_t>((end + kRecordBeat - 1) / kRecordBeat * kRecordBeat, INT32_MAX / 2));
    // The phrase only grows during a take; the phrase, its note list and the piano roll's range
    // must all get the new length.
    if (needed > fWork->length)
    {
        fWork->length = needed;
        notes.length = needed;
        if (fPianoRoll != nullptr) fPianoRoll->SetTickRange(0, needed);
    }
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}

// Reached when the take is switched off or ends by itself. Whichever comes second finds the take
// disarmed and returns, so a take is committed once. Stopping it first also makes
// RecordedNoteEvent ignore later messages.
void PhraseEditorPage::RecordingEnded()
{
    if (!fTake.IsArmed()) return;
    std::vector<RecordedMIDIEvent> events = fTake.Stop();
    if (fTimelineView != nullptr)
    {
        fTimelineView->SetTracking(false, 0, 0);
        fTimelineView->SetPositionProvider({});
    }
    StopRecordingMetronome();
    CommitRecording(events);
}

void PhraseEditorPage::CommitRecording(const std::vector<RecordedMIDIEvent>& events)
{
    if (fRecordButton != nullptr)
    {
        fRecordButton->SetState(0);
        fRecordButton->Invalidate();
    }
    if (!fWork) return;
    if (events.empty())
    {
        // The notes shown while the take ran go with it.
        fWork->edit_notes = fWork->definition.notes;
        fWork->length = fWork->definition.length;
        if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
        Feedback("No notes were recorded.", false, fRecordButton);
        return;
    }
    // The take is built before the lock is requested, so the phrase lock is held only for the copy
    // into the definition.
    PhraseDef take = PhraseFromRecordedEvents(events, tempo, recordStartTick);
    {
        std::lock_guard lock(History().PhraseLock());
        fWork->definition.CopyFrom(take, false);
    }
    CommitPhraseEditorInstance();
}

// Makes the definition the source for the page: the working notes and length are overwritten from
// it, so it must be complete before this call. The undo step is stored before the page reloads.
void PhraseEditorPage::CommitPhraseEditorInstance()
{
    if (!fWork) return;
    fWork->edit_notes = fWork->definition.notes;
    fWork->length = fWork->definition.length;
    fWork->edit_notes.length = fWork->length;
    // Noted before the reload and used after it, to show the CC lane when the phrase has curves.
    const bool curves = fWork->definition.curves != nullptr;
    StorePhraseEditorStep();
    ReloadPhraseEditor();
    if (curves) ShowPhraseEditorCCLane(true);
}
