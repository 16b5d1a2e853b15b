// Sample-accurate playback: a click track played through the hub on its own clock, at two rates, four block
// sizes, with and without a loop and across a tempo change. The MIDI note-ons must land on the frames the
// tempo map gives, exactly; the synthesiser's clicks, measured in the rendered audio, within one 64-frame
// step.
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace rt_song_renderer_timing_test
{

namespace
{
using namespace hub_test;

struct TimingCase
{
    int32_t rate;
    int32_t block;
    bool loop;
};

std::string Name(const testing::TestParamInfo<TimingCase>& info)
{
    return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.block) + "_" +
           (info.param.loop ? "Loop" : "Once");
}

constexpr int kClickPitch = 75; // claves on the percussion channel: short, with a sharp attack
constexpr int32_t kSynthChannel = 9;
constexpr int32_t kLoopStart = 256;
constexpr int32_t kLoopEnd = 3072;
constexpr int kLoopPasses = 3;

class RTSongRendererTiming : public testing::TestWithParam<TimingCase>
{
protected:
    void SetUp() override
    {
        const TimingCase& c = GetParam();
        roster = std::make_unique<SF2Roster>(0.5f, false, false, nullptr, c.rate);
        const int32_t font = roster->Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0) << roster->LastError();
        roster->SetChannelProgram(font, 0, 128, kSynthChannel);
        hub = std::make_unique<RTSongRendererHandler>(roster.get(), c.rate);
        hub->SetInternalClock(true);

        // Four bars, the last two at 150.
        auto owned = MakeSong(4, 2, 150.0f);
        song = owned.get();
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0x21, Clicks(*song, 76)); // bus 2, channel 1
        AddNoteTrack(*song, InstrumentKind::kSoundFont, kSynthChannel, Clicks(*song, kClickPitch, 64));
        renderer = new RTSongRenderer(owned.release(), true, false);
        hub->AddRenderer(renderer, this);
    }

    // The frames at which each click must start, in playing order, and the frames to render for them.
    std::vector<int64_t> ExpectedClicks(int64_t& total) const
    {
        std::vector<int64_t> frames;
        auto at = [&](int32_t tick) { return song->TicksToTime(tick); };
        if (!GetParam().loop)
        {
            for (int32_t tick = 0; tick < 4096; tick += 256)
                frames.push_back(at(tick));
            total = at(4096) + GetParam().rate / 4;
            return frames;
        }
        for (int32_t tick = 0; tick < kLoopEnd; tick += 256)
            frames.push_back(at(tick));
        const int64_t span = at(kLoopEnd) - at(kLoopStart);
        for (int pass = 0; pass < kLoopPasses; ++pass)
            for (int32_t tick = kLoopStart; tick < kLoopEnd; tick += 256)
                frames.push_back(at(kLoopEnd) + pass * span + at(tick) - at(kLoopStart));
        total = at(kLoopEnd) + kLoopPasses * span;
        return frames;
    }

    // The first frame near expected where the audio rises out of the quiet before it; -1 when it does not.
    static int64_t MeasuredOnset(const std::vector<float>& audio, int64_t expected)
    {
        constexpr float kThreshold = 1e-3f;
        const int64_t from = std::max<int64_t>(0, expected - 2000);
        const int64_t to = std::min<int64_t>(static_cast<int64_t>(audio.size()), expected + 2000);
        for (int64_t i = from; i < to; ++i)
            if (std::fabs(audio[static_cast<size_t>(i)]) > kThreshold) return i;
        return -1;
    }

    // How long the click takes to rise above the threshold when it starts on a step: the sample's own attack.
    static int64_t AttackFrames(int32_t rate)
    {
        SF2Roster reference(0.5f, false, false, nullptr, rate);
        const int32_t font = reference.Load(kGeneralMidiFont.c_str());
        reference.SetChannelProgram(font, 0, 128, kSynthChannel);
        // The synthesiser's very first voice starts a little later than the rest: the second click counts.
        constexpr int64_t kSecond = 16384;
        reference.QueueEvent(0, 0x90, kSynthChannel, kClickPitch, 100);
        reference.QueueEvent(kSecond, 0x90, kSynthChannel, kClickPitch, 100);
        const SynthOutput audio = RenderFrames(reference, 2 * kSecond, 64);
        return MeasuredOnset(audio.left, kSecond) - kSecond;
    }

    // Interpolation at the threshold moves a measured onset by a frame or two.
    static constexpr int64_t kJitter = 2;

    std::unique_ptr<SF2Roster> roster;
    std::unique_ptr<RTSongRendererHandler> hub;
    Song* song = nullptr;
    RTSongRenderer* renderer = nullptr;
};

TEST_P(RTSongRendererTiming, ClicksLandOnTheTempoMapsFrames)
{
    const TimingCase& c = GetParam();
    if (c.loop)
        renderer->Prepare(0, kLoopStart, kLoopEnd, true);
    else
        renderer->Prepare(0, 0, -1, false);
    int64_t total = 0;
    const std::vector<int64_t> expected = ExpectedClicks(total);

    HostRun run(*hub);
    run.Run(total, c.block);

    std::vector<int64_t> midi;
    for (const SentEvent& e : run.events)
        if (e.status == 0x91 && e.data2 > 0)
        {
            EXPECT_EQ(e.port, 2) << "the track's bus";
            midi.push_back(e.frame);
        }
    EXPECT_EQ(midi, expected) << "MIDI note-ons at the tempo map's frames";

    ASSERT_EQ(run.left.size(), static_cast<size_t>(total));
    const int64_t attack = AttackFrames(c.rate);
    ASSERT_GE(attack, 0);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const int64_t onset = MeasuredOnset(run.left, expected[i]);
        ASSERT_GE(onset, 0) << "click " << i << " at frame " << expected[i] << " is silent";
        // The synthesiser starts a note at the first 64-frame step at or after its frame.
        const int64_t late = onset - attack - expected[i];
        EXPECT_GE(late, -kJitter) << "click " << i << " expected at " << expected[i];
        EXPECT_LT(late, 64 + kJitter) << "click " << i << " expected at " << expected[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RTSongRendererTiming,
                         testing::Values(TimingCase{44100, 64, false}, TimingCase{44100, 480, false},
                                         TimingCase{44100, 512, false}, TimingCase{44100, 2048, false},
                                         TimingCase{48000, 64, false}, TimingCase{48000, 480, false},
                                         TimingCase{48000, 512, false}, TimingCase{48000, 2048, false},
                                         TimingCase{44100, 64, true}, TimingCase{44100, 480, true},
                                         TimingCase{44100, 512, true}, TimingCase{44100, 2048, true},
                                         TimingCase{48000, 64, true}, TimingCase{48000, 480, true},
                                         TimingCase{48000, 512, true}, TimingCase{48000, 2048, true}),
                         Name);

} // namespace
} // namespace rt_song_renderer_timing_test
