// The host glue's audio thread against window threads that preview, silence, edit curves, change the live
// target, record and link the output: for ThreadSanitizer, which sees any access the design leaves unguarded.
#include "playback/HostBlockDriver.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace host_block_driver_threads_test
{

namespace
{
using namespace hub_test;

bool CountingCallback(void* user, uint32_t&, int32_t, const signed char*)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    return false;
}

TEST(HostBlockDriverThreads, TheAudioThreadAndWindowThreadsShareNothingUnguarded)
{
    constexpr int32_t kRate = 48000;
    constexpr int32_t kBlock = 256;
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    RTSongRendererHandler hub(&roster, kRate);
    AudioRenderer output;
    RTMidiEventHandler input(nullptr, &output, &roster);
    HostBlockDriver driver(hub, output, &input);
    driver.SetupProcessing(kRate, kBlock);
    hub.SetInternalClock(true);

    auto owned = MakeSong(4);
    Song* song = owned.get();
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x10, Clicks(*song, 76));
    Track* synth = AddNoteTrack(*song, InstrumentKind::kSoundFont, 1, Clicks(*song, 60, 200));
    midi->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = midi->ccCurves->AddCurve(7, 0);
    curve->AddPoint(0, 0.2f);
    curve->AddPoint(2048, 0.9f);
    auto* renderer = new RTSongRenderer(owned.release(), true, false);
    hub.AddRenderer(renderer, song);
    renderer->Prepare(0, 0, 4096, true);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    std::atomic<int> heard{0};
    std::thread audio(
        [&]
        {
            std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
            std::vector<float> left(kBlock), right(kBlock);
            std::vector<HostMIDIInput> incoming(2);
            for (uint32_t i = 0; !stop.load(); ++i)
            {
                const uint32_t note = 48 + i % 24;
                incoming[0] = {0, 0x90u | (note << 8) | (100u << 16)};
                incoming[1] = {0, 0x80u | ((note - 1) << 8)};
                HostBlock info;
                info.frames = kBlock;
                info.input = incoming;
                int32_t count = 0;
                driver.Process(info, events.data(), static_cast<int32_t>(events.size()), &count, left.data(),
                               right.data());
                sent.fetch_add(count);
            }
        });

    input.AddMIDIInputCallback(&CountingCallback, &heard);
    input.StartRecording(nullptr, false, 0, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        output.PreviewNoteNow(i % 2 == 0 ? midi : synth, 64, 60 + i % 12, 90);
        output.SendPitchBend(0x10, 8192 + i);
        if (i % 10 == 0) output.TrackAllNotesOff(synth);
        if (i % 15 == 0) input.SetLiveTarget(i % 30 == 0 ? midi : synth, nullptr);
        if (i % 25 == 0) input.RemoveMIDIInputCallback(&CountingCallback, &heard);
        if (i % 25 == 1) input.AddMIDIInputCallback(&CountingCallback, &heard);
        if (i % 20 == 0) input.DrainRecording();
        if (i % 40 == 0) output.Panic(nullptr);
        {
            PAutoLock curves(midi->ccCurves->Lock());
            curve->AddPoint(1024, 0.1f + 0.001f * static_cast<float>(i % 500));
            curve->InvalidateRenderCache();
        }
        output.SetMasterGain(i % 2 == 0 ? 1.0f : 0.5f);
        (void)output.Peak(0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop = true;
    audio.join();
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(heard.load(), 0);
    input.StopRecording();
    EXPECT_FALSE(input.TakeRecording().empty());
}

} // namespace
} // namespace host_block_driver_threads_test
