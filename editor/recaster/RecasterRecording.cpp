// "Record": a phrase played on the MIDI input, laid over the recaster's notes from the ruler's cursor. The
// input hub keeps the take and watches for the pause on its own threads; its notes and its end are posted to
// the window's thread, where the notes show in the piano roll as they are played and the finished take is
// merged into the notes as one step of the history.
#include "editor/LiveTakeRecorder.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>

namespace
{
// A recorded note while its key is down, and one whose release never came.
constexpr int32_t kHeldLength = 128;
constexpr int32_t kRecordBeat = 256;

int32_t RoundedUpToBeat(int64_t tick)
{
    return static_cast<int32_t>(
        std::min<int64_t>((tick + kRecordBeat - 1) / kRecordBeat * kRecordBeat, INT32_MAX / 2));
}
} // namespace

int32_t MIDIRecasterContext::RecordedTicks(int64_t millis, float tempo)
{
    return LiveTakeRecorder::Ticks(millis, tempo);
}

void MIDIRecasterContext::PostFromHub(const PMessage& message)
{
    if (postFromHub)
        postFromHub(message);
    else if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr)
        window->PostMessage(&message);
}

void MIDIRecasterContext::SetRecording(bool on)
{
    if (on == fTake.IsArmed() || fEditor == nullptr)
    {
        if (fRecordButton != nullptr) fRecordButton->SetState(fTake.IsArmed() ? 1 : 0);
        return;
    }
    if (!on)
    {
        // The user ends the take: what was played so far comes in.
        RecordingEnded();
        return;
    }
    if (GetStateInt32("recmsgshown", 0) == 0)
    {
        Feedback(kRecordingHintText, false);
        SetStateInt32("recmsgshown", 1);
    }
    StopPreview();
    fPreRecordNotes = fEngine.GetNotes();
    fTake.Start(*fEditor, fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0);
    if (fRecordButton != nullptr) fRecordButton->SetState(1);
}

void MIDIRecasterContext::RecordedEvent(int32_t time, uint32_t message)
{
    if (!fTake.IsArmed() || fEditedPhrase == nullptr) return;
    const float tempo = LiveTakeRecorder::UsableTempo(fEngine.options.fTempo);
    if (fTake.TakeFirstEvent())
    {
        fFollowingPreview = false;
        // The ruler runs like a tape from the start tick at the phrase's tempo.
        if (fTimelineView != nullptr)
        {
            fTimelineView->SetPositionProvider(LiveTakeRecorder::TapePosition(fTake.StartTick(), tempo));
            fTimelineView->SetTracking(true, fTake.StartTick(), -1);
        }
    }
    PhraseNoteList& notes = fEditedPhrase->edit_notes;
    const int64_t end = fTake.ShowEvent(notes, time, message, tempo, kHeldLength);
    if (end < 0) return;
    // The phrase grows to the beat the note ends in; it never shrinks while recording.
    const int32_t needed = RoundedUpToBeat(end);
    if (needed > notes.length)
    {
        notes.length = needed;
        fEditedPhrase->SetLengthOnly(needed);
        if (fPianoRoll != nullptr) fPianoRoll->SetTickRange(0, needed);
    }
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}

void MIDIRecasterContext::RecordingEnded()
{
    if (!fTake.IsArmed()) return;
    fRecordStart = fTake.StartTick();
    std::vector<RecordedMIDIEvent> events = fTake.Stop();
    if (fTimelineView != nullptr)
    {
        fTimelineView->SetTracking(false, 0, 0);
        fTimelineView->SetPositionProvider({});
    }
    FinishRecording(events);
}

void MIDIRecasterContext::FinishRecording(const std::vector<RecordedMIDIEvent>& events)
{
    if (fRecordButton != nullptr)
    {
        fRecordButton->SetState(0);
        fRecordButton->Invalidate();
    }
    const float tempo = LiveTakeRecorder::UsableTempo(fEngine.options.fTempo);
    PhraseNoteList take(PhraseNoteList::kEmpty);
    std::array<int32_t, 128> open{};
    open.fill(-1);
    int64_t recordedEnd = 0;
    const int32_t offset = events.empty() ? 0 : RecordedTicks(std::max(events.front().time, 0), tempo);
    for (const RecordedMIDIEvent& e : events)
    {
        const uint32_t status = e.message & 0xF0;
        const int pitch = static_cast<int>((e.message >> 8) & 0x7F);
        const int velocity = static_cast<int>((e.message >> 16) & 0x7F);
        const int64_t at = int64_t{fRecordStart} + RecordedTicks(std::max(e.time, 0), tempo) - offset;
        const auto tick = static_cast<int32_t>(std::clamp<int64_t>(at, 0, INT32_MAX / 2));
        if (status == 0x90 && velocity > 0)
        {
            PhraseNoteEvent note(tick, kHeldLength, static_cast<int16_t>(pitch),
                                 static_cast<int16_t>(velocity));
            note.flags = PhraseNoteEvent::kAbsoluteNote;
            open[static_cast<size_t>(pitch)] = take.AddEvent(note);
        }
        else if (status == 0x80 || status == 0x90)
        {
            const int32_t index = open[static_cast<size_t>(pitch)];
            if (index < 0 || index >= take.CountEvents()) continue;
            PhraseNoteEvent& note = *take.events.ItemAt(index);
            note.length = std::max(1, tick - note.start);
            recordedEnd = std::max<int64_t>(recordedEnd, int64_t{note.start} + note.length);
        }
    }
    if (take.CountEvents() == 0)
    {
        // The notes shown while the take ran go with it.
        Refresh(false);
        Feedback(kNothingRecordedText, false);
        return;
    }
    // An overdub: the notes from before the take stay, and the phrase never gets shorter.
    PhraseNoteList merged = fPreRecordNotes;
    for (int i = 0; i < take.CountEvents(); ++i)
        merged.AddEvent(take.EventAt(i));
    merged.SortEvents();
    merged.length = std::max(fPreRecordNotes.length, recordedEnd > 0 ? RoundedUpToBeat(recordedEnd) : 0);
    fEngine.SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    fEngine.EditNotes() = merged;
    fEngine.CommitRecast();
    Refresh(true);
}
