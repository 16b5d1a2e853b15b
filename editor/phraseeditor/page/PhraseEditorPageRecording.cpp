// Recording the page's phrase from the MIDI input: the hub stores the take and watches for the pause on its
// own threads; its notes and its end are posted to the window thread, where the notes show up in the piano
// roll as they are played and the finished take replaces the phrase in one undo step.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace
{
constexpr uint32_t kRecordedNoteCode = FourCC("PErn");
constexpr uint32_t kRecordingEndedCode = FourCC("PErs");
constexpr int32_t kPauseSeconds = 3;
constexpr int32_t kGiveUpSeconds = 10;
constexpr int32_t kProvisionalLength = 128;
constexpr int32_t kRecordBeat = 256;
// A note whose key is still down: it grows with the take until its release comes.
constexpr uint32_t kOpenNoteMark = 0x8000000;
// The curves of the messages that are not controllers.
constexpr int kPitchBendCurve = 128;
constexpr int kChannelPressureCurve = 131;
constexpr int kKeyPressureCurve = 132;
// A controller streaming through a long take would grow its curve without end.
constexpr int32_t kMaxCurvePoints = 100000;
constexpr const char* kRecordingHint =
    "Recording from MIDI input starts at the first key press\nand stops automatically after 3 seconds of "
    "inactivity";

// Ticks of 256 per quarter at the tempo, truncated toward zero.
int32_t TicksOfMillis(int64_t millis, float tempo)
{
    return static_cast<int32_t>(static_cast<double>(millis) * tempo * 256.0 / 60000.0);
}

// Controller LSBs (32-63) and the parameter-number and mode messages (98-127) are not recorded.
bool RecordsController(int controller)
{
    return controller < 32 || (controller > 63 && controller < 98);
}

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

PhraseDef PhraseFromRecordedEvents(const std::vector<RecordedMIDIEvent>& events, float tempo,
                                   int32_t startTick)
{
    PhraseDef phrase;
    phrase.notes = PhraseNoteList(PhraseNoteList::kEmpty);
    if (events.empty()) return phrase;
    if (!(tempo >= 2.0f) || tempo > 1000.0f) tempo = 120.0f;
    const int32_t first = TicksOfMillis(events.front().time, tempo);
    std::array<int32_t, 128> open{};
    open.fill(-1);
    std::map<int, MIDICCCurve*> curves;
    std::map<int, int32_t> points;
    int32_t lastEnd = 0;
    bool closed = false;
    const auto addPoint = [&](int controller, int32_t tick, float value)
    {
        if (tick < 0) return;
        if (++points[controller] > kMaxCurvePoints) return;
        MIDICCCurve*& curve = curves[controller];
        if (curve == nullptr)
        {
            if (!phrase.curves) phrase.curves = std::make_unique<MIDICCCurveList>();
            curve = phrase.curves->FindCurve(controller, -1);
            if (curve == nullptr) curve = phrase.curves->AddCurve(controller, -1);
            if (curve == nullptr) return;
            curve->SetFlags(0);
        }
        curve->AddPoint(tick, value);
    };
    for (const RecordedMIDIEvent& event : events)
    {
        const uint32_t status = event.message & 0xF0;
        // A data byte where the status belongs: nothing the hub should have stored, passed over.
        if ((event.message & 0x80) == 0) continue;
        const int d1 = static_cast<int>((event.message >> 8) & 0x7F);
        const int d2 = static_cast<int>((event.message >> 16) & 0x7F);
        const int32_t tick = startTick + TicksOfMillis(event.time, tempo) - first;
        const bool noteOff = status == 0x80 || (status == 0x90 && d2 == 0);
        if (noteOff)
        {
            const int32_t index = open[static_cast<size_t>(d1)];
            if (index < 0) continue;
            PhraseNoteEvent& note = *phrase.notes.events.ItemAt(index);
            note.length = std::max(1, tick - note.start);
            lastEnd = std::max(lastEnd, note.start + note.length);
            closed = true;
            open[static_cast<size_t>(d1)] = -1;
            continue;
        }
        switch (status)
        {
        case 0x90:
        {
            PhraseNoteEvent note(tick, kProvisionalLength, d1, d2);
            note.flags = PhraseNoteEvent::kAbsoluteNote;
            open[static_cast<size_t>(d1)] = phrase.notes.AddEvent(note);
            break;
        }
        case 0xB0:
            if (RecordsController(d1)) addPoint(d1, tick, static_cast<float>(d2) / 127.0f);
            break;
        case 0xA0:
            addPoint(kKeyPressureCurve, tick, static_cast<float>(d2) / 127.0f);
            break;
        case 0xD0:
            addPoint(kChannelPressureCurve, tick, static_cast<float>(d1) / 127.0f);
            break;
        case 0xE0:
            addPoint(kPitchBendCurve, tick, static_cast<float>(d2 * 128 + d1) / 16383.0f);
            break;
        default:
            break;
        }
    }
    phrase.notes.SortEvents();
    const int32_t length = closed ? (std::max(lastEnd, 1) + kRecordBeat - 1) / kRecordBeat * kRecordBeat : 0;
    phrase.length = length;
    phrase.notes.length = length;
    return phrase;
}

void PhraseEditorPage::HubRecorded(void* user, int32_t time, uint32_t message)
{
    // The hub's thread: only notes are shown while they are played, and the page only posts them.
    const uint32_t status = message & 0xF0;
    if (status != 0x80 && status != 0x90) return;
    PMessage note(kRecordedNoteCode);
    note.AddInt32("time", time);
    note.AddInt32("message", static_cast<int32_t>(message));
    static_cast<PhraseEditorPage*>(user)->PostFromHub(note);
}

void PhraseEditorPage::PostFromHub(const PMessage& message)
{
    if (postFromHub)
        postFromHub(message);
    else if (UIWindowBase* window = fEditor.GetWindow())
        window->PostMessage(&message);
}

void PhraseEditorPage::DetachFromHub()
{
    if (fRecordingHub == nullptr) return;
    fRecordingHub->SetRecordingListener(nullptr, nullptr);
    // Waits for a time-out callback that is running.
    fRecordingHub->SetTimeoutCallback({});
    fRecordingHub->StopRecording();
}

void PhraseEditorPage::SetRecording(bool on)
{
    if (on == fRecordingArmed)
    {
        if (fRecordButton != nullptr) fRecordButton->SetState(on ? 1 : 0);
        return;
    }
    RTMidiEventHandler& hub = fEditor.InputHub();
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
    recordStartTick = fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0;
    fOpenNotes.fill(-1);
    fTimelineStarted = false;
    fRecordingArmed = true;
    fRecordingHub = &hub;
    // The caller recorder of the window commands and the song's recording hear nothing of this take.
    fEditor.ForgetRecorderCaller();
    hub.SetRecordingMode(1);
    hub.SetRecordingListener(&PhraseEditorPage::HubRecorded, this);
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

void PhraseEditorPage::RecordedNoteEvent(int32_t time, uint32_t message)
{
    if (!fRecordingArmed || !fWork) return;
    const float pageTempo = tempo >= 2.0f ? tempo : 120.0f;
    if (!fTimelineStarted)
    {
        fTimelineStarted = true;
        // The ruler runs like a tape from the start tick at the page tempo.
        if (fTimelineView != nullptr)
        {
            const int32_t start = recordStartTick;
            // Asked by the ruler's tracking thread; its first call starts the clock.
            auto clockStart = std::make_shared<std::atomic<int64_t>>(-1);
            fTimelineView->SetPositionProvider(
                [start, clockStart, pageTempo]
                {
                    const int64_t now = NowMicros();
                    int64_t began = -1;
                    if (clockStart->compare_exchange_strong(began, now)) return start;
                    return start + TicksOfMillis((now - began) / 1000, pageTempo);
                });
            fTimelineView->SetTracking(true, start, -1);
        }
    }
    const uint32_t status = message & 0xF0;
    const int pitch = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    const int32_t tick = recordStartTick + TicksOfMillis(std::max(time, 0), pageTempo);
    PhraseNoteList& notes = fWork->edit_notes;
    int32_t end = 0;
    if (status == 0x90 && velocity > 0)
    {
        PhraseNoteEvent note(tick, kProvisionalLength, pitch, velocity);
        note.flags = PhraseNoteEvent::kAbsoluteNote | kOpenNoteMark;
        fOpenNotes[static_cast<size_t>(pitch)] = notes.AddEvent(note);
        end = tick + kProvisionalLength;
    }
    else
    {
        const int32_t index = fOpenNotes[static_cast<size_t>(pitch)];
        fOpenNotes[static_cast<size_t>(pitch)] = -1;
        if (index < 0 || index >= notes.CountEvents()) return;
        PhraseNoteEvent& note = *notes.events.ItemAt(index);
        note.length = std::max(1, tick - note.start);
        note.flags &= ~kOpenNoteMark;
        end = note.start + note.length;
    }
    const int32_t needed = (end + kRecordBeat - 1) / kRecordBeat * kRecordBeat;
    if (needed > fWork->length)
    {
        fWork->length = needed;
        notes.length = needed;
        if (fPianoRoll != nullptr) fPianoRoll->SetTickRange(0, needed);
    }
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}

void PhraseEditorPage::RecordingEnded()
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
    fTimelineStarted = false;
    fOpenNotes.fill(-1);
    CommitRecording(hub != nullptr ? hub->TakeRecording() : std::vector<RecordedMIDIEvent>());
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
    PhraseDef take = PhraseFromRecordedEvents(events, tempo, recordStartTick);
    {
        std::lock_guard lock(History().PhraseLock());
        fWork->definition.CopyFrom(take, false);
    }
    CommitPhraseEditorInstance();
}

void PhraseEditorPage::CommitPhraseEditorInstance()
{
    if (!fWork) return;
    fWork->edit_notes = fWork->definition.notes;
    fWork->length = fWork->definition.length;
    fWork->edit_notes.length = fWork->length;
    const bool curves = fWork->definition.curves != nullptr;
    StorePhraseEditorStep();
    ReloadPhraseEditor();
    if (curves) ShowPhraseEditorCCLane(true);
}
