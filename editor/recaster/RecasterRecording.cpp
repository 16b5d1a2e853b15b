// "Record": a phrase played on the MIDI input, laid over the recaster's notes from the ruler's cursor. The
// input hub keeps the take and watches for the pause on its own threads; its notes and its end are posted to
// the window's thread, where the notes show in the piano roll as they are played and the finished take is
// merged into the notes as one step of the history.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>

namespace
{
constexpr int32_t kPauseSeconds = 3;
constexpr int32_t kGiveUpSeconds = 10;
// A recorded note while its key is down, and one whose release never came.
constexpr int32_t kHeldLength = 128;
constexpr int32_t kRecordBeat = 256;
// A note whose key is still down: it grows with the take until its release comes.
constexpr uint32_t kOpenNoteMark = 0x8000000;

int64_t RecorderNowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float RecordingTempo(float tempo)
{
    return tempo >= 2.0f && std::isfinite(tempo) ? tempo : 120.0f;
}

int32_t RoundedUpToBeat(int64_t tick)
{
    return static_cast<int32_t>(
        std::min<int64_t>((tick + kRecordBeat - 1) / kRecordBeat * kRecordBeat, INT32_MAX / 2));
}
} // namespace

int32_t MIDIRecasterContext::RecordedTicks(int64_t millis, float tempo)
{
    const double ticks =
        static_cast<double>(millis) * static_cast<double>(RecordingTempo(tempo)) * 256.0 / 60000.0;
    return static_cast<int32_t>(std::clamp(std::trunc(ticks), 0.0, static_cast<double>(INT32_MAX / 2)));
}

void MIDIRecasterContext::HubRecorded(void* user, int32_t time, uint32_t message)
{
    // The hub's thread: only notes are shown while they are played, and the page only posts them.
    const uint32_t status = message & 0xF0;
    if (status != 0x80 && status != 0x90) return;
    PMessage note(kRecordedEventCode);
    note.AddInt32("time", time);
    note.AddInt32("message", static_cast<int32_t>(message));
    static_cast<MIDIRecasterContext*>(user)->PostFromHub(note);
}

void MIDIRecasterContext::PostFromHub(const PMessage& message)
{
    if (postFromHub)
        postFromHub(message);
    else if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr)
        window->PostMessage(&message);
}

void MIDIRecasterContext::DetachFromHub()
{
    if (fRecordingHub == nullptr) return;
    fRecordingHub->SetRecordingListener(nullptr, nullptr);
    // Waits for a time-out callback that is running.
    fRecordingHub->SetTimeoutCallback({});
    fRecordingHub->StopRecording();
}

void MIDIRecasterContext::SetRecording(bool on)
{
    if (on == fRecordingArmed || fEditor == nullptr)
    {
        if (fRecordButton != nullptr) fRecordButton->SetState(fRecordingArmed ? 1 : 0);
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
    RTMidiEventHandler& hub = fEditor->InputHub();
    fRecordStart = fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0;
    fPreRecordNotes = fEngine.GetNotes();
    fOpenNotes.fill(-1);
    fRecordTimelineStarted = false;
    fRecordingArmed = true;
    fRecordingHub = &hub;
    // The window commands' recorder and the song's recording hear nothing of this take.
    fEditor->ForgetRecorderCaller();
    hub.SetRecordingMode(1);
    hub.SetRecordingListener(&MIDIRecasterContext::HubRecorded, this);
    hub.SetTimeoutCallback(
        [this, &hub]
        {
            // The hub's watch thread, once per poll until the take is stopped.
            if (!hub.IsRecording()) return;
            hub.StopRecording();
            PostFromHub(PMessage(kRecordingEndedCode));
        });
    hub.StartRecording(nullptr, true, kPauseSeconds, kGiveUpSeconds);
    if (fRecordButton != nullptr) fRecordButton->SetState(1);
}

void MIDIRecasterContext::RecordedEvent(int32_t time, uint32_t message)
{
    if (!fRecordingArmed || fEditedPhrase == nullptr) return;
    const float tempo = RecordingTempo(fEngine.options.fTempo);
    if (!fRecordTimelineStarted)
    {
        fRecordTimelineStarted = true;
        fFollowingPreview = false;
        // The ruler runs like a tape from the start tick at the phrase's tempo.
        if (fTimelineView != nullptr)
        {
            const int32_t start = fRecordStart;
            // Asked by the ruler's tracking thread; its first call starts the clock.
            auto clockStart = std::make_shared<std::atomic<int64_t>>(-1);
            fTimelineView->SetPositionProvider(
                [start, clockStart, tempo]
                {
                    const int64_t now = RecorderNowMicros();
                    int64_t began = -1;
                    if (clockStart->compare_exchange_strong(began, now)) return start;
                    return start + RecordedTicks((now - began) / 1000, tempo);
                });
            fTimelineView->SetTracking(true, start, -1);
        }
    }
    const uint32_t status = message & 0xF0;
    const int pitch = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    const int32_t tick = fRecordStart + RecordedTicks(std::max(time, 0), tempo);
    PhraseNoteList& notes = fEditedPhrase->edit_notes;
    int64_t end = 0;
    if (status == 0x90 && velocity > 0)
    {
        PhraseNoteEvent note(tick, kHeldLength, static_cast<int16_t>(pitch), static_cast<int16_t>(velocity));
        note.flags = PhraseNoteEvent::kAbsoluteNote | kOpenNoteMark;
        fOpenNotes[static_cast<size_t>(pitch)] = notes.AddEvent(note);
        end = int64_t{tick} + kHeldLength;
    }
    else
    {
        const int32_t index = fOpenNotes[static_cast<size_t>(pitch)];
        fOpenNotes[static_cast<size_t>(pitch)] = -1;
        if (index < 0 || index >= notes.CountEvents()) return;
        PhraseNoteEvent& note = *notes.events.ItemAt(index);
        note.length = std::max(1, tick - note.start);
        note.flags &= ~kOpenNoteMark;
        end = int64_t{note.start} + note.length;
    }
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
    if (!fRecordingArmed) return;
    fRecordingArmed = false;
    RTMidiEventHandler* hub = fRecordingHub;
    DetachFromHub();
    fRecordingHub = nullptr;
    if (fTimelineView != nullptr)
    {
        fTimelineView->SetTracking(false, 0, 0);
        fTimelineView->SetPositionProvider({});
    }
    fRecordTimelineStarted = false;
    fOpenNotes.fill(-1);
    FinishRecording(hub != nullptr ? hub->TakeRecording() : std::vector<RecordedMIDIEvent>());
}

void MIDIRecasterContext::FinishRecording(const std::vector<RecordedMIDIEvent>& events)
{
    if (fRecordButton != nullptr)
    {
        fRecordButton->SetState(0);
        fRecordButton->Invalidate();
    }
    const float tempo = RecordingTempo(fEngine.options.fTempo);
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
