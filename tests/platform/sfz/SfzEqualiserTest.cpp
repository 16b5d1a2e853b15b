// The three equaliser bands of a region as controllers and the numbered envelopes and LFOs move them: the
// level of a sine at or beside a band, measured in what the player renders.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzPlayerFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

// The peaking prototype's gain in dB at frequency, for a band bandwidth octaves wide.
double BandDb(double frequency, double centre, double bandwidth, double gain)
{
    const double q = 1 / (2 * std::sinh(std::log(2.0) / 2 * bandwidth));
    const double a = std::pow(10.0, gain / 40.0);
    const std::complex<double> s(0, frequency / centre);
    return 20 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}

class SfzEqualiserTest : public SfzPlayerFixture
{
protected:
    void SetUp() override
    {
        SfzPlayerFixture::SetUp();
        WriteTones({1000, 4000}, 2.5);
    }
};

TEST_F(SfzEqualiserTest, ControllersAddToABandsGainFrequencyAndBandwidth)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        int32_t value; // of controller 1
        double db;
    } cases[] = {
        {"gain at the controller's full value", "eq2_freq=1000 eq2_gaincc1=12", 1000, 127, 12},
        {"gain at half of it", "eq2_freq=1000 eq2_gaincc1=12", 1000, 64, 12 * 64 / 127.0},
        {"the controller at 0 leaves the band flat", "eq2_freq=1000 eq2_gaincc1=12", 1000, 0, 0},
        {"the onccN spelling", "eq2_freq=1000 eq2_gain_oncc1=-12", 1000, 127, -12},
        {"added to the band's own gain", "eq1_freq=1000 eq1_gain=6 eq1_gaincc1=-12", 1000, 127, -6},
        {"a sum past +24 dB is held there", "eq1_freq=1000 eq1_gain=20 eq1_gaincc1=24", 1000, 127, 24},
        {"frequency moved onto the tone", "eq1_freq=250 eq1_gain=12 eq1_freqcc1=750", 1000, 127, 12},
        {"frequency moved off it", "eq1_freq=1000 eq1_gain=12 eq1_freq_oncc1=3000", 1000, 127,
         BandDb(1000, 4000, 1, 12)},
        {"bandwidth narrowed", "eq3_freq=1000 eq3_gain=12 eq3_bw=2 eq3_bwcc1=-1.5", 4000, 127,
         BandDb(4000, 1000, 0.5, 12)},
        {"bandwidth widened", "eq3_freq=1000 eq3_gain=12 eq3_bw_oncc1=1", 4000, 127,
         BandDb(4000, 1000, 2, 12)},
        {"each band its own controller", "eq1_freq=1000 eq1_gaincc1=6 eq2_freq=1000 eq2_gaincc2=6", 1000, 127,
         6},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        player.ControlChange(1, c.value);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate / 4);
        player.AllSoundOff();
        EXPECT_NEAR(LevelDb(sound.left, 4800, 12000, kPlayerFullRms), c.db, 0.5) << c.label;
        EXPECT_NEAR(LevelDb(sound.right, 4800, 12000, kPlayerFullRms), c.db, 0.5) << c.label;
    }
}

TEST_F(SfzEqualiserTest, AControllerMovesTheBandOfASoundingNoteWithoutAClick)
{
    // The band falls from +24 dB to -24 dB a quarter of the tone's cycle past 0.1 s, where an abrupt change
    // of the filter clicks the most.
    Load("<region> key=60 sample=t1000.wav eq2_freq=1000 eq2_gain=24 eq2_gaincc1=-48");
    player.NoteOn(60, 127);
    Stereo sound = Render(player, kPlayerRate / 10 + 12);
    player.ControlChange(1, 127);
    RenderInto(player, sound, kPlayerRate / 10);
    EXPECT_NEAR(LevelDb(sound.left, 2400, 4800, kPlayerFullRms), 24, 0.3);
    EXPECT_NEAR(LevelDb(sound.left, 7200, 9600, kPlayerFullRms), -24, 0.3);
    // Between the two the sine fades: no frame steps further from the one before than the louder sine's
    // steepest step (a filter set anew at once steps more than twice as far).
    const double steepest = kPlayerFullRms * std::sqrt(2.0) * std::pow(10.0, 24 / 20.0) * 2 *
                            std::numbers::pi * 1000 / kPlayerRate;
    double largest = 0;
    for (size_t i = 4800; i < 7200; ++i)
        largest = std::max(largest, double(std::abs(sound.left[i] - sound.left[i - 1])));
    EXPECT_LT(largest, steepest * 1.05);
}

TEST_F(SfzEqualiserTest, NumberedEnvelopesAndLfosMoveTheBands)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        double db;
    } cases[] = {
        {"an envelope's gain", "eq2_freq=1000 eg1_eq2gain=12 eg1_level1=1 eg1_sustain=1", 1000, 12},
        {"at half the envelope's level", "eq2_freq=1000 eg1_eq2gain=-12 eg1_level1=0.5 eg1_sustain=1", 1000,
         -6},
        {"its depth from a controller", "eq2_freq=1000 eg1_eq2gain_oncc1=12 eg1_level1=1 eg1_sustain=1", 1000,
         12},
        {"an envelope moves the frequency onto the tone",
         "eq1_freq=250 eq1_gain=12 eg1_eq1freq=750 eg1_level1=1 eg1_sustain=1", 1000, 12},
        {"an envelope narrows the band",
         "eq3_freq=1000 eq3_gain=12 eq3_bw=2 eg2_eq3bw=-1.5 eg2_level1=1 "
         "eg2_sustain=1",
         4000, BandDb(4000, 1000, 0.5, 12)},
        {"an LFO of no rate holds the band at its start", "eq2_freq=1000 lfo1_eq2gain=12 lfo1_phase=0.25",
         1000, 12},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        player.ControlChange(1, 127);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate / 4);
        player.AllSoundOff();
        EXPECT_NEAR(LevelDb(sound.left, 4800, 12000, kPlayerFullRms), c.db, 0.5) << c.label;
    }

    // An LFO swings the band's gain either way about the band's own, once a cycle.
    Load("<region> key=60 sample=t1000.wav eq2_freq=1000 eq2_gain=-6 lfo1_freq=2 lfo1_eq2gain=12");
    player.NoteOn(60, 127);
    const Stereo sound = Render(player, kPlayerRate * 5 / 4);
    const std::vector<double> levels = WindowLevels(sound.left, 480, kPlayerFullRms);
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_NEAR(*high, 6, 0.5);
    EXPECT_NEAR(*low, -18, 0.5);
    EXPECT_EQ(RiseTimes(levels, 480).size(), 2u);
}

} // namespace
