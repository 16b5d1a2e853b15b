/*
 * Records one take through the editor's input hub and turns its notes into events of a phrase list
 * while it runs. Start installs two callbacks that the hub runs on its own threads; they post
 * messages and leave the list alone. ShowEvent does the list work, using fOpenNotes to match a
 * release to the note its key press added. Stop detaches from the hub before it collects the
 * recording, and the destructor detaches too.
 */
#include "editor/LiveTakeRecorder.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "playback/RTMidiEventHandler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

namespace
{
int64_t TakeNowMicros()
{
    // The steady clock never jumps when the system time is changed, so differences between two
    // readings stay usable.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

LiveTakeRecorder::LiveTakeRecorder(uint32_t noteCode, uint32_t endCode,
                                   std::function<void(const PMessage&)> post)
    : fNoteCode(noteCode), fEndCode(endCode), fPost(std::move(post))
{
    fOpenNotes.fill(-1);
}

LiveTakeRecorder::~LiveTakeRecorder()
{
    Detach();
}

float LiveTakeRecorder::UsableTempo(float tempo)
{
    // NaN fails the comparison and infinity the finite check, so both give 120, as does a tempo
    // below 2.
    return tempo >= 2.0f && std::isfinite(tempo) ? tempo : 120.0f;
}

int32_t LiveTakeRecorder::Ticks(int64_t millis, float tempo)
{
    const double ticks =
        static_cast<double>(millis) * static_cast<double>(UsableTempo(tempo)) * 256.0 / 60000.0;
    // Clamped while still a double, because converting an out-of-range value to int32_t is
    // undefined. For example, 500 ms at tempo 120 gives 256 ticks, and negative times give 0.
    return static_cast<int32_t>(std::clamp(std::trunc(ticks), 0.0, static_cast<double>(INT32_MAX / 2)));
}

void LiveTakeRecorder::HubRecorded(void* user, int32_t time, uint32_t message)
{
    // The hub's thread: only notes are shown while they are played, and they are only posted from here.
    const uint32_t status = message & 0xF0;
    // The mask has removed the channel, so 0x93 is handled as 0x90.
    if (status != 0x80 && status != 0x90) return;
    auto* recorder = static_cast<LiveTakeRecorder*>(user);
    PMessage note(recorder->fNoteCode);
    note.AddInt32("time", time);
    note.AddInt32("message", static_cast<int32_t>(message));
    recorder->fPost(note);
}

void LiveTakeRecorder::Start(TESKEditor& editor, int32_t startTick)
{
    if (fArmed) return;
    RTMidiEventHandler& hub = editor.InputHub();
    fStartTick = startTick;
    fOpenNotes.fill(-1);
    fFirstEventSeen = false;
    fArmed = true;
    fHub = &hub;
    fBus = editor.GetBusContext() != nullptr ? editor.GetBusContext()->Bus() : 0;
    const Context::BusScope onEditorsBus(fBus);
    editor.ForgetRecorderCaller();
    hub.SetRecordingMode(1);
    hub.SetRecordingListener(&LiveTakeRecorder::HubRecorded, this);
    hub.SetTimeoutCallback(
        [this, &hub]
        {
            // The hub's watch thread, once per poll until the take is stopped.
            if (!hub.IsRecording()) return;
            // fArmed stays set here, so notes already posted can still be shown until Stop is
            // called.
            hub.StopRecording();
            fPost(PMessage(fEndCode));
        });
    // Started last, so the listener and the time-out callback are in place before the first event.
    hub.StartRecording(nullptr, true, kPauseSeconds, kGiveUpSeconds);
}

void LiveTakeRecorder::Detach()
{
    if (fHub == nullptr) return;
    const Context::BusScope onEditorsBus(fBus);
    fHub->SetRecordingListener(nullptr, nullptr);
    // Waits for a time-out callback that is running.
    fHub->SetTimeoutCallback({});
    fHub->StopRecording();
}

std::vector<RecordedMIDIEvent> LiveTakeRecorder::Stop()
{
    if (!fArmed) return {};
    fArmed = false;
    // Kept in a local because fHub is cleared before the recording is fetched below; a later
    // Detach then does nothing.
    RTMidiEventHandler* hub = fHub;
    Detach();
    fHub = nullptr;
    fFirstEventSeen = false;
    fOpenNotes.fill(-1);
    const Context::BusScope onEditorsBus(fBus);
    return hub != nullptr ? hub->TakeRecording() : std::vector<RecordedMIDIEvent>();
}

bool LiveTakeRecorder::TakeFirstEvent()
{
    if (!fArmed || fFirstEventSeen) return false;
    fFirstEventSeen = true;
    return true;
}

int64_t LiveTakeRecorder::ShowEvent(PhraseNoteList& notes, int32_t time, uint32_t message, float tempo,
                                    int32_t heldLength)
{
    // A note message that arrives after Stop changes nothing.
    if (!fArmed) return -1;
    const uint32_t status = message & 0xF0;
    const int pitch = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    const int32_t tick = static_cast<int32_t>(
        std::min<int64_t>(int64_t{fStartTick} + Ticks(std::max(time, 0), tempo), INT32_MAX / 2));
    // A note-on with velocity 0 counts as a release, as MIDI defines it. The message 0x643C90 is a
    // press of pitch 60 with velocity 100.
    if (status == 0x90 && velocity > 0)
    {
        PhraseNoteEvent note(tick, heldLength, static_cast<int16_t>(pitch), static_cast<int16_t>(velocity));
        note.flags = PhraseNoteEvent::kAbsoluteNote | kOpenNoteMark;
        fOpenNotes[static_cast<size_t>(pitch)] = notes.AddEvent(note);
        return int64_t{tick} + heldLength;
    }
    const int32_t index = fOpenNotes[static_cast<size_t>(pitch)];
    fOpenNotes[static_cast<size_t>(pitch)] = -1;
    if (index < 0 || index >= notes.CountEvents()) return -1;
    PhraseNoteEvent& note = *notes.events.ItemAt(index);
    // A release on the same tick as the press still leaves a length of 1: pressed and released at
    // 960, the note ends at 961.
    note.length = std::max(1, tick - note.start);
    note.flags &= ~kOpenNoteMark;
    return int64_t{note.start} + note.length;
}

std::function<int32_t()> LiveTakeRecorder::TapePosition(int32_t start, float tempo)
{
    // Shared, so that copies of the returned function run on one clock; -1 means it has not
    // started.
    auto clockStart = std::make_shared<std::atomic<int64_t>>(-1);
    return [start, clockStart, tempo]
    {
        const int64_t now = TakeNowMicros();
        int64_t began = -1;
        // Only the first call replaces the -1 and returns start. For later calls the failed
        // exchange loads the stored start time into began.
        if (clockStart->compare_exchange_strong(began, now)) return start;
        return static_cast<int32_t>(
            std::min<int64_t>(int64_t{start} + Ticks((now - began) / 1000, tempo), INT32_MAX / 2));
    };
}
