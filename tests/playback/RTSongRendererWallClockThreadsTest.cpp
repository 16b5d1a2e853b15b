#include "playback/MIDIDeviceSink.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rt_song_renderer_wall_clock_threads_test
{

namespace
{
using namespace hub_test;

// Counts what reaches the devices; the sequencer's timer thread calls it.
class CountingDeviceSink : public MIDIDeviceSink
{
public:
    void SendEvent(int32_t, uint8_t status, uint8_t, uint8_t, uint8_t data2) override
    {
        if (status == 0x90 && data2 > 0) noteOns.fetch_add(1);
    }
    void ChannelNotesOff(int32_t, uint8_t) override { notesOff.fetch_add(1); }
    void SendStop(int32_t) override {}
    void SendProgramChange(uint8_t, int32_t, int32_t, int32_t, int32_t) override {}
    void NoteOn(uint8_t, uint8_t, uint8_t, int32_t) override {}
    void NoteOff(uint8_t, uint8_t, uint8_t, int32_t) override {}
    void ControlChange(uint8_t, uint8_t, uint8_t, int32_t) override {}
    void PitchBend(uint8_t, int32_t, int32_t) override {}
    void ChannelPressure(uint8_t, uint8_t, int32_t) override {}

    std::atomic<int32_t> noteOns{0};
    std::atomic<int32_t> notesOff{0};
};

// The window thread seeks, stops and starts a wall-clock song again while the sequencer's own timer thread
// renders its windows: nothing hangs, notes keep arriving, and the song ends released.
TEST(WallClockThreads, SeeksAndStopsWhileTheTimerRendersWindows)
{
    RTSongRendererHandler hub{nullptr, 48000};
    RTSequencer sequencer; // its timer thread, on the monotonic clock
    CountingDeviceSink sink;
    hub.AttachMIDIDevices(&sink, &sequencer);
    auto song = MakeSong(2);
    // A note every 16th (62.5 ms at 120) over two bars.
    std::vector<NoteSpec> notes;
    for (int32_t tick = 0; tick < 2048; tick += 64)
        notes.push_back({tick, 32, 60});
    Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
    track->midiOutputDevice = 0;
    auto* renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, &hub);

    renderer->Play(0, 0, -1, true, true);
    for (int i = 0; i < 8; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        renderer->Seek((i * 320) % 2048);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(sink.noteOns.load(), 0);
    renderer->Stop();
    const int32_t afterStop = sink.noteOns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sink.noteOns.load(), afterStop) << "nothing plays after the stop";
    EXPECT_GE(sink.notesOff.load(), 9);

    renderer->Play(1536, 0, -1, false, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(sink.noteOns.load(), afterStop);

    // A window thread that holds the song while it seeks and stops: the timer's window gives the lock up
    // rather than keep the seek waiting for it.
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(song->trackLock.Lock());
        renderer->Seek(256 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        renderer->Seek(0);
        song->trackLock.Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    renderer->Stop();
    hub.RemoveAllRenderers(); // deletes the renderer while its callbacks may still be queued
    hub.AttachMIDIDevices(nullptr, nullptr);
}

// A seek that comes while the timer thread is inside a window (here: held in the loop hook) ends that
// window's chain of callbacks: the song then plays once, not twice over itself.
TEST(WallClockThreads, ASeekDuringAWindowLeavesOneChainOfWindows)
{
    RTSongRendererHandler hub{nullptr, 48000};
    RTSequencer sequencer;
    struct TimedSink : CountingDeviceSink
    {
        explicit TimedSink(RTSequencer& owner) : seq(owner) {}
        void SendEvent(int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) override
        {
            if (status == 0x90 && data2 > 0)
            {
                std::lock_guard guard(mutex);
                times.push_back(seq.MicrosSinceStart());
            }
            CountingDeviceSink::SendEvent(port, status, channel, data1, data2);
        }
        RTSequencer& seq;
        std::mutex mutex;
        std::vector<int64_t> times;
    } sink{sequencer};
    hub.AttachMIDIDevices(&sink, &sequencer);
    auto song = MakeSong(1); // 2 s, a click every beat
    Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
    track->midiOutputDevice = 0;
    auto* renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, &hub);

    std::atomic<bool> inHook{false};
    std::atomic<bool> release{false};
    std::atomic<int> hooks{0};
    renderer->SetLoopCallback(
        [&](RTSongRenderer*)
        {
            if (hooks.fetch_add(1) != 0) return;
            inHook.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    renderer->Play(0, 0, -1, true, true);
    while (!inHook.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The seek runs on its own thread: it waits for the window the timer is in.
    const int32_t before = renderer->WallGeneration();
    std::thread seeker([&] { renderer->Seek(0); });
    while (renderer->WallGeneration() == before)
        std::this_thread::yield();
    release.store(true);
    seeker.join();
    const int64_t seekedAt = sequencer.MicrosSinceStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    renderer->Stop();

    std::lock_guard guard(sink.mutex);
    std::vector<int64_t> after;
    for (const int64_t t : sink.times)
        if (t > seekedAt + 10000) after.push_back(t); // past the seek's own first beat
    ASSERT_GE(after.size(), 3u);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_GT(after[i] - after[i - 1], 400000) << "a beat played twice at " << after[i];
    hub.AttachMIDIDevices(nullptr, nullptr);
}

} // namespace
} // namespace rt_song_renderer_wall_clock_threads_test
