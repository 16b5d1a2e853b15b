// The hub's own clock jumps ahead when the render thread falls behind the device by more than a few blocks:
// the next block is rendered at the device's position, past blocks that were never rendered. The song must
// keep time with the clock through such a gap, sending what fell in it late, never starting again.
#include "playback/OutputValues.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rt_song_renderer_clock_gap_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 256;
constexpr int64_t kBeatFrames = kRate / 2; // 256 ticks at 120

// (frame, pitch) of every note-on the hub sent.
std::vector<std::pair<int64_t, int>> NoteOns(const HostRun& run)
{
    std::vector<std::pair<int64_t, int>> ons;
    for (const SentEvent& e : run.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ons.emplace_back(e.frame, e.data1);
    return ons;
}
} // namespace

TEST(RTSongRendererClockGap, ASkippedStretchOfTheClockIsPlayedLateNotFromTheStart)
{
    RTSongRendererHandler hub(nullptr, kRate);
    hub.SetInternalClock(true);
    OutputValues values;
    hub.LinkOutput(&values);
    auto song = MakeSong(4);
    std::vector<NoteSpec> beats;
    for (int beat = 0; beat < 8; ++beat)
        beats.push_back({beat * 256, 64, 60 + beat});
    AddNoteTrack(*song, InstrumentKind::kMIDI, 0, beats);
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    hub.AddRenderer(renderer, &hub);
    renderer->Prepare(0, 0, -1, false);

    HostRun run(hub);
    run.withAudio = false;
    run.Run(16 * kBlock, kBlock);
    // Held up for 0.37 s across the second beat: the device's position is where the next block starts.
    const int64_t resumed = kBeatFrames + 4096;
    values.outputPosition.store(resumed);
    run.frame = resumed;
    run.Run(3 * kRate, kBlock);

    const std::vector<std::pair<int64_t, int>> expected = {
        {0, 60},
        {resumed, 61}, // due in the gap: at the first frame after it
        {2 * kBeatFrames, 62},
        {3 * kBeatFrames, 63},
        {4 * kBeatFrames, 64},
        {5 * kBeatFrames, 65},
    };
    EXPECT_EQ(NoteOns(run), expected);
    EXPECT_TRUE(renderer->IsPlaying());
    hub.LinkOutput(nullptr);
}

} // namespace rt_song_renderer_clock_gap_test
