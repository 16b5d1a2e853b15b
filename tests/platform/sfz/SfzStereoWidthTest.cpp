// The width of a stereo sample (width, width_onccN, egN_width, lfoN_width): how much of its channels'
// difference each side keeps, measured on a sample whose right channel is silent.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzPlayerFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

class SfzStereoWidthTest : public SfzPlayerFixture
{
protected:
    void SetUp() override
    {
        SfzPlayerFixture::SetUp();
        std::vector<int16_t> frames;
        for (int16_t left : SineFrames({{400, 2.5}}, kPlayerRate))
        {
            frames.push_back(left);
            frames.push_back(0);
        }
        WriteWav(folder / "left.wav", frames, kPlayerRate, nullptr, 2);
    }
};

// The level in dB of a side that keeps share of the left channel; far below anything heard for none.
double SideDb(double share)
{
    return share == 0 ? -120 : 20 * std::log10(std::abs(share));
}

TEST_F(SfzStereoWidthTest, EachSideKeepsTheShareOfTheChannelsDifferenceTheWidthSays)
{
    // A width w (-1 … 1) leaves the left side (1 + w) / 2 of the left channel and the right side (1 - w) / 2.
    const double half = 64 / 127.0;
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t value; // of controller 1
        double width;
    } cases[] = {
        {"as recorded unless given", "", 0, 1},
        {"half as wide", "width=50", 0, 0.5},
        {"none: both sides the channels' mean", "width=0", 0, 0},
        {"swapped", "width=-100", 0, -1},
        {"a controller adds at its full value", "width_oncc1=-100", 127, 0},
        {"through a curve", "width_oncc1=-100 width_curvecc1=4", 64, 1 - half * half},
        {"a sum past swapped is held there", "width=-100 width_oncc1=-100", 127, -1},
        {"an envelope", "eg1_width=-200 eg1_level1=1 eg1_sustain=1", 0, -1},
        {"an envelope's depth from a controller", "eg1_width_oncc1=-100 eg1_level1=0.5 eg1_sustain=1", 64,
         1 - 0.5 * half},
        {"an LFO of no rate at its peak", "lfo1_width=-100 lfo1_phase=0.25", 0, 0},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> key=60 sample=left.wav ") + c.opcodes);
        player.ControlChange(1, c.value);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate / 4);
        player.AllSoundOff();
        EXPECT_NEAR(std::max(LevelDb(sound.left, 4800, 12000, kPlayerFullRms), -120.0),
                    SideDb((1 + c.width) / 2), 0.2)
            << c.label;
        EXPECT_NEAR(std::max(LevelDb(sound.right, 4800, 12000, kPlayerFullRms), -120.0),
                    SideDb((1 - c.width) / 2), 0.2)
            << c.label;
    }
}

TEST_F(SfzStereoWidthTest, AControllersChangeOfTheWidthGlidesWithItsSmoothing)
{
    // Controller 1 jumps from 0 to full at 0.1 s, taking the width from 1 towards 0: 0.1 s on, by 1 - 1/e
    // of the way with a time constant of 100 ms, all of it without one.
    const struct
    {
        const char* label;
        const char* opcodes;
        double width;
    } cases[] = {
        {"smoothed", "width_oncc1=-100 width_smoothcc1=100", std::exp(-1.0)},
        {"unsmoothed", "width_oncc1=-100", 0},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> key=60 sample=left.wav ") + c.opcodes);
        player.ControlChange(1, 0);
        player.NoteOn(60, 127);
        Stereo sound = Render(player, kPlayerRate / 10);
        player.ControlChange(1, 127);
        RenderInto(player, sound, kPlayerRate / 5);
        player.AllSoundOff();
        // 2.5 ms either side: the width moves on meanwhile.
        const auto frame = static_cast<size_t>(0.2 * kPlayerRate);
        EXPECT_NEAR(LevelDb(sound.left, frame - 120, frame + 120, kPlayerFullRms), SideDb((1 + c.width) / 2),
                    0.3)
            << c.label;
        EXPECT_NEAR(LevelDb(sound.right, frame - 120, frame + 120, kPlayerFullRms), SideDb((1 - c.width) / 2),
                    0.3)
            << c.label;
    }
}

} // namespace
