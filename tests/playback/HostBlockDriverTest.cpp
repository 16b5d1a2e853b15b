// The host glue, block by block as a host drives it: live input first, then the block's MIDI, then its sound.
#include "playback/HostBlockDriver.h"

#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host_block_driver_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int32_t kSynthChannel = 9;
constexpr int kClickPitch = 75;

uint32_t Pack(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

class HostBlockDriverTest : public testing::TestWithParam<int32_t>
{
};

TEST_P(HostBlockDriverTest, MIDIAndSoundFallOnTheTempoMapsFramesWithLiveInputAtItsBlock)
{
    const int32_t block = GetParam();
    SF2Roster roster(0.5f, false, false, nullptr, 44100);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 128, kSynthChannel);
    RTSongRendererHandler hub(&roster, 44100);
    AudioRenderer output;
    RTMidiEventHandler input(nullptr, &output, &roster);
    HostBlockDriver driver(hub, output, &input);
    driver.SetupProcessing(kRate, block);
    ASSERT_EQ(roster.SampleRate(), kRate);

    // Two bars at 120, then two at 150; one synthesiser click on beat 3.
    auto owned = MakeSong(4, 2, 150.0f);
    Song* song = owned.get();
    Track* live = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x05, {});
    AddNoteTrack(*song, InstrumentKind::kMIDI, 0x21, Clicks(*song, 76));
    AddNoteTrack(*song, InstrumentKind::kSoundFont, kSynthChannel, {{512, 64, kClickPitch}});
    auto* renderer = new RTSongRenderer(owned.release(), true, false);
    hub.AddRenderer(renderer, this);
    renderer->Prepare(0, 0, 4096, false);
    song->outputSampleRate = kRate;
    song->InvalidateTempoMap();
    input.SetLiveTarget(live, nullptr);

    const int64_t total = song->TicksToTime(4096);
    const int64_t liveFrame = 30000;
    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    SynthOutput audio;
    std::vector<SentEvent> sent;
    for (int64_t frame = 0; frame < total; frame += block)
    {
        std::vector<HostMIDIInput> incoming;
        const bool liveBlock = frame <= liveFrame && liveFrame < frame + block;
        if (liveBlock) incoming.push_back({0, Pack(0x90, 64, 100)});
        if (frame - block <= liveFrame && liveFrame < frame) incoming.push_back({0, Pack(0x90, 64, 0)});
        incoming.push_back({0, Pack(0xF8, 0, 0)}); // the host's clock is not ours to handle

        HostBlock info;
        info.frames = block;
        info.playing = true;
        info.songPosition = frame;
        info.input = incoming;
        int32_t count = -1;
        driver.Process(info, events.data(), static_cast<int32_t>(events.size()), &count, left.data(),
                       right.data());
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
            sent.push_back({frame + e.deltaFrames, e.status, e.data1, e.data2, e.port, e.noteLength});
        }
        audio.left.insert(audio.left.end(), left.begin(), left.end());
        audio.right.insert(audio.right.end(), right.begin(), right.end());
    }

    std::vector<int64_t> clicks, expected;
    int64_t liveOn = -1, liveOff = -1;
    for (const SentEvent& e : sent)
    {
        if (e.status == 0x91 && e.port == 2) clicks.push_back(e.frame);
        if (e.status == 0x95 && e.data1 == 64) liveOn = e.frame;
        if (e.status == 0x85 && e.data1 == 64) liveOff = e.frame;
    }
    for (int32_t tick = 0; tick < 4096; tick += 256)
        expected.push_back(song->TicksToTime(tick));
    EXPECT_EQ(clicks, expected);
    // Live input plays at the start of the block it came in; a note-on of velocity 0 releases.
    EXPECT_EQ(liveOn, liveFrame / block * block);
    EXPECT_EQ(liveOff, liveOn + block);

    const int64_t click = song->TicksToTime(512);
    EXPECT_LT(PeakOf(audio.left, 0, static_cast<size_t>(click)), 1e-4f);
    const int64_t onset = FirstOnset(audio, static_cast<size_t>(click - 2 * SF2Roster::kStepFrames));
    EXPECT_GE(onset, click);
    EXPECT_LT(onset, click + SF2Roster::kStepFrames);
}

INSTANTIATE_TEST_SUITE_P(Blocks, HostBlockDriverTest, testing::Values(64, 480, 512, 2048),
                         [](const testing::TestParamInfo<int32_t>& info)
                         { return "Frames" + std::to_string(info.param); });

TEST(HostBlockDriver, AHostArrayTooSmallDropsAndCountsTheRest)
{
    RTSongRendererHandler hub(nullptr, kRate);
    AudioRenderer output;
    RTMidiEventHandler input(nullptr, &output, nullptr);
    HostBlockDriver driver(hub, output, &input);
    driver.SetupProcessing(kRate, 480);
    for (int note = 0; note < 5; ++note)
        output.SendNoteOn(0, note, 100);

    std::vector<MIDIOutputEvent> events(3);
    events.push_back({}); // a guard entry past the capacity given
    events.back().status = 0x42;
    HostBlock info;
    info.frames = 480;
    int32_t count = -1;
    driver.Process(info, events.data(), 3, &count, nullptr, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(events[3].status, 0x42);
    EXPECT_EQ(hub.DroppedEvents(), 2u);
}

} // namespace
} // namespace host_block_driver_test
