// A player over a scratch folder of test samples, for the cases that measure what a region's opcodes do to
// the sound it renders.
#pragma once

#include "platform/sfz/SfzPlayer.h"
#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace sfz_test
{

inline constexpr int32_t kPlayerRate = 48000;
// The RMS of the test tones (sines at half of full scale) as the player renders them at full level.
inline const double kPlayerFullRms = 0.5 / std::sqrt(2.0);

// The two-pole low pass's gain in dB at frequency for the cutoff, at the resonance of 0 dB.
inline double TwoPoleLowPassDb(double frequency, double cutoff)
{
    const double r = frequency / cutoff;
    return -10.0 * std::log10((1 - r * r) * (1 - r * r) + r * r);
}

class SfzPlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.Ok()); }

    // "t<frequency>.wav" in the folder for each frequency: a mono sine that long.
    void WriteTones(std::initializer_list<int32_t> frequencies, double seconds)
    {
        for (const int32_t frequency : frequencies)
            WriteWav(folder / ("t" + std::to_string(frequency) + ".wav"),
                     SineFrames({{double(frequency), seconds}}, kPlayerRate), kPlayerRate);
    }

    // Loads the instrument's text (every warning a failure unless warningsAllowed), the volume at its top.
    void Load(const std::string& text)
    {
        WriteTextFile(folder / "inst.sfz", text);
        ASSERT_TRUE(player.Load(folder / "inst.sfz")) << player.LastError();
        if (!warningsAllowed)
        {
            EXPECT_TRUE(player.Warnings().empty()) << player.Warnings().front();
        }
        player.ControlChange(7, 127);
    }

    bool Warned(const std::string& word) const
    {
        return std::any_of(player.Warnings().begin(), player.Warnings().end(),
                           [&](const std::string& warning)
                           { return warning.find(word) != std::string::npos; });
    }

    bool warningsAllowed = false;
    ScratchFolder folder;
    SfzPlayer player{kPlayerRate};
};

} // namespace sfz_test
