// The numbered envelopes and LFOs (egN_, lfoN_) and what they move, measured in what the player renders.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzPlayerFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

constexpr size_t kFlexHop = 240; // 5 ms: two whole cycles of the 400 Hz tone

class SfzFlexModulatorTest : public SfzPlayerFixture
{
protected:
    SfzFlexModulatorTest() { warningsAllowed = true; }
    void SetUp() override
    {
        SfzPlayerFixture::SetUp();
        WriteTones({400, 440, 1000, 4000}, 3.0);
    }

    struct pitch_envelope_case
    {
        const char* label;
        std::string opcodes;
        double release;                                  // seconds to the note-off
        std::vector<std::pair<double, double>> expected; // seconds, the envelope's level there
    };
    // Plays each case's region on the 440 Hz tone (the mod wheel up) until its note-off and a second after,
    // and checks the pitch at each time against the envelope's level there (1: an octave up).
    void ExpectPitchLevels(const std::vector<pitch_envelope_case>& cases)
    {
        const auto pitchOf = [](double level) { return 440 * std::exp2(level); };
        for (const pitch_envelope_case& c : cases)
        {
            Load("<region> key=60 pitch_keycenter=60 sample=t440.wav " + c.opcodes);
            EXPECT_TRUE(player.Warnings().empty()) << c.label;
            player.ControlChange(1, 127);
            player.NoteOn(60, 127);
            Stereo sound = Render(player, static_cast<int32_t>(c.release * kPlayerRate));
            player.NoteOff(60);
            RenderInto(player, sound, kPlayerRate);
            player.AllSoundOff();
            for (const auto& [seconds, level] : c.expected)
                EXPECT_NEAR(PitchAt(sound.left, seconds, kPlayerRate), pitchOf(level), pitchOf(level) * 0.01)
                    << c.label << " at " << seconds << " s";
        }
    }
};

TEST_F(SfzFlexModulatorTest, LfosSwingEachTargetAtTheirRateAndDepth)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        double frequency;
        double swing; // lowest to highest: dB for level, the ratio of pitches for pitch
        bool pitch;
        int32_t modulation = -1; // controller 1 before the note
    } cases[] = {
        {"volume", "lfo01_freq=5 lfo01_volume=6", 400, 5, 12, false},
        {"amplitude, a swing about the level", "lfo01_freq=5 lfo01_amplitude=50", 400, 5,
         20 * std::log10(1.5 / 0.5), false},
        {"pitch", "lfo1_freq=4 lfo1_pitch=100", 440, 4, std::exp2(200 / 1200.0), true},
        {"the first filter", "cutoff=1000 lfo02_freq=3 lfo02_cutoff=1200", 4000, 3,
         TwoPoleLowPassDb(4000, 2000) - TwoPoleLowPassDb(4000, 500), false},
        {"the second filter", "cutoff2=1000 lfo01_freq=3 lfo01_cutoff2=1200", 4000, 3,
         TwoPoleLowPassDb(4000, 2000) - TwoPoleLowPassDb(4000, 500), false},
        {"two LFOs on one region, each its own", "lfo01_freq=5 lfo01_volume=6 lfo02_freq=4 lfo02_pitch=1",
         400, 5, 12, false},
        {"a controller gives the depth", "lfo01_freq=5 lfo01_volume_oncc1=6", 400, 5, 12, false, 127},
        {"a controller adds to the rate", "lfo01_freq=2 lfo01_freq_oncc1=4 lfo01_pitch=100", 440,
         2 + 4 * 64 / 127.0, std::exp2(200 / 1200.0), true, 64},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        if (c.modulation >= 0) player.ControlChange(1, c.modulation);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate * 2);
        player.AllSoundOff();
        std::vector<double> measure = c.pitch ? WindowPitches(sound.left, kFlexHop, kPlayerRate)
                                              : WindowLevels(sound.left, kFlexHop, kPlayerFullRms);
        measure.erase(measure.begin(), measure.begin() + 20);
        const std::vector<double> rises = RiseTimes(measure, double(kFlexHop));
        ASSERT_GE(rises.size(), 3u) << c.label;
        const double period = (rises.back() - rises.front()) / double(rises.size() - 1);
        EXPECT_NEAR(kPlayerRate / period, c.frequency, c.frequency * 0.03) << c.label;
        const auto [low, high] = std::minmax_element(measure.begin(), measure.end());
        if (c.pitch)
            EXPECT_NEAR(*high / *low, c.swing, 0.01) << c.label;
        else
            EXPECT_NEAR(*high - *low, c.swing, 1.0) << c.label;
    }

    // Pan: the share of the power on the right swings from all left to all right.
    Load("<region> key=60 sample=t400.wav lfo01_freq=2 lfo01_pan=100");
    player.NoteOn(60, 127);
    const Stereo panned = Render(player, kPlayerRate);
    double lowest = 1, highest = 0;
    for (size_t at = 0; at + kFlexHop <= panned.left.size(); at += kFlexHop)
    {
        const double left = Rms(panned.left, at, at + kFlexHop);
        const double right = Rms(panned.right, at, at + kFlexHop);
        const double share = right * right / (left * left + right * right);
        lowest = std::min(lowest, share);
        highest = std::max(highest, share);
    }
    EXPECT_LT(lowest, 0.02);
    EXPECT_GT(highest, 0.98);
}

TEST_F(SfzFlexModulatorTest, WavesTakeTheirShapes)
{
    // A 2 Hz LFO swings the level by ±6 dB; each wave shows in how long it stays high and which way it moves.
    const struct
    {
        int32_t wave;
        double aboveHalf; // share of the time above half the depth
        double nearTop;   // above five sixths of it
        double rising;    // share of the steps that go up
    } cases[] = {
        {0, 0.25, 1 / 12.0, 0.5},                                                                // triangle
        {1, 1 / 3.0, (std::numbers::pi - 2 * std::asin(5 / 6.0)) / (2 * std::numbers::pi), 0.5}, // sine
        {2, 0.75, 0.75, 0.0},                                                                    // 75% pulse
        {3, 0.5, 0.5, 0.0},                                                                      // square
        {4, 0.25, 0.25, 0.0},                                                                    // 25% pulse
        {5, 0.125, 0.125, 0.0},   // 12.5% pulse
        {6, 0.25, 1 / 12.0, 1.0}, // saw up
        {7, 0.25, 1 / 12.0, 0.0}, // saw down
    };
    for (const auto& c : cases)
    {
        const std::string label = "wave " + std::to_string(c.wave);
        Load("<region> key=60 sample=t400.wav lfo01_freq=2 lfo01_volume=6 lfo01_wave=" +
             std::to_string(c.wave));
        EXPECT_TRUE(player.Warnings().empty()) << label;
        player.NoteOn(60, 127);
        const std::vector<double> levels =
            WindowLevels(Render(player, kPlayerRate * 2).left, kFlexHop, kPlayerFullRms);
        player.AllSoundOff();
        double above = 0, top = 0, rises = 0;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            above += levels[i] > 3.0;
            top += levels[i] > 5.0;
            if (i > 0) rises += levels[i] > levels[i - 1] + 0.01;
        }
        const auto windows = double(levels.size());
        EXPECT_NEAR(above / windows, c.aboveHalf, 0.03) << label;
        EXPECT_NEAR(top / windows, c.nearTop, 0.03) << label;
        // A saw's drop takes a window or two of each cycle.
        EXPECT_NEAR(rises / (windows - 1), c.rising, c.rising == 0.5 ? 0.05 : 0.03) << label;
    }

    // Sample and hold: a random level held for half a cycle, so a jump every quarter second at 2 Hz.
    Load("<region> key=60 sample=t400.wav lfo01_freq=2 lfo01_volume=6 lfo01_wave=12");
    player.NoteOn(60, 127);
    const std::vector<double> held =
        WindowLevels(Render(player, kPlayerRate * 2).left, kFlexHop, kPlayerFullRms);
    player.AllSoundOff();
    int jumps = 0, moves = 0;
    for (size_t i = 1; i < held.size(); ++i)
    {
        const double step = std::abs(held[i] - held[i - 1]);
        jumps += step > 0.3;
        moves += step > 0.01;
    }
    // Eight draws; two in a row may come out nearly the same. A jump moves the one or two windows it
    // falls into; between the jumps the level holds.
    EXPECT_GE(jumps, 5);
    EXPECT_LE(moves, 2 * 8);

    // An unbuilt wave plays as a sine and says so.
    Load("<region> key=60 sample=t400.wav lfo01_freq=2 lfo01_volume=6 lfo01_wave=9");
    EXPECT_TRUE(Warned("lfo01_wave")) << "no warning";
}

TEST_F(SfzFlexModulatorTest, LfosSumTheirWavesAndPlayTheirSteps)
{
    // At 6 dB of volume, the level in each 5 ms window follows six times the LFO's value at its middle.
    const auto sine = [](double cycles) { return std::sin(2 * std::numbers::pi * cycles); };
    const auto triangle = [](double cycles)
    {
        const double p = cycles - std::floor(cycles);
        return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
    };
    const auto steps = [](std::vector<double> values, double cycles)
    {
        const double p = cycles - std::floor(cycles);
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    };
    const struct
    {
        const char* label;
        const char* opcodes;
        std::function<double(double)> value; // of the time in seconds
        const char* warning = nullptr;
        int32_t modulation = -1; // controller 1 before the note
    } cases[] = {
        {"a second wave at four times the rate, scaled and offset",
         "lfo01_freq=1 lfo01_wave=0 lfo01_wave2=1 lfo01_ratio2=4 lfo01_scale2=0.5 lfo01_offset2=0.25",
         [&](double t) { return triangle(t) + 0.5 * sine(4 * t) + 0.25; }},
        {"the first wave's own ratio, scale and offset",
         "lfo01_freq=1 lfo01_ratio=2 lfo01_scale=0.5 lfo01_offset=-0.25",
         [&](double t) { return 0.5 * sine(2 * t) - 0.25; }},
        {"a third wave without a second", "lfo01_freq=1 lfo01_wave3=6 lfo01_scale3=0.5",
         [&](double t) { return sine(t) + 0.5 * (2 * (t - std::floor(t)) - 1); }},
        {"the waves start at the LFO's phase", "lfo01_freq=1 lfo01_phase=0.25 lfo01_ratio2=2",
         [&](double t) { return sine(t + 0.25) + sine(2 * t + 0.25); }},
        {"steps share out the cycle evenly",
         "lfo01_freq=1 lfo01_steps=4 lfo01_step1=100 lfo01_step2=-50 lfo01_step3=0 lfo01_step4=25",
         [&](double t) {
             return steps({1, -0.5, 0, 0.25}, t);
         }},
        {"as many steps as are given", "lfo01_freq=2 lfo01_step01=100 lfo01_step02=-100",
         [&](double t) {
             return steps({1, -1}, 2 * t);
         }},
        {"wave 13 plays the steps; those past the count are left out",
         "lfo01_freq=2 lfo01_wave=13 lfo01_steps=2 lfo01_step1=50 lfo01_step2=-50 lfo01_step3=100",
         [&](double t) {
             return steps({0.5, -0.5}, 2 * t);
         }},
        {"a wave given besides the steps plays in their place", "lfo01_freq=1 lfo01_wave=1 lfo01_step1=100",
         [&](double t) { return sine(t); }},
        {"steps as a second wave", "lfo01_freq=1 lfo01_wave2=13 lfo01_ratio2=2 lfo01_step1=50 lfo01_step2=0",
         [&](double t) {
             return sine(t) + steps({0.5, 0}, 2 * t);
         }},
        {"an unbuilt second wave plays as a sine", "lfo01_freq=1 lfo01_wave2=10 lfo01_scale2=0.5",
         [&](double t) { return 1.5 * sine(t); }, "lfo01_wave2"},
        {"a controller moves a step's value",
         "lfo01_freq=1 lfo01_steps=2 lfo01_step1=50 lfo01_step2=-50 lfo01_step2_oncc1=100",
         [&](double t) {
             return steps({0.5, 64 / 127.0 - 0.5}, t);
         },
         nullptr, 64},
        {"a step moved past full stays at full",
         "lfo01_freq=1 lfo01_step1=50 lfo01_step2=-50 lfo01_step1_oncc1=100",
         [&](double t) {
             return steps({1, -0.5}, t);
         },
         nullptr, 127},
        {"a step named only by its controller", "lfo01_freq=1 lfo01_step1=100 lfo01_step2_oncc1=-100",
         [&](double t) {
             return steps({1, -1}, t);
         },
         nullptr, 127},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> key=60 sample=t400.wav lfo01_volume=6 ") + c.opcodes);
        if (c.warning != nullptr)
            EXPECT_TRUE(Warned(c.warning)) << c.label;
        else
            EXPECT_TRUE(player.Warnings().empty()) << c.label;
        if (c.modulation >= 0) player.ControlChange(1, c.modulation);
        player.NoteOn(60, 127);
        const std::vector<double> levels =
            WindowLevels(Render(player, kPlayerRate * 2).left, kFlexHop, kPlayerFullRms);
        player.AllSoundOff();
        int compared = 0;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double start = double(i * kFlexHop) / kPlayerRate;
            const double end = double((i + 1) * kFlexHop) / kPlayerRate;
            // A window a step falls into holds two levels, and so may the ones either side: the level ramps
            // to each new value of the LFO over a few frames.
            if (std::abs(c.value(start - 0.002) - c.value(end + 0.002)) > 0.2) continue;
            ++compared;
            ASSERT_NEAR(levels[i], 6 * c.value((start + end) / 2), 0.3) << c.label << " at " << start << " s";
        }
        EXPECT_GT(compared, int(levels.size()) * 9 / 10) << c.label;
    }

    // A step's controller moved while the note sounds: the still LFO's one step goes from 0 to full.
    Load("<region> key=60 sample=t400.wav lfo01_volume=6 lfo01_freq=0 lfo01_step1=0 lfo01_step1_oncc1=100");
    player.NoteOn(60, 127);
    Stereo moved = Render(player, kPlayerRate / 2);
    player.ControlChange(1, 127);
    RenderInto(player, moved, kPlayerRate / 2);
    player.AllSoundOff();
    const std::vector<double> movedLevels = WindowLevels(moved.left, kFlexHop, kPlayerFullRms);
    EXPECT_NEAR(movedLevels[50], 0, 0.3);
    EXPECT_NEAR(movedLevels[180], 6, 0.3);

    // Sample and hold as the second wave at twice the rate: a new level every quarter cycle of the first.
    Load("<region> key=60 sample=t400.wav lfo01_freq=1 lfo01_volume=6 lfo01_wave=3 lfo01_wave2=12 "
         "lfo01_ratio2=2 lfo01_scale2=0.5");
    player.NoteOn(60, 127);
    const std::vector<double> held =
        WindowLevels(Render(player, kPlayerRate * 2).left, kFlexHop, kPlayerFullRms);
    player.AllSoundOff();
    int jumps = 0, moves = 0;
    for (size_t i = 1; i < held.size(); ++i)
    {
        const double step = std::abs(held[i] - held[i - 1]);
        jumps += step > 0.3;
        moves += step > 0.01;
    }
    // Eight draws and four edges of the square in two seconds (some of them together).
    EXPECT_GE(jumps, 6);
    EXPECT_LE(moves, 2 * 12);
}

TEST_F(SfzFlexModulatorTest, LfosStartAtTheirPhaseAndWaitForTheirDelay)
{
    const struct
    {
        const char* opcodes;
        double db; // in the first 5 ms
    } phases[] = {{"lfo01_phase=0", 0},
                  {"lfo01_phase=0.25", 6},
                  {"lfo01_phase=0.5", 0},
                  {"lfo01_phase=0.75", -6},
                  {"lfo01_phase=0.25 lfo01_phase_oncc1=0.5", -6}};
    for (const auto& c : phases)
    {
        Load(std::string("<region> key=60 sample=t400.wav lfo01_freq=0.5 lfo01_volume=6 ") + c.opcodes);
        player.ControlChange(1, 127);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, 4800);
        player.AllSoundOff();
        EXPECT_NEAR(LevelDb(sound.left, 0, kFlexHop, kPlayerFullRms), c.db, 0.3) << c.opcodes;
    }

    // The delay and the fade, one of them given by a controller at its full value.
    Load("<region> key=60 sample=t400.wav lfo01_freq=5 lfo01_volume=6 lfo01_delay_oncc1=0.5 lfo01_fade=1");
    player.ControlChange(1, 127);
    player.NoteOn(60, 127);
    const std::vector<double> levels =
        WindowLevels(Render(player, kPlayerRate * 2).left, kFlexHop, kPlayerFullRms);
    const auto swingIn = [&](double from, double to)
    {
        const auto first = levels.begin() + std::ptrdiff_t(from * kPlayerRate / kFlexHop);
        const auto last = levels.begin() + std::ptrdiff_t(to * kPlayerRate / kFlexHop);
        const auto [low, high] = std::minmax_element(first, last);
        return *high - *low;
    };
    EXPECT_LT(swingIn(0.0, 0.5), 0.05);
    EXPECT_LT(swingIn(0.5, 0.7), 4.0);
    EXPECT_NEAR(swingIn(1.5, 2.0), 12.0, 0.6);
}

TEST_F(SfzFlexModulatorTest, EnvelopesMoveThroughTheirPointsAndWaitAtTheSustainPoint)
{
    // An octave at the envelope's full level: 0 → 1 in 0.2 s, down to 0.5 by 0.5 s where it sustains, and
    // to 0 in 0.2 s once the key is let go.
    const std::string points = "eg01_pitch=1200 eg01_time1=0.2 eg01_level1=1 eg01_time2=0.3 eg01_level2=0.5 "
                               "eg01_sustain=2 eg01_time3=0.2 eg01_level3=0 ampeg_release=3 ";
    ExpectPitchLevels({
        {"held",
         points,
         1.2,
         {{0.1, 0.5}, {0.25, 1 - 0.5 / 6}, {0.35, 0.75}, {0.6, 0.5}, {1.1, 0.5}, {1.3, 0.25}, {1.5, 0}}},
        {"let go before the sustain point: on from where it stands",
         points,
         0.1,
         {{0.05, 0.25}, {0.2, 0.25}, {0.35, 0}}},
        {"a depth from a controller",
         "eg01_pitch_oncc1=1200 eg01_time1=0.2 eg01_level1=1 eg01_sustain=1",
         2,
         {{0.1, 0.5}, {0.5, 1}}},
        {"a controller lengthens a point's time",
         "eg01_pitch=1200 eg01_time1=0.1 eg01_time1_oncc1=0.1 eg01_level1=1 eg01_sustain=1",
         2,
         {{0.1, 0.5}, {0.3, 1}}},
        {"and raises its level",
         "eg01_pitch=1200 eg01_level1=0.25 eg01_level1_oncc1=0.5 eg01_sustain=1",
         2,
         {{0.3, 0.75}}},
        {"a curve slow to start",
         "eg01_pitch=1200 eg01_time1=0.2 eg01_level1=1 eg01_shape1=2 eg01_sustain=1",
         2,
         {{0.1, 0.125}, {0.3, 1}}},
        {"a curve quick to start",
         "eg01_pitch=1200 eg01_time1=0.2 eg01_level1=1 eg01_shape1=-2 eg01_sustain=1",
         2,
         {{0.1, 0.875}}},
        {"points of no time are reached at once",
         "eg01_pitch=1200 eg01_level1=1 eg01_level2=0.5 eg01_sustain=2",
         2,
         {{0.05, 0.5}, {0.5, 0.5}}},
        {"past its last point it stays there",
         "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=0.25 eg01_sustain=5 ampeg_release=3",
         0.3,
         {{0.2, 0.25}, {0.5, 0.25}}},
        {"down as well as up",
         "eg02_pitch=-1200 eg02_time1=0.1 eg02_level1=1 eg02_sustain=1",
         2,
         {{0.3, -1}}},
    });
}

TEST_F(SfzFlexModulatorTest, EnvelopesGoRoundTheirLoopWhileTheKeyIsHeld)
{
    // An octave at the envelope's full level: up to 1 in 0.1 s, down to 0 at the sustain point by 0.2 s, and
    // back to point 1 in its own 0.1 s: a rise and a fall every 0.2 s. Once let go, to 0.25 in 0.1 s.
    const std::string loop = "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=0 "
                             "eg01_sustain=2 eg01_loop=1 eg01_time3=0.1 eg01_level3=0.25 ampeg_release=3 ";
    ExpectPitchLevels({
        {"round the loop until let go, then on past the sustain point",
         loop,
         0.75,
         {{0.05, 0.5}, {0.25, 0.5}, {0.35, 0.5}, {0.625, 0.25}, {0.8, 0.375}, {1.0, 0.25}, {1.3, 0.25}}},
        {"let go on the way back", loop, 0.25, {{0.3, 0.375}, {0.6, 0.25}}},
        {"a count of loops, then it waits at the sustain point",
         loop + "eg01_loop_count=2",
         1.2,
         {{0.45, 0.5}, {0.55, 0.5}, {0.7, 0}, {1.1, 0}}},
        {"the way back takes the loop's curve",
         loop + "eg01_loop_shape=2",
         2,
         {{0.05, 0.5}, {0.25, 0.125}, {0.45, 0.125}, {0.35, 0.5}}},
        {"a loop back to the first point, reached at once",
         "eg01_pitch=1200 eg01_level0=0.5 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1 eg01_loop=0",
         2,
         {{0.05, 0.75}, {0.15, 0.75}, {0.55, 0.75}}},
        {"a loop whose points take no time waits at the sustain point",
         "eg01_pitch=1200 eg01_level1=1 eg01_level2=0.5 eg01_sustain=2 eg01_loop=1",
         2,
         {{0.1, 0.5}, {0.5, 0.5}}},
        {"a loop point after the sustain point makes no loop",
         "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1 eg01_time2=0.1 eg01_level2=0 "
         "eg01_loop=2",
         2,
         {{0.3, 1}, {0.6, 1}}},
    });

    // In place of the amplitude envelope, a looping one still ends the voice once let go.
    Load("<region> key=60 sample=t400.wav eg01_ampeg=1 eg01_time1=0.05 eg01_level1=1 eg01_time2=0.05 "
         "eg01_level2=0.5 eg01_sustain=2 eg01_loop=1 eg01_time3=0.1 eg01_level3=0");
    player.NoteOn(60, 127);
    Render(player, kPlayerRate / 2);
    EXPECT_EQ(player.ActiveVoiceCount(), 1);
    player.NoteOff(60);
    Render(player, kPlayerRate / 10 + 480);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
}

TEST_F(SfzFlexModulatorTest, EnvelopesMoveLevelPanAndBothFilters)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        double db;
        double right; // the share of the power on the right
    } cases[] = {
        {"amplitude follows the envelope's level",
         "eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=0.25 eg01_sustain=2",
         400, 20 * std::log10(0.25), 0.5},
        {"amplitude at half depth", "eg01_amplitude=50 eg01_level1=1 eg01_sustain=1", 400,
         20 * std::log10(0.5), 0.5},
        {"volume in dB", "eg01_volume=-12 eg01_time1=0.05 eg01_level1=1 eg01_sustain=1", 400, -12, 0.5},
        {"pan", "eg01_pan=100 eg01_time1=0.05 eg01_level1=1 eg01_sustain=1", 400, 0, 1.0},
        {"the first filter's cutoff", "cutoff=1000 eg01_cutoff=1200 eg01_level1=1 eg01_sustain=1", 4000,
         TwoPoleLowPassDb(4000, 2000), 0.5},
        {"the second filter's cutoff", "cutoff2=1000 eg01_cutoff2=-1200 eg01_level1=1 eg01_sustain=1", 4000,
         TwoPoleLowPassDb(4000, 500), 0.5},
        {"the first filter's resonance: the gain at the cutoff",
         "cutoff=1000 eg01_resonance=12 eg01_level1=1 eg01_sustain=1", 1000, 12, 0.5},
        {"the second filter's resonance", "cutoff2=1000 resonance2=6 lfo01_resonance2=-6 lfo01_phase=0.25",
         1000, 0, 0.5},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate);
        player.AllSoundOff();
        const double left = Rms(sound.left, kPlayerRate / 2, kPlayerRate);
        const double right = Rms(sound.right, kPlayerRate / 2, kPlayerRate);
        EXPECT_NEAR(20 * std::log10(std::sqrt((left * left + right * right) / 2) / kPlayerFullRms), c.db, 0.5)
            << c.label;
        EXPECT_NEAR(right * right / (left * left + right * right), c.right, 0.01) << c.label;
    }

    // An amplitude envelope that starts from silence lets no frame through at full level first.
    Load("<region> key=60 sample=t400.wav eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1");
    player.NoteOn(60, 127);
    const Stereo start = Render(player, kPlayerRate / 10);
    // 32 frames in, the envelope stands at 0.7 % of its way.
    const float loudest = *std::max_element(start.left.begin(), start.left.begin() + 32,
                                            [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(loudest), 0.01f);
}

TEST_F(SfzFlexModulatorTest, AnEnvelopeInPlaceOfTheAmplitudeEnvelopeShapesTheLevelAndEndsTheVoice)
{
    // Up to full in 0.1 s, half by 0.2 s, held; once let go at 0.6 s, down to nothing in 0.2 s. The amplitude
    // envelope's own release is left out.
    Load("<region> key=60 sample=t400.wav ampeg_release=5 eg01_ampeg=1 eg01_time1=0.1 eg01_level1=1 "
         "eg01_time2=0.1 eg01_level2=0.5 eg01_sustain=2 eg01_time3=0.2 eg01_level3=0");
    player.NoteOn(60, 127);
    Stereo sound = Render(player, kPlayerRate * 6 / 10);
    player.NoteOff(60);
    RenderInto(player, sound, kPlayerRate / 10);
    EXPECT_EQ(player.ActiveVoiceCount(), 1);
    RenderInto(player, sound, kPlayerRate / 10 + 480);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
    const auto levelAt = [&](double seconds)
    {
        const auto frame = static_cast<size_t>(seconds * kPlayerRate);
        return LevelDb(sound.left, frame - kFlexHop / 2, frame + kFlexHop / 2, kPlayerFullRms);
    };
    EXPECT_NEAR(levelAt(0.05), 20 * std::log10(0.5), 0.3);
    EXPECT_NEAR(levelAt(0.1), 0, 0.3);
    EXPECT_NEAR(levelAt(0.5), 20 * std::log10(0.5), 0.3);
    EXPECT_NEAR(levelAt(0.7), 20 * std::log10(0.25), 0.3);

    // A delayed voice starts its envelope with its sound.
    Load(
        "<region> key=60 sample=t400.wav delay=0.3 eg01_ampeg=1 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1");
    player.NoteOn(60, 127);
    const Stereo delayed = Render(player, kPlayerRate / 2);
    player.AllSoundOff();
    const auto delayedFrame = static_cast<size_t>(0.35 * kPlayerRate);
    EXPECT_NEAR(
        LevelDb(delayed.left, delayedFrame - kFlexHop / 2, delayedFrame + kFlexHop / 2, kPlayerFullRms),
        20 * std::log10(0.5), 0.3);

    // Nothing after the sustain point: letting go ends the voice at once, with a fade of a few milliseconds.
    Load("<region> key=60 sample=t400.wav eg01_ampeg=1 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1");
    player.NoteOn(60, 127);
    Render(player, kPlayerRate / 2);
    player.NoteOff(60);
    Render(player, 480);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
}

TEST_F(SfzFlexModulatorTest, ModulatorsMoveTheRateAndDepthOfOtherLfos)
{
    // eg1 holds at 1 from the start; lfo3 plays one step of 1 and does not move, so each link adds its full
    // amount. lfo1 swings the pitch by 100 cents at 2 Hz of its own.
    const std::string held = "eg1_time1=0 eg1_level1=1 eg1_sustain=1 ";
    const std::string still = "lfo3_freq=0 lfo3_steps=1 lfo3_step1=100 ";
    const std::string vibrato = "lfo1_freq=2 lfo1_pitch=100 ";
    const struct
    {
        const char* label;
        std::string opcodes;
        double frequency;
        double cents; // lfo1's depth as heard
        const char* warning = nullptr;
        int modWheel = 0;
    } cases[] = {
        {"an envelope adds to the rate", held + vibrato + "eg1_freq_lfo1=3", 5, 100},
        {"an envelope scales the depth", held + vibrato + "eg1_depth_lfo1=50", 2, 50},
        {"an envelope adds to the depth", held + vibrato + "eg1_depthadd_lfo1=100", 2, 200},
        {"a depth link and a depthadd link",
         held + still + vibrato + "eg1_depth_lfo1=50 lfo3_depthadd_lfo1=25", 2, 75},
        // lfo3 comes after lfo1 by number but is worked out first.
        {"an LFO adds to another's rate", still + vibrato + "lfo3_freq_lfo1=3", 5, 100},
        {"a chain: lfo3 speeds lfo2, which scales lfo1",
         still + vibrato +
             "lfo2_freq=0 lfo2_steps=1 lfo2_step1=100 lfo3_depthadd_lfo2=100 lfo2_depth_lfo1=150",
         2, 300},
        {"an LFO moving itself is left out", vibrato + "lfo1_freq_lfo1=3", 2, 100, "lfo1_freq_lfo1"},
        // lfo1's link is taken first, so lfo3's, which would close the loop, is the one left out.
        {"a loop is broken at the later LFO", still + vibrato + "lfo1_freq_lfo3=5 lfo3_freq_lfo1=3", 2, 100,
         "lfo3_freq_lfo1"},
        // A controller's share of a link adds to the link's own amount, at the controller's value.
        {"the mod wheel up adds its share to a rate link",
         held + vibrato + "eg1_freq_lfo1=1 eg1_freq_lfo1_oncc1=4", 7, 100, nullptr, 127},
        {"the mod wheel down leaves the link's own amount",
         held + vibrato + "eg1_freq_lfo1=1 eg1_freq_lfo1_oncc1=4", 3, 100, nullptr, 0},
        {"a depth link of a controller's share alone", held + vibrato + "eg1_depth_lfo1_oncc1=50", 2, 50,
         nullptr, 127},
        {"an LFO's depthadd link moved by the mod wheel",
         still + vibrato + "lfo3_depthadd_lfo1=25 lfo3_depthadd_lfo1_oncc1=50", 2, 175, nullptr, 127},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t440.wav " + c.opcodes);
        EXPECT_EQ(c.warning != nullptr && Warned(c.warning), c.warning != nullptr) << c.label;
        player.ControlChange(1, c.modWheel);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate * 2);
        player.AllSoundOff();
        std::vector<double> pitches = WindowPitches(sound.left, kFlexHop, kPlayerRate);
        pitches.erase(pitches.begin(), pitches.begin() + 20);
        const std::vector<double> rises = RiseTimes(pitches, double(kFlexHop));
        ASSERT_GE(rises.size(), 3u) << c.label;
        const double period = (rises.back() - rises.front()) / double(rises.size() - 1);
        EXPECT_NEAR(kPlayerRate / period, c.frequency, c.frequency * 0.03) << c.label;
        const auto [low, high] = std::minmax_element(pitches.begin(), pitches.end());
        EXPECT_NEAR(*high / *low, std::exp2(2 * c.cents / 1200.0), 0.01) << c.label;
    }
}

TEST_F(SfzFlexModulatorTest, OpcodesOutsideWhatIsBuiltWarnAndBadValuesRefuseTheFile)
{
    const char* warned[] = {
        "eg09_pitch=100",              // past the eight envelopes a voice keeps
        "lfo01_bogus=1",               // no such setting
        "lfo01_freq_lfo2_smoothcc1=3", // a link between modulators does not glide
        "eg1_depth_lfo3=50",           // an LFO the region does not have
        "eg01_time40=1",               // past the points a voice keeps
        "lfo01_pitch_oncc132=5",       // note-off velocity, a source not followed
        "lfo01_pitch_oncc138=5",       // past the sources
        "eg01_shape1_oncc1=1",         // a shape does not follow controllers
        "lfo01_wave9=1",               // past the eight waves of an LFO
        "lfo01_step0=50",              // steps count from 1
        "lfo01_step1_curvecc1=2",      // a step's controller takes no curve
    };
    for (const char* opcode : warned)
    {
        Load(std::string("<region> key=60 sample=t400.wav ") + opcode);
        const std::string name(opcode, std::string_view(opcode).find('='));
        EXPECT_TRUE(Warned(name)) << opcode;
    }
    // A voice works out the amounts of sixteen links that sources move; the seventeenth warns and plays
    // its own amount.
    std::string moved = "<region> key=60 sample=t400.wav lfo1_freq=2 lfo1_pitch=100";
    for (int eg = 1; eg <= 8; ++eg)
        for (const char* kind : {"freq", "depthadd"})
            moved += " eg" + std::to_string(eg) + "_" + kind + "_lfo1_oncc1=1";
    Load(moved + " eg8_depth_lfo1_oncc1=10");
    EXPECT_TRUE(Warned("eg8_depth_lfo1_onccN: more than 16 links"));
    EXPECT_FALSE(Warned("eg8_depthadd_lfo1_onccN"));
    const char* refused[] = {"eg01_level1=2",      "eg01_time1=-1",   "lfo01_freq=abc",
                             "lfo01_phase=1.5",    "eg01_sustain=40", "eg01_loop=40",
                             "eg01_loop_count=-1", "lfo01_ratio2=-1", "lfo01_steps=0",
                             "lfo01_step1=200",    "lfo01_wave2=16",  "eg01_freq_lfo1=200"};
    for (const char* opcode : refused)
    {
        WriteTextFile(folder / "bad.sfz", std::string("<region> key=60 sample=t400.wav ") + opcode);
        EXPECT_FALSE(player.Load(folder / "bad.sfz")) << opcode;
        const std::string name(opcode, std::string_view(opcode).find('='));
        EXPECT_NE(player.LastError().find(name), std::string::npos) << player.LastError();
    }
}

} // namespace
