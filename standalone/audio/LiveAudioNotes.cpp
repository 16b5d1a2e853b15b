#include "standalone/audio/LiveAudioNotes.h"

#include "playback/MIDIOutputEvent.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/VocalProcessor.h"
#include "standalone/audio/LiveAudioInput.h"

#include <algorithm>
#include <chrono>
#include <vector>

LiveAudioNotes::LiveAudioNotes(LiveAudioInput& input, RTMidiEventHandler* hub)
    : fInput(input), fHub(hub != nullptr ? hub : &RTMidiEventHandler::Get())
{
}

LiveAudioNotes::~LiveAudioNotes()
{
    Stop();
}

void LiveAudioNotes::Start()
{
    if (fThread.joinable()) return;
    {
        const std::lock_guard hold(fLock);
        fStop = false;
    }
    fThread = std::thread([this] { Run(); });
}

void LiveAudioNotes::Stop()
{
    if (!fThread.joinable()) return;
    {
        const std::lock_guard hold(fLock);
        fStop = true;
    }
    fWake.notify_all();
    fThread.join();
}

void LiveAudioNotes::Run()
{
    VocalProcessor tracker;
    std::vector<float> stretch;
    std::vector<MIDIOutputEvent> events;
    int32_t rate = 0;
    uint64_t next = 0;   // the next history position the tracker takes
    uint64_t origin = 0; // the history position of the tracker's sample 0
    int32_t sounding = -1;
    // The tracker starts afresh at a position, ending the note it left sounding.
    const auto restartAt = [&](uint64_t position)
    {
        if (sounding >= 0) fHub->ProcessMIDIInput(0x80u | static_cast<uint32_t>(sounding) << 8);
        sounding = -1;
        tracker.SetOffline(false);
        tracker.Prepare(rate);
        origin = next = position;
    };
    std::unique_lock hold(fLock);
    while (!fStop)
    {
        fWake.wait_for(hold, std::chrono::milliseconds(kStepMillis));
        if (fStop) break;
        hold.unlock();
        const uint64_t end = fInput.EndPosition();
        const int32_t inputRate = fInput.SampleRate();
        // A new device (another rate, or a history that began again).
        if (inputRate > 0 && (inputRate != rate || end < next))
        {
            rate = inputRate;
            stretch.assign(static_cast<size_t>(rate) * kMaxLagMillis / 1000, 0.0f);
            restartAt(end);
        }
        // The tracker's positions are 32-bit: it starts again between notes long before they run out.
        if (rate > 0 && sounding < 0 && next - origin > (uint64_t{1} << 30)) restartAt(next);
        if (rate > 0 && end > next)
        {
            // Behind by more than the tracker takes at once: what it missed is skipped, not played late.
            if (end - next > stretch.size()) restartAt(end - stretch.size());
            const auto count = static_cast<size_t>(end - next);
            if (fInput.ReadAt(next, std::span<float>(stretch.data(), count)))
            {
                tracker.Process(rate, static_cast<int32_t>(count), stretch.data());
                next = end;
            }
            else
                restartAt(end);
            events.clear();
            tracker.TakeEvents(events);
            const uint32_t now = fHub->ClockMillis();
            for (const MIDIOutputEvent& event : events)
            {
                const uint8_t kind = event.status & 0xF0;
                if (kind != 0x90 && kind != 0x80) continue;
                // When it was heard: the input's end is the present.
                const uint64_t at = origin + static_cast<uint64_t>(std::max<int32_t>(event.deltaFrames, 0));
                const uint64_t ago = end > at ? (end - at) * 1000 / static_cast<uint64_t>(rate) : 0;
                const uint32_t time = now - static_cast<uint32_t>(std::min<uint64_t>(ago, now));
                const uint32_t message = uint32_t{event.status} | uint32_t{event.data1} << 8 |
                                         uint32_t{kind == 0x90 ? event.data2 : uint8_t{0}} << 16;
                fHub->ProcessMIDIInput(message, time);
                if (kind == 0x90)
                {
                    sounding = event.data1;
                    fNotesPlayed.fetch_add(1, std::memory_order_relaxed);
                }
                else if (sounding == event.data1)
                    sounding = -1;
            }
        }
        hold.lock();
    }
    hold.unlock();
    if (sounding >= 0) fHub->ProcessMIDIInput(0x80u | static_cast<uint32_t>(sounding) << 8);
}
