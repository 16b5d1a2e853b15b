// What shapes a voice's sound after its sample: the filter with its tracking, envelopes and LFOs, and the
// controllers that move level, pan, pitch and cutoff. Tones are written at the output rate and measured in
// what the player renders.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzTestAudio.h"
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

constexpr int32_t kShapingRate = 48000;
// A sine of amplitude 0.5 at full level, velocity 127 and channel volume 127.
const double kFullSineRms = 0.5 / std::sqrt(2.0);

// The gain of the analogue prototypes the filters follow, in dB, at frequency for a cutoff and a Q.
double LowPassDb(double frequency, double cutoff, double q)
{
    const double r = frequency / cutoff;
    return -10.0 * std::log10((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}

double HighPassDb(double frequency, double cutoff, double q)
{
    const double r = frequency / cutoff;
    return 40.0 * std::log10(r) + LowPassDb(frequency, cutoff, q);
}

double BandPassDb(double frequency, double cutoff, double q)
{
    const double r = frequency / cutoff;
    return 20.0 * std::log10(r / q) + LowPassDb(frequency, cutoff, q);
}

// The peaking and shelving prototypes (shelves of slope 1), for a gain in dB.
double PeakingDb(double frequency, double centre, double q, double gain)
{
    const double a = std::pow(10.0, gain / 40.0);
    const std::complex<double> s(0, frequency / centre);
    return 20 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}

double ShelfDb(double frequency, double corner, double gain, bool low)
{
    const double a = std::pow(10.0, gain / 40.0);
    const std::complex<double> s(0, frequency / corner);
    const double k = std::sqrt(2 * a);
    return 20 * std::log10(std::abs(low ? a * (s * s + k * s + a) / (a * s * s + k * s + 1.0)
                                        : a * (a * s * s + k * s + 1.0) / (s * s + k * s + a)));
}

double OnePoleLowPassDb(double frequency, double cutoff)
{
    const double r = frequency / cutoff;
    return -10.0 * std::log10(1 + r * r);
}

class SfzModulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        // 400 Hz: whole cycles in the 5 ms windows that the LFO measures take.
        for (int32_t frequency : {250, 400, 440, 1000, 4000})
            WriteWav(folder / ("t" + std::to_string(frequency) + ".wav"),
                     SineFrames({{double(frequency), 2.5}}, kShapingRate), kShapingRate);
    }

    void Load(const std::string& text)
    {
        WriteTextFile(folder / "inst.sfz", text);
        ASSERT_TRUE(player.Load(folder / "inst.sfz")) << player.LastError();
        player.ControlChange(7, 127);
    }

    ScratchFolder folder;
    SfzPlayer player{kShapingRate};
};

TEST_F(SfzModulationTest, FiltersPassAndCutTonesAsTheirKindAndCutoffSay)
{
    const double unitQ = 1.0; // a resonance of 0 dB: a Q of 1
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        int32_t key; // the tone keeps its pitch on every key: pitch_keytrack=0
        int32_t velocity;
        double db;
    } cases[] = {
        {"low pass above the cutoff", "cutoff=1000", 4000, 60, 127, LowPassDb(4000, 1000, unitQ)},
        {"low pass below the cutoff", "cutoff=1000", 250, 60, 127, LowPassDb(250, 1000, unitQ)},
        {"resonance is the gain at the cutoff", "cutoff=1000 resonance=12", 1000, 60, 127, 12.0},
        {"two-pole high pass", "fil_type=hpf_2p cutoff=1000", 250, 60, 127, HighPassDb(250, 1000, unitQ)},
        {"band pass at its centre", "fil_type=bpf_2p cutoff=1000", 1000, 60, 127, 0.0},
        {"band pass two octaves off", "fil_type=bpf_2p cutoff=1000", 4000, 60, 127,
         BandPassDb(4000, 1000, unitQ)},
        {"band reject beside its notch", "fil_type=brf_2p cutoff=1000", 4000, 60, 127,
         LowPassDb(4000, 1000, unitQ) + 20 * std::log10(15.0)},
        {"one-pole low pass", "fil_type=lpf_1p cutoff=1000", 4000, 60, 127, OnePoleLowPassDb(4000, 1000)},
        {"one-pole high pass", "fil_type=hpf_1p cutoff=1000", 250, 60, 127,
         20 * std::log10(0.25) + OnePoleLowPassDb(250, 1000)},
        {"key tracking an octave up", "cutoff=1000 fil_keytrack=100 fil_keycenter=48", 4000, 60, 127,
         LowPassDb(4000, 2000, unitQ)},
        {"key tracking below the centre", "cutoff=1000 fil_keytrack=100 fil_keycenter=72", 250, 60, 127,
         LowPassDb(250, 500, unitQ)},
        {"velocity tracking at full velocity", "cutoff=1000 fil_veltrack=1200", 4000, 60, 127,
         LowPassDb(4000, 2000, unitQ)},
        {"velocity tracking at no velocity to speak of", "cutoff=1000 fil_veltrack=1200 amp_veltrack=0", 4000,
         60, 1, LowPassDb(4000, 1000 * std::exp2(1.0 / 127), unitQ)},
        {"a cutoff past what the rate holds passes the tone", "cutoff=90000", 1000, 60, 127, 0.0},
        {"peaking at its centre", "fil_type=pkf_2p cutoff=1000 fil_gain=-12", 1000, 60, 127, -12.0},
        {"peaking two octaves off", "fil_type=pkf_2p cutoff=1000 fil_gain=-12", 4000, 60, 127,
         PeakingDb(4000, 1000, 1, -12)},
        {"low shelf below its corner", "fil_type=lsh cutoff=1000 fil_gain=6", 250, 60, 127,
         ShelfDb(250, 1000, 6, true)},
        {"low shelf above it", "fil_type=lsh cutoff=1000 fil_gain=6", 4000, 60, 127,
         ShelfDb(4000, 1000, 6, true)},
        {"high shelf above its corner", "fil_type=hsh cutoff=1000 fil_gain=6", 4000, 60, 127,
         ShelfDb(4000, 1000, 6, false)},
        {"an equaliser band at its centre", "eq2_freq=1000 eq2_gain=12", 1000, 60, 127, 12.0},
        {"two octaves off a band an octave wide", "eq2_freq=1000 eq2_gain=12 eq2_bw=1", 4000, 60, 127,
         PeakingDb(4000, 1000, 1 / (2 * std::sinh(std::log(2.0) / 2)), 12)},
        {"a band's gain from velocity", "eq3_freq=4000 eq3_vel2gain=-6", 4000, 60, 127, -6.0},
        {"bands after the filter", "cutoff=1000 eq1_freq=4000 eq1_gain=6", 4000, 60, 127,
         LowPassDb(4000, 1000, 1) + 6},
        {"a second filter after the first", "cutoff=2000 cutoff2=2000", 4000, 60, 127,
         2 * LowPassDb(4000, 2000, unitQ)},
        {"the second filter alone", "fil2_type=hpf_2p cutoff2=1000", 250, 60, 127,
         HighPassDb(250, 1000, unitQ)},
        {"the second filter's key tracking", "cutoff2=1000 fil2_keytrack=100 fil2_keycenter=48", 4000, 60,
         127, LowPassDb(4000, 2000, unitQ)},
        {"a type not built plays unfiltered", "fil_type=apf_1p cutoff=1000", 4000, 60, 127, 0.0},
        {"no cutoff, no filter", "fil_type=lpf_2p", 4000, 60, 127, 0.0},
    };
    for (const auto& c : cases)
    {
        Load("<region> pitch_keytrack=0 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        player.NoteOn(c.key, c.velocity);
        const Stereo sound = Render(player, kShapingRate / 4);
        player.AllSoundOff();
        EXPECT_NEAR(LevelDb(sound.left, 4800, 12000, kFullSineRms), c.db, 1.0) << c.label;
        EXPECT_NEAR(LevelDb(sound.right, 4800, 12000, kFullSineRms), c.db, 1.0) << c.label;
    }

    // The notch itself takes the tone away.
    Load("<region> sample=t1000.wav fil_type=brf_2p cutoff=1000");
    player.NoteOn(60, 127);
    EXPECT_LT(LevelDb(Render(player, kShapingRate / 4).left, 4800, 12000, kFullSineRms), -30.0);
}

TEST_F(SfzModulationTest, EnvelopesMovePitchAndCutoffOverTime)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        // What is measured in two windows of 8,192 frames, starting at these frames: the tone's pitch
        // (pitch envelopes) or its level in dB (filter envelopes).
        size_t first, second;
        double firstValue, secondValue;
        bool pitch;
    } cases[] = {
        {"pitch envelope at full level", "pitcheg_depth=1200", 440, 2000, 40000, 880, 880, true},
        {"pitch envelope decaying to its sustain", "pitcheg_depth=1200 pitcheg_decay=0.05 pitcheg_sustain=50",
         440, 20000, 60000, 440 * std::sqrt(2.0), 440 * std::sqrt(2.0), true},
        {"pitch envelope's depth from velocity", "pitcheg_depth=-1200 pitcheg_vel2depth=2400", 440, 2000,
         40000, 880, 880, true},
        {"pitch envelope's time from velocity", "pitcheg_depth=1200 pitcheg_vel2delay=0.5", 440, 2000, 40000,
         440, 880, true},
        {"pitch envelope downwards after a delay", "pitcheg_depth=-1200 pitcheg_delay=0.5", 440, 2000, 40000,
         440, 220, true},
        {"filter envelope opens the cutoff", "cutoff=1000 fileg_depth=1200", 4000, 2000, 40000,
         LowPassDb(4000, 2000, 1), LowPassDb(4000, 2000, 1), false},
        {"filter envelope's depth from velocity", "cutoff=1000 fileg_vel2depth=1200", 4000, 2000, 40000,
         LowPassDb(4000, 2000, 1), LowPassDb(4000, 2000, 1), false},
        {"filter envelope closes it again", "cutoff=1000 fileg_depth=1200 fileg_decay=0.1 fileg_sustain=0",
         4000, 40000, 90000, LowPassDb(4000, 1000, 1), LowPassDb(4000, 1000, 1), false},
        {"filter envelope's attack", "cutoff=1000 fileg_depth=2400 fileg_attack=1 fileg_hold=1", 4000, 0,
         60000, LowPassDb(4000, 1000 * std::exp2(8192 / 48000.0), 1), LowPassDb(4000, 4000, 1), false},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 sample=t" + std::to_string(c.tone) + ".wav pitch_keycenter=60 " + c.opcodes);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kShapingRate * 2);
        player.AllSoundOff();
        if (c.pitch)
        {
            EXPECT_NEAR(PeakFrequency(sound.left, c.first, kShapingRate), c.firstValue, c.firstValue * 0.003)
                << c.label;
            EXPECT_NEAR(PeakFrequency(sound.left, c.second, kShapingRate), c.secondValue,
                        c.secondValue * 0.003)
                << c.label;
        }
        else
        {
            EXPECT_NEAR(LevelDb(sound.left, c.first, c.first + 8192, kFullSineRms), c.firstValue, 1.5)
                << c.label;
            EXPECT_NEAR(LevelDb(sound.left, c.second, c.second + 8192, kFullSineRms), c.secondValue, 1.0)
                << c.label;
        }
    }

    // Released, the pitch envelope falls back to the sample's own pitch over its release.
    Load("<region> key=60 sample=t440.wav pitch_keycenter=60 pitcheg_depth=1200 pitcheg_release=0.01 "
         "ampeg_release=1");
    player.NoteOn(60, 127);
    Render(player, 4800);
    player.NoteOff(60);
    EXPECT_NEAR(PeakFrequency(Render(player, 12000).left, 2000, kShapingRate), 440, 1.5);
}

TEST_F(SfzModulationTest, LfosSwingAtTheirRateAndDepthAfterTheirDelay)
{
    constexpr size_t kHop = 240; // 5 ms
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        double frequency;
        double swing; // from the lowest to the highest point: dB for level, the ratio of pitches for pitch
        bool pitch;
        int32_t modulation = -1; // controller 1 before the note, -1 to leave it at 0
    } cases[] = {
        {"amplitude", "amplfo_freq=5 amplfo_depth=6", 400, 5, 12, false},
        {"amplitude, slow and shallow", "amplfo_freq=2 amplfo_depth=1.5", 400, 2, 3, false},
        {"pitch", "pitchlfo_freq=4 pitchlfo_depth=100", 440, 4, std::exp2(200 / 1200.0), true},
        {"filter", "cutoff=1000 fillfo_freq=3 fillfo_depth=1200", 4000, 3,
         LowPassDb(4000, 2000, 1) - LowPassDb(4000, 500, 1), false},
        {"vibrato from the modulation wheel", "pitchlfo_freq=4 pitchlfo_depthcc1=100", 440, 4,
         std::exp2(200 / 1200.0), true, 127},
        {"a controller speeds the LFO up", "pitchlfo_freq=2 pitchlfo_freqcc1=4 pitchlfo_depth=100", 440, 4,
         std::exp2(200 / 1200.0), true, 64},
        {"or starts it from a rate of 0", "amplfo_depth=6 amplfo_freq_oncc1=5", 400, 5, 12, false, 127},
        {"a controller adds to an LFO's own depth", "amplfo_freq=5 amplfo_depth=2 amplfo_depth_oncc1=8", 400,
         5, 12, false, 64},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        if (c.modulation >= 0) player.ControlChange(1, c.modulation);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kShapingRate * 2);
        player.AllSoundOff();

        std::vector<double> measure;
        if (c.pitch)
        {
            // The pitch of each cycle, taken into the 5 ms windows it starts in.
            const std::vector<CycleFrequency> cycles =
                CycleFrequencies(sound.left, 0, sound.left.size(), kShapingRate);
            measure.assign(sound.left.size() / kHop, 0.0);
            std::vector<int> counts(measure.size(), 0);
            for (const CycleFrequency& cycle : cycles)
            {
                const auto window = std::min(measure.size() - 1, size_t(cycle.at) / kHop);
                measure[window] += cycle.frequency;
                ++counts[window];
            }
            for (size_t i = 0; i < measure.size(); ++i)
                measure[i] = counts[i] > 0 ? measure[i] / counts[i] : (i > 0 ? measure[i - 1] : 0.0);
        }
        else
            for (size_t at = 0; at + kHop <= sound.left.size(); at += kHop)
                measure.push_back(LevelDb(sound.left, at, at + kHop, kFullSineRms));

        measure.erase(measure.begin(), measure.begin() + 20); // the filter settling, the first cycles
        const std::vector<double> rises = RiseTimes(measure, double(kHop));
        ASSERT_GE(rises.size(), 3u) << c.label;
        const double period = (rises.back() - rises.front()) / double(rises.size() - 1);
        EXPECT_NEAR(kShapingRate / period, c.frequency, c.frequency * 0.03) << c.label;
        const auto [low, high] = std::minmax_element(measure.begin(), measure.end());
        if (c.pitch)
            EXPECT_NEAR(*high / *low, c.swing, 0.01) << c.label;
        else
            EXPECT_NEAR(*high - *low, c.swing, 1.0) << c.label;
    }

    // The wheel down, the vibrato that it alone gives is gone.
    Load("<region> key=60 pitch_keycenter=60 sample=t440.wav pitchlfo_freq=4 pitchlfo_depthcc1=100");
    player.NoteOn(60, 127);
    const Stereo steady = Render(player, kShapingRate);
    player.AllSoundOff();
    for (const CycleFrequency& cycle : CycleFrequencies(steady.left, 1000, steady.left.size(), kShapingRate))
        ASSERT_NEAR(cycle.frequency, 440, 0.5) << cycle.at;

    // A delay keeps the voice steady, and a fade lets the swing grow from nothing.
    Load("<region> key=60 sample=t400.wav amplfo_freq=5 amplfo_depth=6 amplfo_delay=0.5 amplfo_fade=1");
    player.NoteOn(60, 127);
    const Stereo sound = Render(player, kShapingRate * 2);
    const auto swingIn = [&](double from, double to)
    {
        double low = 1e9, high = -1e9;
        for (auto at = size_t(from * kShapingRate); at + kHop <= size_t(to * kShapingRate); at += kHop)
        {
            const double level = LevelDb(sound.left, at, at + kHop, kFullSineRms);
            low = std::min(low, level);
            high = std::max(high, level);
        }
        return high - low;
    };
    EXPECT_LT(swingIn(0.0, 0.5), 0.05);
    EXPECT_LT(swingIn(0.5, 0.7), 4.0);
    EXPECT_NEAR(swingIn(1.5, 2.0), 12.0, 0.6);
}

TEST_F(SfzModulationTest, ControllersMoveWhatTheirModulationsName)
{
    const std::string curves = "<curve> curve_index=8 v000=1 v127=0 <curve> curve_index=9 v064=1 ";
    const double halfLeft = std::pow(std::sin(std::numbers::pi / 4 * (1 - 64 / 127.0)), 2);
    const struct
    {
        const char* label;
        std::string headers; // before the region
        const char* opcodes;
        int32_t controller, value;
        double db, pan, frequency; // pan: the share of the level that is on the right (0.5 centre)
    } cases[] = {
        {"amplitude follows expression", "", "amplitude_oncc11=100", 11, 64, 20 * std::log10(64 / 127.0), 0.5,
         440},
        {"amplitude at half depth", "", "amplitude_oncc1=50", 1, 127, 20 * std::log10(0.5), 0.5, 440},
        {"amplitude through the square curve", "", "amplitude_oncc1=100 amplitude_curvecc1=4", 1, 64,
         40 * std::log10(64 / 127.0), 0.5, 440},
        {"volume in dB", "", "volume_oncc1=-12", 1, 127, -12, 0.5, 440},
        {"gain as another name for it", "", "gain_oncc1=-6", 1, 127, -6, 0.5, 440},
        {"volume through a curve of the instrument", curves, "volume_oncc1=-20 volume_curvecc1=8", 1, 0, -20,
         0.5, 440},
        {"a curve's points between two given ones", curves, "volume_oncc1=-20 volume_curvecc1=9", 1, 32,
         -20 * 32 / 64.0, 0.5, 440},
        {"pan to the right", "", "pan_oncc1=100", 1, 127, 0, 1.0, 440},
        {"pan half way to the left", "", "pan_oncc1=-100", 1, 64, 0, halfLeft, 440},
        {"pitch up an octave", "", "pitch_oncc1=1200", 1, 127, 0, 0.5, 880},
        {"tune down a fifth", "", "tune_oncc1=-700", 1, 127, 0, 0.5, 440 * std::exp2(-7 / 12.0)},
        {"cutoff opened by a controller", "", "cutoff=1000 cutoff_oncc74=1200 sample=t4000.wav", 74, 127,
         LowPassDb(4000, 2000, 1), 0.5, 4000},
        {"the second filter's cutoff", "", "cutoff2=1000 cutoff2_oncc74=1200 sample=t4000.wav", 74, 127,
         LowPassDb(4000, 2000, 1), 0.5, 4000},
        {"a crossfade in, keeping the power", "", "xfin_locc1=0 xfin_hicc1=127", 1, 64,
         10 * std::log10(64 / 127.0), 0.5, 440},
        {"a crossfade out, straight", "", "xfout_locc1=32 xfout_hicc1=96 xf_cccurve=gain", 1, 64,
         20 * std::log10(0.5), 0.5, 440},
    };
    for (const auto& c : cases)
        for (const bool afterNoteOn : {false, true})
        {
            Load(c.headers + "<region> key=60 pitch_keycenter=60 sample=t440.wav " + c.opcodes);
            const std::string label = std::string(c.label) + (afterNoteOn ? ", moved while sounding" : "");
            if (!afterNoteOn) player.ControlChange(c.controller, c.value);
            player.NoteOn(60, 127);
            Stereo sound = Render(player, 4800);
            if (afterNoteOn) player.ControlChange(c.controller, c.value);
            RenderInto(player, sound, kShapingRate / 2);
            player.AllSoundOff();
            const double left = Rms(sound.left, 9600, 24000);
            const double right = Rms(sound.right, 9600, 24000);
            // Constant power: left² + right² holds the level whatever the pan.
            const double level = std::sqrt((left * left + right * right) / 2);
            // Within half a dB: the filter's case meets its analogue prototype within that.
            EXPECT_NEAR(20 * std::log10(level / kFullSineRms), c.db, 0.5) << label;
            EXPECT_NEAR(right * right / (left * left + right * right), c.pan, 0.01) << label;
            EXPECT_NEAR(PeakFrequency(sound.left, 9600, kShapingRate), c.frequency, c.frequency * 0.003)
                << label;
        }
}

TEST_F(SfzModulationTest, ControllerAndBendStepsMoveTheirEffectInWholeSteps)
{
    // Controller 1 at 100 asks 100/127 of the depth; a bend of 0.75 three quarters of bend_up or bend_down.
    const int32_t bendThreeQuarters = 8192 + 6144;
    const int32_t bendDownThreeQuarters = 8192 - 6144;
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t controller; // -1: the bend
        int32_t value;
        double db, cents;
    } cases[] = {
        {"without a step, smoothly", "pitch_oncc1=1200", 1, 100, 0, 1200 * 100 / 127.0},
        {"pitch in steps of 300 cents", "pitch_oncc1=1200 pitch_stepcc1=300", 1, 100, 0, 900},
        {"the controller's top reaches the full depth", "pitch_oncc1=1200 pitch_stepcc1=400", 1, 127, 0,
         1200},
        {"volume in steps of 6 dB, towards 0", "volume_oncc1=-12 volume_stepcc1=6", 1, 100, -6, 0},
        {"the step given before the depth", "tune_stepcc1=500 tune_oncc1=-1200", 1, 100, 0, -500},
        {"a numbered LFO's depth from a controller",
         "lfo1_freq=0 lfo1_steps=1 lfo1_step1=100 lfo1_pitch_oncc1=1200 lfo1_pitch_stepcc1=300", 1, 100, 0,
         900},
        {"the bend in semitones", "bend_up=200 bend_step=100", -1, bendThreeQuarters, 0, 100},
        {"the bend down in its own steps", "bend_down=-1200 bend_stepup=100 bend_stepdown=500", -1,
         bendDownThreeQuarters, 0, -500},
    };
    for (const auto& c : cases)
        for (const bool afterNoteOn : {false, true})
        {
            Load(std::string("<region> key=60 pitch_keycenter=60 sample=t440.wav ") + c.opcodes);
            const std::string label = std::string(c.label) + (afterNoteOn ? ", moved while sounding" : "");
            const auto move = [&]
            {
                if (c.controller < 0)
                    player.PitchBend(c.value);
                else
                    player.ControlChange(c.controller, c.value);
            };
            if (!afterNoteOn) move();
            player.NoteOn(60, 127);
            Stereo sound = Render(player, 4800);
            if (afterNoteOn) move();
            RenderInto(player, sound, kShapingRate / 2);
            player.AllSoundOff();
            const double left = Rms(sound.left, 9600, 24000);
            const double right = Rms(sound.right, 9600, 24000);
            const double level = std::sqrt((left * left + right * right) / 2);
            EXPECT_NEAR(20 * std::log10(level / kFullSineRms), c.db, 0.5) << label;
            const double frequency = 440 * std::exp2(c.cents / 1200);
            EXPECT_NEAR(PeakFrequency(sound.left, 9600, kShapingRate), frequency, frequency * 0.003) << label;
        }
}

TEST_F(SfzModulationTest, KeyAndVelocityCrossfadesSetTheLevel)
{
    const double silent = -1000;
    const struct
    {
        const char* opcodes;
        int32_t key, velocity;
        double db;
    } cases[] = {
        {"xfin_lovel=20 xfin_hivel=100 xf_velcurve=gain", 60, 60, 20 * std::log10(0.5)},
        {"xfin_lovel=20 xfin_hivel=100", 60, 60, 10 * std::log10(0.5)}, // power by default
        {"xfin_lovel=20 xfin_hivel=100", 60, 100, 0},
        {"xfin_lovel=20 xfin_hivel=100", 60, 20, silent},
        {"xfout_lovel=20 xfout_hivel=100", 60, 20, 0},
        {"xfout_lovel=20 xfout_hivel=100", 60, 110, silent},
        {"xfout_lokey=60 xfout_hikey=72 xf_keycurve=gain", 66, 127, 20 * std::log10(0.5)},
        {"xfin_lokey=c4 xfin_hikey=c5 xf_keycurve=gain", 63, 127, 20 * std::log10(0.25)},
        {"xfin_lokey=c4 xfin_hikey=c5", 59, 127, silent},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> sample=t440.wav pitch_keytrack=0 amp_veltrack=0 ") + c.opcodes);
        player.NoteOn(c.key, c.velocity);
        const Stereo sound = Render(player, 12000);
        if (c.db == silent)
            EXPECT_EQ(player.ActiveVoiceCount(), 0) << c.opcodes << " " << c.key << " " << c.velocity;
        else
            EXPECT_NEAR(LevelDb(sound.left, 2400, 12000, kFullSineRms), c.db, 0.1)
                << c.opcodes << " " << c.key << " " << c.velocity;
        player.AllSoundOff();
    }
}

TEST_F(SfzModulationTest, AControllerGlidesTheCutoffToItsNewPlaceInsteadOfJumping)
{
    // Two octaves up at once: the filter gets there over a few milliseconds, which keeps it from clicking.
    Load("<region> key=60 sample=t4000.wav cutoff=1000 cutoff_oncc74=2400");
    player.ControlChange(74, 0);
    player.NoteOn(60, 127);
    Stereo sound = Render(player, 4800);
    player.ControlChange(74, 127);
    RenderInto(player, sound, 4800);
    EXPECT_NEAR(LevelDb(sound.left, 2400, 4800, kFullSineRms), LowPassDb(4000, 1000, 1), 1.0);
    EXPECT_LT(LevelDb(sound.left, 4800 + 48, 4800 + 96, kFullSineRms), -10.0);
    EXPECT_NEAR(LevelDb(sound.left, 4800 + 2400, 9600, kFullSineRms), LowPassDb(4000, 4000, 1), 0.5);
}

TEST_F(SfzModulationTest, RandomOpcodesDrawEachVoiceFromUpToTheirAmount)
{
    enum class Measure
    {
        LevelDb,
        PitchCents,
        OnsetMs,
    };
    const struct
    {
        const char* opcodes;
        int32_t tone;
        Measure measure;
        double low, high; // every voice lies between them, and the voices spread over most of it
    } cases[] = {
        {"amp_random=6", 440, Measure::LevelDb, 0, 6},
        {"pitch_random=100", 440, Measure::PitchCents, 0, 100},
        {"delay_random=0.02", 440, Measure::OnsetMs, 0, 20},
        {"cutoff=1000 fil_random=1200", 4000, Measure::LevelDb, LowPassDb(4000, 1000, 1),
         LowPassDb(4000, 2000, 1)},
    };
    player.SetRandomSeed(11);
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        double lowest = 1e9;
        double highest = -1e9;
        for (int note = 0; note < 60; ++note)
        {
            player.NoteOn(60, 127);
            const Stereo sound = Render(player, 12000);
            player.AllSoundOff();
            double value = 0;
            switch (c.measure)
            {
            case Measure::LevelDb:
                value = LevelDb(sound.left, 2400, 12000, kFullSineRms);
                break;
            case Measure::PitchCents:
                value = 1200 * std::log2(PeakFrequency(sound.left, 0, kShapingRate) / c.tone);
                break;
            case Measure::OnsetMs:
                value = double(std::find_if(sound.left.begin(), sound.left.end(),
                                            [](float x) { return x != 0; }) -
                               sound.left.begin()) *
                        1000.0 / kShapingRate;
                break;
            }
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        const double slack = 0.05 * (c.high - c.low) + 0.3; // the measure's own error
        EXPECT_GE(lowest, c.low - slack) << c.opcodes;
        EXPECT_LE(highest, c.high + slack) << c.opcodes;
        EXPECT_LT(lowest, c.low + 0.25 * (c.high - c.low)) << c.opcodes;
        EXPECT_GT(highest, c.high - 0.25 * (c.high - c.low)) << c.opcodes;
    }
}

TEST_F(SfzModulationTest, ControllersStartWhereTheInstrumentSetsThemAndResetThere)
{
    Load("<control> set_cc1=127 set_cc7=64 <region> key=60 pitch_keycenter=60 sample=t440.wav "
         "pitch_oncc1=1200 amplitude_oncc11=100");
    const auto play = [&]
    {
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, 12000);
        player.AllSoundOff();
        return sound;
    };
    // set_cc7 is the instrument's volume: Load above set the channel's to 127 after it.
    Stereo sound = play();
    EXPECT_NEAR(PeakFrequency(sound.left, 2000, kShapingRate), 880, 2.5);
    EXPECT_NEAR(Rms(sound.left, 2000, 10000), kFullSineRms, 0.01); // expression starts at 127
    player.ControlChange(1, 0);
    player.ControlChange(11, 0);
    EXPECT_EQ(Rms(play().left, 0, 12000), 0.0);
    // Reset controllers: back to the instrument's start, the channel's volume kept.
    player.ControlChange(121, 0);
    sound = play();
    EXPECT_NEAR(PeakFrequency(sound.left, 2000, kShapingRate), 880, 2.5);
    EXPECT_NEAR(Rms(sound.left, 2000, 10000), kFullSineRms, 0.01);

    // A file's own volume holds over the channel's until the channel sends one.
    WriteTextFile(folder / "inst.sfz", "<control> set_cc7=127 <region> key=60 sample=t440.wav");
    player.ControlChange(7, 0);
    ASSERT_TRUE(player.Load(folder / "inst.sfz"));
    EXPECT_NEAR(Rms(play().left, 2000, 10000), kFullSineRms, 0.01);
}

} // namespace
