// The effect buses: what regions send with effect1 … effect4 plays through the bus's effects (LADSPA plug-ins
// and a few of our own), while the voices' own output reaches the mix as it did without buses; each reaches
// the output at its level.
#include "tests/platform/sfz/SfzPlayerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>

namespace
{

using namespace sfz_test;

// A 440 Hz tone of a tenth of a second that plays once through and stops dead.
constexpr const char* kTone = "sample=t440.wav loop_mode=one_shot ampeg_release=0";
constexpr int32_t kToneFrames = kPlayerRate / 10;

class SfzEffectBusTest : public SfzPlayerFixture
{
protected:
    void SetUp() override
    {
        SfzPlayerFixture::SetUp();
        WriteTones({440}, 0.1);
    }

    // One note of the instrument, rendered for that long.
    Stereo Play(const std::string& text, int32_t frames)
    {
        Load(text);
        player.NoteOn(60, 127);
        return Render(player, frames);
    }

    Stereo PlayDry(int32_t frames)
    {
        SfzPlayer dry{kPlayerRate};
        WriteTextFile(folder / "dry.sfz", std::string("<region> ") + kTone);
        EXPECT_TRUE(dry.Load(folder / "dry.sfz")) << dry.LastError();
        dry.ControlChange(7, 127);
        dry.NoteOn(60, 127);
        return Render(dry, frames);
    }
};

// The amplitude of the frequency's sine in samples[from, to), by the Goertzel recurrence.
double AmplitudeAt(const std::vector<float>& samples, size_t from, size_t to, double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / kPlayerRate;
    const double coefficient = 2 * std::cos(w);
    double previous = 0;
    double before = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double now = samples[i] + coefficient * previous - before;
        before = previous;
        previous = now;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}

// The first frame louder than -120 dB, the size for none.
size_t Onset(const std::vector<float>& samples)
{
    const auto loud =
        std::find_if(samples.begin(), samples.end(), [](float x) { return std::fabs(x) > 1e-6f; });
    return static_cast<size_t>(loud - samples.begin());
}

float Peak(const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// LADSPA_PATH set for a scope, as it was before afterwards.
class LadspaPathScope
{
public:
    explicit LadspaPathScope(const std::string& path)
    {
        if (const char* old = std::getenv("LADSPA_PATH")) fOld = old;
        setenv("LADSPA_PATH", path.c_str(), 1);
    }
    ~LadspaPathScope()
    {
        if (fOld)
            setenv("LADSPA_PATH", fOld->c_str(), 1);
        else
            unsetenv("LADSPA_PATH");
    }

private:
    std::optional<std::string> fOld;
};

TEST_F(SfzEffectBusTest, WhatARegionSendsRingsOnAfterTheNoteEndsWhereTheDryToneIsSilent)
{
    const Stereo dry = PlayDry(kPlayerRate);
    const Stereo wet =
        Play(std::string("<effect> bus=fx1 type=fverb reverb_wet=100\n<region> effect1=100 ") + kTone,
             kPlayerRate);
    const size_t after = static_cast<size_t>(kToneFrames) + kPlayerRate / 20;
    const size_t end = static_cast<size_t>(kPlayerRate) / 2;
    EXPECT_EQ(Rms(dry.left, after, end), 0.0);
    // The tail on both sides, and unalike on them: the reverb spreads a mono tone across the two.
    const double tailLeft = Rms(wet.left, after, end);
    const double tailRight = Rms(wet.right, after, end);
    EXPECT_GT(20 * std::log10(tailLeft / kPlayerFullRms), -40.0) << tailLeft;
    EXPECT_GT(20 * std::log10(tailRight / kPlayerFullRms), -40.0) << tailRight;
    EXPECT_NE(wet.left, wet.right);
    // The tail fades: the second half-second is quieter than the first.
    EXPECT_LT(Rms(wet.left, end, 2 * end), tailLeft);

    // reverb_wet scales what the reverb gives back, nothing else.
    player.AllSoundOff();
    const Stereo half = Play(
        std::string("<effect> bus=fx1 type=fverb reverb_wet=50\n<region> effect1=100 ") + kTone, kPlayerRate);
    EXPECT_NEAR(Rms(half.left, after, end) / tailLeft, 0.5, 0.01);

    // All sound off ends the tail too.
    player.AllSoundOff();
    const Stereo stopped = Play(std::string("<effect> bus=fx1 type=fverb\n<region> effect1=100 ") + kTone,
                                kToneFrames + kPlayerRate / 20);
    player.ControlChange(120, 0);
    const Stereo silence = Render(player, kPlayerRate / 10);
    EXPECT_EQ(Rms(silence.left, 0, silence.left.size()) + Rms(silence.right, 0, silence.right.size()), 0.0);
    EXPECT_GT(Rms(stopped.left, static_cast<size_t>(kToneFrames), stopped.left.size()), 0.0);
}

TEST_F(SfzEffectBusTest, TheToneItselfIsTheDryOneBitForBitWhateverTheBusesDo)
{
    const Stereo dry = PlayDry(kPlayerRate / 2);
    const struct
    {
        const char* label;
        std::string text;
        bool warns;
    } cases[] = {
        {"no <effect> header, a send to no bus", "<region> effect1=100 ", false},
        {"a reverb no region sends to", "<effect> bus=fx1 type=fverb\n<region> effect1=0 ", false},
        {"a send to a bus with no reverb", "<effect> bus=fx1 type=fverb\n<region> effect2=100 ", false},
        {"a type played dry", "<effect> bus=fx1 type=static\n<region> effect1=100 ", true},
        {"a reverb on the main bus", "<effect> bus=main type=fverb\n<region> effect1=100 ", true},
        // The voice renders apart to reach the bus, and its output still adds up to the same bits.
        {"a reverb giving nothing back",
         "<effect> bus=fx1 type=fverb reverb_wet=0 reverb_dry=0\n<region> effect1=100 ", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        warningsAllowed = c.warns;
        player.AllSoundOff();
        const Stereo played = Play(c.text + kTone, kPlayerRate / 2);
        EXPECT_EQ(played.left, dry.left);
        EXPECT_EQ(played.right, dry.right);
    }
}

TEST_F(SfzEffectBusTest, ReverbDryPassesTheShareSentOnBesideTheTone)
{
    const Stereo dry = PlayDry(kToneFrames);
    const double toneRms = Rms(dry.left, 0, static_cast<size_t>(kToneFrames));
    const struct
    {
        const char* send;
        double ratio; // of the tone's level
    } cases[] = {{"effect1=100", 2.0}, {"effect1=50", 1.5}, {"effect1=25 effect3=25", 1.5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.send);
        player.AllSoundOff();
        const Stereo played = Play(std::string("<effect> bus=fx1 type=fverb reverb_wet=0 reverb_dry=100\n") +
                                       "<effect> bus=fx3 type=fverb reverb_wet=0 reverb_dry=100\n<region> " +
                                       c.send + " " + kTone,
                                   kToneFrames);
        EXPECT_NEAR(Rms(played.left, 0, static_cast<size_t>(kToneFrames)) / toneRms, c.ratio, 1e-4);
    }
}

TEST_F(SfzEffectBusTest, EachReverbSettingMovesTheTailItsWay)
{
    WriteTones({4000}, 0.1);
    // The tail's level in dB over two stretches: once the early reflections have passed (0.6 … 1 s after
    // the note starts), and later (1.4 … 1.8 s).
    struct Tail
    {
        double early;
        double late;
    };
    auto tail = [&](const std::string& settings, int32_t frequency)
    {
        player.AllSoundOff();
        const Stereo played =
            Play("<effect> bus=fx1 type=fverb " + settings + "\n<region> effect1=100 sample=t" +
                     std::to_string(frequency) + ".wav loop_mode=one_shot ampeg_release=0",
                 2 * kPlayerRate);
        auto level = [&](double from, double to)
        {
            return 20 * std::log10(Rms(played.left, static_cast<size_t>(from * kPlayerRate),
                                       static_cast<size_t>(to * kPlayerRate)) /
                                   kPlayerFullRms);
        };
        return Tail{level(0.6, 1.0), level(1.4, 1.8)};
    };
    // A plug-in port named wrong is left at its default: every setting has to move what it sets.
    const Tail full = tail("reverb_input=100", 440);
    EXPECT_NEAR(tail("reverb_input=50", 440).early - full.early, 20 * std::log10(0.5), 0.1);
    EXPECT_GT(tail("reverb_size=90", 440).late, tail("reverb_size=10", 440).late + 20);
    EXPECT_LT(tail("reverb_damp=100", 4000).late, tail("reverb_damp=0", 4000).late - 6);
    EXPECT_LT(tail("reverb_tone=0", 4000).early, tail("reverb_tone=100", 4000).early - 6);
}

TEST_F(SfzEffectBusTest, ATailDiesAwayToExactSilence)
{
    const Stereo played =
        Play(std::string("<effect> bus=fx1 type=fverb reverb_size=0\n<region> effect1=100 ") + kTone,
             10 * kPlayerRate);
    const size_t lastSecond = played.left.size() - static_cast<size_t>(kPlayerRate);
    EXPECT_TRUE(std::all_of(played.left.begin() + static_cast<ptrdiff_t>(lastSecond), played.left.end(),
                            [](float sample) { return sample == 0.0f; }));
    EXPECT_GT(Rms(played.left, static_cast<size_t>(kToneFrames), static_cast<size_t>(kPlayerRate) / 2), 0.0);
}

TEST_F(SfzEffectBusTest, TheTailRingsAsLongInSecondsAtEverySampleRate)
{
    // How far the tail falls from a fifth of a second after the note starts to six tenths, in dB.
    auto fall = [&](int32_t rate)
    {
        player.SetSampleRate(rate);
        player.NoteOn(60, 127);
        const Stereo played = Render(player, rate);
        auto at = [&](double seconds) { return static_cast<size_t>(seconds * rate); };
        return 20 * std::log10(Rms(played.left, at(0.6), at(0.7)) / Rms(played.left, at(0.2), at(0.3)));
    };
    Load(std::string("<effect> bus=fx2 type=fverb reverb_size=20\n<region> effect2=100 ") + kTone);
    const double at48k = fall(kPlayerRate);
    // A reverb left at the old rate would ring for fewer seconds at a higher one, more at a lower one.
    EXPECT_NEAR(fall(96000), at48k, 3.0) << at48k;
    EXPECT_NEAR(fall(22050), at48k, 3.0) << at48k;
    EXPECT_LT(at48k, -3.0);
}

TEST_F(SfzEffectBusTest, TheBusLevelsScaleTheDirectSoundAndEachBussReturn)
{
    const int32_t frames = kPlayerRate / 2;
    const Stereo dry = PlayDry(frames);
    const std::string reverb = "<effect> bus=fx1 type=fverb reverb_size=30\n";
    const std::string region = std::string("<region> effect1=100 ") + kTone;
    const Stereo full = Play(reverb + region, frames);
    const struct
    {
        const char* label;
        std::string levels; // <effect> lines
        double direct;      // the shares of the dry tone and of the bus's return expected
        double wet;
    } cases[] = {
        {"none given", "", 1, 1},
        {"both at full, given", "<effect> directtomain=100 fx1tomain=100\n", 1, 1},
        {"the return off: the tone alone", "<effect> fx1tomain=0\n", 1, 0},
        {"the direct sound off: the return alone", "<effect> directtomain=0\n", 0, 1},
        {"half of each, given in the reverb's header and another's",
         "<effect> bus=fx1 type=gain gain=0 fx1tomain=50\n<effect> directtomain=50\n", 0.5, 0.5},
        {"another bus's level leaves this one's alone", "<effect> fx2tomain=0 fx3tomain=20\n", 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        player.AllSoundOff();
        const Stereo played = Play(reverb + c.levels + region, frames);
        if (c.direct == 1 && c.wet == 1)
        {
            EXPECT_EQ(played.left, full.left);
            EXPECT_EQ(played.right, full.right);
            continue;
        }
        if (c.direct == 1 && c.wet == 0)
        {
            EXPECT_EQ(played.left, dry.left);
            EXPECT_EQ(played.right, dry.right);
            continue;
        }
        double worst = 0;
        for (size_t i = 0; i < played.left.size(); ++i)
        {
            const double wetLeft = full.left[i] - dry.left[i];
            const double wetRight = full.right[i] - dry.right[i];
            worst = std::max({worst, std::fabs(played.left[i] - (c.direct * dry.left[i] + c.wet * wetLeft)),
                              std::fabs(played.right[i] - (c.direct * dry.right[i] + c.wet * wetRight))});
        }
        EXPECT_LT(worst, 1e-6);
        // The bus did return something: a level read wrong as 0 would pass the sum above only by luck.
        EXPECT_GT(Rms(played.left, static_cast<size_t>(kToneFrames), played.left.size()), 1e-3);
    }

    // directtomain moves the voices' sound with no bus at all.
    player.AllSoundOff();
    const Stereo alone = Play(std::string("<effect> directtomain=25\n<region> ") + kTone, frames);
    for (size_t i = 0; i < alone.left.size(); ++i)
        ASSERT_FLOAT_EQ(alone.left[i], 0.25f * dry.left[i]) << i;
}

TEST_F(SfzEffectBusTest, ReverbPredelayMovesTheTailsOnsetByItsTime)
{
    // The return alone, so that the first sound is the reverb's.
    auto onset = [&](const std::string& predelay)
    {
        player.AllSoundOff();
        const Stereo played = Play("<effect> directtomain=0\n<effect> bus=fx1 type=fverb " + predelay +
                                       "\n<region> effect1=100 " + kTone,
                                   kPlayerRate / 2);
        return static_cast<int64_t>(std::min(Onset(played.left), Onset(played.right)));
    };
    const int64_t none = onset("");
    ASSERT_LT(none, kPlayerRate / 10);
    EXPECT_EQ(onset("reverb_predelay=0"), none);
    EXPECT_NEAR(onset("reverb_predelay=50") - none, kPlayerRate / 20, 1);
    EXPECT_NEAR(onset("reverb_predelay=180.5") - none, 0.1805 * kPlayerRate, 1);
}

TEST_F(SfzEffectBusTest, ADelayEchoesEachSideAfterItsTimeAndFeedsItsEchoesBack)
{
    const double tone = Rms(PlayDry(kToneFrames).left, 0, static_cast<size_t>(kToneFrames));
    // The return's level in dB against the tone's over a tenth of a second from that time.
    auto level = [&](const std::vector<float>& side, double from)
    {
        const size_t start = static_cast<size_t>(from * kPlayerRate);
        return LevelDb(side, start + 100, start + static_cast<size_t>(kToneFrames) - 100, tone);
    };
    auto play = [&](const std::string& settings)
    {
        player.AllSoundOff();
        return Play("<effect> directtomain=0\n<effect> bus=fx1 type=delay delay_timel=0.3 delay_timer=0.5 " +
                        settings + "\n<region> effect1=100 " + kTone,
                    kPlayerRate * 3 / 2);
    };
    const Stereo once = play("");
    // Nothing before the echo, the whole tone in it, on each side at its own time.
    EXPECT_LT(level(once.left, 0), -100);
    EXPECT_NEAR(level(once.left, 0.3), 0, 0.2);
    EXPECT_LT(level(once.left, 0.6), -65); // the plug-in feeds back 70 dB down at the least
    EXPECT_LT(level(once.right, 0.3), -100);
    EXPECT_NEAR(level(once.right, 0.5), 0, 0.2);
    EXPECT_NEAR(static_cast<double>(Onset(once.left)), 0.3 * kPlayerRate, 2);

    const Stereo fed = play("delay_feedback=50 delay_wet=50 delay_levelr=25");
    EXPECT_NEAR(level(fed.left, 0.3), 20 * std::log10(0.5), 0.2);
    EXPECT_NEAR(level(fed.left, 0.6), 20 * std::log10(0.25), 0.2); // the echo of the echo, half as loud
    EXPECT_NEAR(level(fed.left, 0.9), 20 * std::log10(0.125), 0.3);
    EXPECT_NEAR(level(fed.right, 0.5), 20 * std::log10(0.125), 0.2);

    // delay_dry passes the bus's input on beside the echoes.
    const Stereo passed = play("delay_dry=100");
    EXPECT_NEAR(level(passed.left, 0), 0, 0.1);
    EXPECT_NEAR(level(passed.left, 0.3), 0, 0.2);
}

TEST_F(SfzEffectBusTest, AnEqualiserBandMovesItsFrequencyByItsGainAndLeavesTheOthers)
{
    WriteTones({100, 1000, 8000}, 0.5);
    // The three tones at once: the band's gain at each of them, against the bus passing them as they are.
    auto gains = [&](const std::string& effect)
    {
        player.AllSoundOff();
        const Stereo played = Play("<effect> directtomain=0\n<effect> bus=fx1 " + effect +
                                       "\n<region> effect1=100 sample=t100.wav\n<region> effect1=100 "
                                       "sample=t1000.wav\n<region> effect1=100 sample=t8000.wav",
                                   kPlayerRate / 2);
        const size_t from = kPlayerRate / 10;
        const size_t to = from + kPlayerRate / 5; // whole cycles of each tone
        std::array<double, 3> amplitudes{};
        const double frequencies[] = {100, 1000, 8000};
        for (size_t i = 0; i < 3; ++i)
            amplitudes[i] = AmplitudeAt(played.left, from, to, frequencies[i]);
        return amplitudes;
    };
    const std::array<double, 3> flat = gains("type=gain gain=0");
    ASSERT_GT(flat[0], 0.1);
    auto db = [&](const std::array<double, 3>& now, size_t i) { return 20 * std::log10(now[i] / flat[i]); };
    const struct
    {
        const char* band;
        std::array<double, 3> expected; // dB at 100 Hz, 1 kHz, 8 kHz
        double tolerance;
    } cases[] = {
        {"eq_freq=1000 eq_bw=1 eq_gain=-12", {0, -12, 0}, 0.5},
        {"eq_freq=1000 eq_bw=0.5 eq_gain=9 eq_type=peak", {0, 9, 0}, 0.5},
        {"eq_freq=8000 eq_gain=6", {0, 0, 6}, 0.5},
        {"eq_type=lshelf eq_freq=400 eq_gain=-10", {-10, 0, 0}, 1.0},
        {"eq_type=hshelf eq_freq=3000 eq_gain=8", {0, 0, 8}, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.band);
        const std::array<double, 3> now = gains(std::string("type=eq ") + c.band);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(db(now, i), c.expected[i], c.tolerance) << i;
    }
}

TEST_F(SfzEffectBusTest, GainWidthCompressorAndLimiterShapeTheBusTheirWays)
{
    WriteTones({440}, 0.5);
    const size_t from = kPlayerRate / 5;
    const size_t to = kPlayerRate * 2 / 5;
    auto play = [&](const std::string& effects, const std::string& region = "")
    {
        player.AllSoundOff();
        return Play("<effect> directtomain=0\n" + effects + "\n<region> effect1=100 sample=t440.wav " +
                        region,
                    kPlayerRate / 2);
    };
    const Stereo straight = play("<effect> bus=fx1 type=gain");
    const double level = Rms(straight.left, from, to);
    EXPECT_NEAR(level, kPlayerFullRms, 1e-3); // a send of 100 returns the tone as it is
    auto db = [&](const Stereo& played) { return LevelDb(played.left, from, to, level); };
    EXPECT_NEAR(db(play("<effect> bus=fx1 type=gain gain=-6")), -6, 0.01);

    // width: from the sides as they are to one, then swapped; a voice panned hard right shows it.
    const struct
    {
        int width;
        double left;
        double right; // of the right side's level as it is
    } widths[] = {{100, 0, 1}, {0, 0.5, 0.5}, {-100, 1, 0}, {50, 0.25, 0.75}};
    const double right = Rms(play("<effect> bus=fx1 type=gain", "pan=100").right, from, to);
    for (const auto& w : widths)
    {
        SCOPED_TRACE(w.width);
        const Stereo played = play("<effect> bus=fx1 type=width width=" + std::to_string(w.width), "pan=100");
        EXPECT_NEAR(Rms(played.left, from, to) / right, w.left, 1e-3);
        EXPECT_NEAR(Rms(played.right, from, to) / right, w.right, 1e-3);
    }

    // The compressor: a tone 3 dB under full scale 17 dB over the threshold comes out by most of that lower
    // at a ratio of 10, as it was at a ratio of 1; comp_gain adds to either.
    EXPECT_NEAR(db(play("<effect> bus=fx1 type=comp comp_threshold=-20 comp_ratio=1")), 0, 0.1);
    EXPECT_NEAR(db(play("<effect> bus=fx1 type=comp comp_threshold=-20 comp_ratio=1 comp_gain=6")), 6, 0.1);
    const double squeezed = db(play("<effect> bus=fx1 type=comp comp_threshold=-20 comp_ratio=10 "
                                    "comp_attack=0.002 comp_release=0.05"));
    EXPECT_LT(squeezed, -10);
    EXPECT_GT(squeezed, -17);

    // Two effects of one bus play in the order given: the limiter holds a tone raised 12 dB under full scale,
    // but not one raised after it.
    const Stereo limited = play("<effect> bus=fx1 type=gain gain=12\n<effect> bus=fx1 type=limiter");
    EXPECT_LE(Peak(limited.left, from, to), 1.0f);
    EXPECT_GT(Peak(limited.left, from, to), 0.9f);
    const Stereo raised = play("<effect> bus=fx1 type=limiter\n<effect> bus=fx1 type=gain gain=12");
    EXPECT_NEAR(Peak(raised.left, from, to), 2.0f, 0.05f);
}

// The bus's return alone, one note of the tone given (a t<frequency>.wav), through the effect lines given.
class SfzBusTypeTest : public SfzEffectBusTest
{
protected:
    Stereo Through(const std::string& effects, int32_t frequency, const std::string& region = "")
    {
        player.AllSoundOff();
        return Play("<effect> directtomain=0\n" + effects + "\n<region> effect1=100 sample=t" +
                        std::to_string(frequency) + ".wav " + region,
                    kPlayerRate / 2);
    }

    // Levels in dB over 10 ms windows from a tenth of a second on, where the tone holds steady.
    static std::vector<double> Windows(const std::vector<float>& side, double reference)
    {
        std::vector<double> levels;
        const size_t hop = kPlayerRate / 100;
        for (size_t at = kPlayerRate / 10; at + hop <= kPlayerRate * 2 / 5; at += hop)
            levels.push_back(LevelDb(side, at, at + hop, reference));
        return levels;
    }

    static double Spread(const std::vector<double>& levels)
    {
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        return *high - *low;
    }
};

TEST_F(SfzBusTypeTest, APhaserSweepsNotchesThroughATone)
{
    WriteTones({2000}, 0.5);
    const double straight = Rms(Through("<effect> bus=fx1 type=gain", 2000).left, 0, kPlayerRate / 2);
    const struct
    {
        const char* phaser;
        double least; // the spread of the tone's level over the windows, dB
        double most;
    } cases[] = {
        // Half phased, half as it is (as it is unless given): the moving notch dips the tone deeply as it
        // passes.
        {"phaser_freq=4 phaser_depth=100", 10, 200},
        {"phaser_freq=4 phaser_depth=100 phaser_wet=50", 10, 200},
        // The phased sound alone: an all-pass keeps the tone's level.
        {"phaser_freq=4 phaser_depth=100 phaser_wet=100", 0, 0.5},
        // No sweep: the notches stay about where they are.
        {"phaser_freq=4 phaser_depth=0", 0, 1.5},
        // The player's own chain, of the stages or wave given, sweeps its notches as the plug-in does.
        {"phaser_freq=4 phaser_depth=100 phaser_stages=4", 10, 200},
        {"phaser_freq=4 phaser_depth=100 phaser_waveform=0", 10, 200},
        {"phaser_freq=4 phaser_depth=100 phaser_stages=6 phaser_wet=100", 0, 0.5},
        {"phaser_freq=4 phaser_depth=0 phaser_stages=2", 0, 1.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.phaser);
        const Stereo played = Through(std::string("<effect> bus=fx1 type=phaser ") + c.phaser, 2000);
        for (const std::vector<float>* side : {&played.left, &played.right})
        {
            const double spread = Spread(Windows(*side, straight));
            EXPECT_GE(spread, c.least);
            EXPECT_LE(spread, c.most);
        }
    }
    // Nothing phased: the bus as it is.
    const Stereo dry = Through("<effect> bus=fx1 type=phaser phaser_wet=0", 2000);
    EXPECT_NEAR(Rms(dry.left, 0, kPlayerRate / 2) / straight, 1.0, 1e-6);
    // Feedback deepens the sweep's peaks and dips.
    const double plain = Spread(Windows(Through("<effect> bus=fx1 type=phaser phaser_freq=4 phaser_depth=100 "
                                                "phaser_wet=100",
                                                2000)
                                            .left,
                                        straight));
    const double fed = Spread(Windows(Through("<effect> bus=fx1 type=phaser phaser_freq=4 phaser_depth=100 "
                                              "phaser_wet=100 phaser_feedback=80",
                                              2000)
                                          .left,
                                      straight));
    EXPECT_GT(fed, plain + 1.5);
    const double fedOwn =
        Spread(Windows(Through("<effect> bus=fx1 type=phaser phaser_freq=4 phaser_depth=100 "
                               "phaser_wet=100 phaser_feedback=80 phaser_stages=4",
                               2000)
                           .left,
                       straight));
    EXPECT_GT(fedOwn, 1.5);
}

TEST_F(SfzBusTypeTest, PhaserStagesSetTheNotchesAndTheWaveWhereTheySweep)
{
    // Half and half, the n all-passes of one break frequency f cancel the tone where their phase turns an
    // odd number of half turns: 2n atan(x / f) = (2k + 1) pi. Two stages notch f itself; four notch
    // tan(pi / 8) f and tan(3 pi / 8) f (483 Hz for 200) and pass f whole.
    WriteTones({200, 483, 1131}, 0.5);
    const size_t from = kPlayerRate / 10;
    const size_t to = kPlayerRate * 2 / 5;
    auto level = [&](const std::string& phaser, int32_t frequency)
    {
        const double straight = Rms(Through("<effect> bus=fx1 type=gain", frequency).left, from, to);
        const Stereo played = Through("<effect> bus=fx1 type=phaser phaser_freq=0 " + phaser, frequency);
        EXPECT_NEAR(LevelDb(played.right, from, to, straight), LevelDb(played.left, from, to, straight),
                    1e-3);
        return LevelDb(played.left, from, to, straight);
    };
    const struct
    {
        const char* phaser;
        int32_t frequency;
        double expected; // dB, or below -30 for a notch
    } cases[] = {
        // No depth: the break frequency stays at 200 Hz.
        {"phaser_depth=0 phaser_stages=2", 200, -100},
        {"phaser_depth=0 phaser_stages=2", 483, -3.0},
        {"phaser_depth=0 phaser_stages=4", 200, 0},
        {"phaser_depth=0 phaser_stages=4", 483, -100},
        {"phaser_depth=0 phaser_waveform=1", 483, -100}, // four stages unless given: the dual notch
        // The LFO held at its start: the sine and the triangle start mid-way, 2.5 octaves up at full depth
        // (1131 Hz); the square starts at its top (6.4 kHz), the rising saw at its foot (200 Hz).
        {"phaser_depth=100 phaser_stages=2 phaser_waveform=1", 1131, -100},
        {"phaser_depth=100 phaser_stages=2 phaser_waveform=0", 1131, -100},
        {"phaser_depth=100 phaser_stages=2 phaser_waveform=3", 1131, -0.5},
        {"phaser_depth=100 phaser_stages=2 phaser_waveform=6", 1131, -0.5},
        {"phaser_depth=100 phaser_stages=2 phaser_waveform=6", 200, -100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.phaser) + " at " + std::to_string(c.frequency) + " Hz");
        const double now = level(c.phaser, c.frequency);
        if (c.expected < -30)
            EXPECT_LT(now, -30);
        else
            EXPECT_NEAR(now, c.expected, 0.3);
    }
}

TEST_F(SfzBusTypeTest, DistortionAddsHarmonicsWithDepthAndTheToneDarkensThem)
{
    WriteTones({440}, 0.5);
    const size_t from = kPlayerRate / 10;
    const size_t to = from + kPlayerRate / 5;
    // The third harmonic against the tone itself, in dB.
    auto third = [&](const std::string& disto)
    {
        const Stereo played = Through("<effect> bus=fx1 type=disto " + disto, 440);
        return 20 *
               std::log10(AmplitudeAt(played.left, from, to, 1320) / AmplitudeAt(played.left, from, to, 440));
    };
    const double clean = third("disto_wet=0 disto_dry=100");
    EXPECT_LT(clean, -80);
    const double light = third("disto_depth=0");
    const double heavy = third("disto_depth=100");
    EXPECT_GT(light, clean + 20);
    EXPECT_GT(heavy, light + 6);
    // The tone at its darkest cuts the harmonic far more than the tone it grew from.
    EXPECT_LT(third("disto_depth=100 disto_tone=0"), heavy - 12);
    // Dry and wet add: the tone as it is beside the distorted one.
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440);
    const Stereo wet = Through("<effect> bus=fx1 type=disto disto_depth=50", 440);
    const Stereo both = Through("<effect> bus=fx1 type=disto disto_depth=50 disto_dry=100", 440);
    double worst = 0;
    for (size_t i = 0; i < both.left.size(); ++i)
        worst =
            std::max(worst, static_cast<double>(std::fabs(both.left[i] - wet.left[i] - straight.left[i])));
    EXPECT_LT(worst, 1e-5);
}

TEST_F(SfzBusTypeTest, TheBusFilterPlaysTheRegionFiltersKinds)
{
    WriteTones({100, 1000, 8000}, 0.5);
    auto gains = [&](const std::string& filter)
    {
        player.AllSoundOff();
        const Stereo played = Play("<effect> directtomain=0\n<effect> bus=fx1 " + filter +
                                       "\n<region> effect1=100 sample=t100.wav\n<region> effect1=100 "
                                       "sample=t1000.wav\n<region> effect1=100 sample=t8000.wav",
                                   kPlayerRate / 2);
        const size_t from = kPlayerRate / 10;
        const size_t to = from + kPlayerRate / 5;
        std::array<double, 3> amplitudes{};
        const double frequencies[] = {100, 1000, 8000};
        for (size_t i = 0; i < 3; ++i)
            amplitudes[i] = AmplitudeAt(played.left, from, to, frequencies[i]);
        return amplitudes;
    };
    const std::array<double, 3> flat = gains("type=gain");
    const struct
    {
        const char* filter;
        std::array<double, 3> expected; // dB at 100 Hz, 1 kHz and 8 kHz, with the tolerance below
        double tolerance;
        bool warns;
    } cases[] = {
        // Resonance is the gain at the cutoff, as in a region: 0 dB unless given. Far past the cutoff the
        // digital filter falls a little faster than the analogue one the formula gives.
        {"filter_type=lpf_2p filter_cutoff=1000", {0, 0, TwoPoleLowPassDb(8000, 1000)}, 2, false},
        {"filter_cutoff=1000 filter_resonance=12", {0, 12, TwoPoleLowPassDb(8000, 1000)}, 2, false},
        {"filter_type=hpf_2p filter_cutoff=1000", {TwoPoleLowPassDb(10000, 1000), 0, 0}, 2, false},
        {"filter_type=bpf_2p filter_cutoff=1000 filter_resonance=6", {-24.5, 0, -24.5}, 1.5, false},
        // No cutoff, as in a region: unfiltered.
        {"filter_type=hpf_2p", {0, 0, 0}, 1e-4, false},
        // A steeper kind plays through the nearest built one, and says so.
        {"filter_type=lpf_4p filter_cutoff=1000", {0, 0, TwoPoleLowPassDb(8000, 1000)}, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filter);
        warningsAllowed = c.warns;
        const std::array<double, 3> now = gains(std::string("type=filter ") + c.filter);
        EXPECT_EQ(!player.Warnings().empty(), c.warns);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(20 * std::log10(now[i] / flat[i]), c.expected[i], c.tolerance) << i;
    }
}

TEST_F(SfzBusTypeTest, LofiCutsTheBitsAndTheRate)
{
    WriteTones({440}, 0.5);
    const size_t from = kPlayerRate / 10;
    const size_t to = kPlayerRate * 2 / 5;
    // How many values the samples take, and how many frames in a row on average hold one.
    auto measure = [&](const std::string& lofi)
    {
        const Stereo played = Through("<effect> bus=fx1 type=lofi " + lofi, 440);
        std::vector<float> values(played.left.begin() + static_cast<ptrdiff_t>(from),
                                  played.left.begin() + static_cast<ptrdiff_t>(to));
        size_t changes = 0;
        for (size_t i = 1; i < values.size(); ++i)
            changes += values[i] != values[i - 1] ? 1 : 0;
        const double run =
            static_cast<double>(values.size()) / static_cast<double>(std::max<size_t>(changes, 1));
        std::sort(values.begin(), values.end());
        const auto distinct = std::unique(values.begin(), values.end()) - values.begin();
        return std::pair<size_t, double>{static_cast<size_t>(distinct), run};
    };
    const auto [untouchedValues, untouchedRun] = measure("");
    EXPECT_GT(untouchedValues, 100u);
    EXPECT_NEAR(untouchedRun, 1.0, 0.05);
    EXPECT_LE(measure("bitred=100").first, 4u);            // one bit: a few steps either side of nothing
    const size_t eightBits = measure("bitred=69.6").first; // 24 - 23 * 0.696: 8 bits
    EXPECT_LE(eightBits, 260u);
    EXPECT_GT(eightBits, 20u);
    // decim=50 plays at the square root of a thousandth of the rate: each value held about 32 frames.
    EXPECT_NEAR(measure("decim=50").second, std::sqrt(1000.0), 2.0);
    EXPECT_GT(measure("decim=100").second, 500.0);
    // Nothing cut: the bus as it is, but for the plug-in's rounding to 24 bits.
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440);
    const Stereo untouched = Through("<effect> bus=fx1 type=lofi", 440);
    for (size_t i = 0; i < straight.left.size(); ++i)
        ASSERT_NEAR(untouched.left[i], straight.left[i], 1e-6) << i;
}

TEST_F(SfzBusTypeTest, AGateSilencesWhatStaysUnderItsThreshold)
{
    WriteTones({440}, 0.5);
    const double full =
        Rms(Through("<effect> bus=fx1 type=gain", 440).left, kPlayerRate / 5, kPlayerRate * 2 / 5);
    // The tone is 9 dB under full scale at full volume; the level it comes out at against full, in dB.
    auto level = [&](const std::string& gate, double volume)
    {
        // Whole decibels, written without the locale's decimal mark.
        const Stereo played = Through("<effect> bus=fx1 type=gate " + gate, 440,
                                      "volume=" + std::to_string(static_cast<int>(volume)));
        return LevelDb(played.left, kPlayerRate / 5, kPlayerRate * 2 / 5, full);
    };
    const struct
    {
        const char* gate;
        double volume;
        double expected; // dB, or below -60 for silenced
    } cases[] = {
        {"gate_threshold=-20", 0, 0},
        {"gate_threshold=-20", -30, -100},
        {"gate_threshold=-50", -30, -30},
        {"", -30, -30}, // a gate open to all but near-silence
    };
    // Each side by its own level (the plug-in) or both by the louder (the player's own): one tone on both
    // sides opens and closes alike.
    for (const char* link : {"", "gate_stlink=off ", "gate_stlink=on "})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(link) + c.gate + " at volume " + std::to_string(c.volume));
            const double now = level(link + std::string(c.gate), c.volume);
            if (c.expected < -60)
                EXPECT_LT(now, -60);
            else
                EXPECT_NEAR(now, c.expected, 0.5);
        }
        // The release: a note fading away under the threshold goes on sounding while a slow gate closes.
        auto fading = [&](const std::string& release)
        {
            player.AllSoundOff();
            Load("<effect> directtomain=0\n<effect> bus=fx1 type=gate gate_threshold=-12 " +
                 std::string(link) + release + "\n<region> effect1=100 sample=t440.wav ampeg_release=1");
            player.NoteOn(60, 127);
            Render(player, kPlayerRate / 10);
            player.NoteOff(60);
            // The plug-in takes a tenth of a second or so to hear that the level fell.
            const Stereo after = Render(player, kPlayerRate * 3 / 10);
            return Rms(after.left, kPlayerRate / 5, after.left.size());
        };
        EXPECT_GT(fading("gate_release=1"), 3 * fading("gate_release=0.005"));
        const Stereo attack = Through(
            "<effect> bus=fx1 type=gate gate_threshold=-20 gate_attack=0.05 " + std::string(link), 440);
        const Stereo fast = Through(
            "<effect> bus=fx1 type=gate gate_threshold=-20 gate_attack=0.001 " + std::string(link), 440);
        // A slow attack opens over 50 ms: the first 10 ms come through softer than with a fast one.
        EXPECT_LT(Rms(attack.left, 0, kPlayerRate / 100), Rms(fast.left, 0, kPlayerRate / 100) * 0.5);
    }
}

TEST_F(SfzBusTypeTest, ALinkedGateOpensBothSidesByTheLouder)
{
    WriteTones({440, 40}, 0.5);
    const size_t from = kPlayerRate / 5;
    const size_t to = kPlayerRate * 2 / 5;
    // The tone loud on the left, 30 dB softer on the right: over a -20 dB threshold and under it.
    const std::string sides = "pan=-100\n<region> effect1=100 sample=t440.wav pan=100 volume=-30";
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440, sides);
    auto levels = [&](const std::string& gate, const std::string& region)
    {
        const Stereo played = Through("<effect> bus=fx1 type=gate gate_threshold=-20 " + gate, 440, region);
        return std::pair<double, double>{LevelDb(played.left, from, to, Rms(straight.left, from, to)),
                                         LevelDb(played.right, from, to, Rms(straight.right, from, to))};
    };
    const auto apart = levels("gate_stlink=off", sides);
    EXPECT_NEAR(apart.first, 0, 0.5);
    EXPECT_LT(apart.second, -60); // shut by its own soft level
    const auto linked = levels("gate_stlink=on", sides);
    EXPECT_NEAR(linked.first, 0, 0.1);
    EXPECT_NEAR(linked.second, 0, 0.1); // held open by the loud side
    // Both sides soft: both shut.
    const auto soft = levels("gate_stlink=on", "pan=-100 volume=-30\n<region> effect1=100 sample=t440.wav "
                                               "pan=100 volume=-30");
    EXPECT_LT(soft.first, -60);
    EXPECT_LT(soft.second, -60);
    // A low tone over the threshold stays open through its troughs: it comes out whole, unchopped.
    const Stereo low =
        Through("<effect> bus=fx1 type=gate gate_threshold=-20 gate_stlink=on gate_release=0.001", 40);
    const Stereo lowStraight = Through("<effect> bus=fx1 type=gain", 40);
    double worst = 0;
    for (size_t i = from; i < to; ++i)
        worst = std::max(worst, double(std::fabs(low.left[i] - lowStraight.left[i])));
    EXPECT_LT(worst, 1e-6);
}

TEST_F(SfzBusTypeTest, AutopanMovesEachSidesLevelWithItsWave)
{
    WriteTones({440}, 0.5);
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440);
    const struct
    {
        const char* apan;
        double depth;
        double lag; // of the right side's wave, in cycles
        std::function<double(double)> wave;
        double dry;
        double wet;
    } cases[] = {
        {"apan_freq=2 apan_depth=100", 1.0, 0.5, [](double p) { return std::sin(2 * std::numbers::pi * p); },
         0, 1},
        {"apan_freq=3 apan_depth=50 apan_phase=90 apan_waveform=0", 0.5, 0.25,
         [](double p) { return p < 0.25   ? 4 * p
                               : p < 0.75 ? 2 - 4 * p
                                          : 4 * p - 4; }, 0, 1},
        {"apan_freq=5 apan_waveform=3 apan_phase=0 apan_dry=50 apan_wet=50", 0.5, 0,
         [](double p) { return p < 0.5 ? 1.0 : -1.0; }, 0.5, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.apan);
        const Stereo played = Through(std::string("<effect> bus=fx1 type=apan ") + c.apan, 440);
        const double frequency = std::stod(std::string(c.apan).substr(10));
        double worst = 0;
        for (size_t i = 0; i < played.left.size(); ++i)
        {
            const double phase = std::fmod(frequency * static_cast<double>(i) / kPlayerRate, 1.0);
            const double behind = std::fmod(phase - c.lag + 1.0, 1.0);
            const double left = c.dry + c.wet * (1 - c.depth * 0.5 * (1 + c.wave(phase)));
            const double right = c.dry + c.wet * (1 - c.depth * 0.5 * (1 + c.wave(behind)));
            worst = std::max({worst, std::fabs(played.left[i] - left * straight.left[i]),
                              std::fabs(played.right[i] - right * straight.right[i])});
        }
        EXPECT_LT(worst, 1e-4);
    }
    // Opposite sides at full depth: a quarter of the way round the left is silent and the right full, and
    // the other way round at three quarters.
    const Stereo panned = Through("<effect> bus=fx1 type=apan apan_freq=2 apan_depth=100", 440);
    const size_t quarter = kPlayerRate / 8;
    const size_t window = kPlayerRate / 200;
    const double full = Rms(straight.left, quarter - window, quarter + window);
    EXPECT_LT(Rms(panned.left, quarter - window, quarter + window) / full, 0.01);
    EXPECT_GT(Rms(panned.right, quarter - window, quarter + window) / full, 0.99);
    EXPECT_GT(Rms(panned.left, 3 * quarter - window, 3 * quarter + window) / full, 0.99);
    EXPECT_LT(Rms(panned.right, 3 * quarter - window, 3 * quarter + window) / full, 0.01);
}

TEST_F(SfzBusTypeTest, AnUnlinkedCompressorMovesEachSideByItsOwnLevel)
{
    WriteTones({440}, 0.5);
    const size_t from = kPlayerRate / 5;
    const size_t to = kPlayerRate * 2 / 5;
    // The tone loud on the left, 20 dB softer on the right, 17 dB over the threshold and 3 dB under it.
    const std::string sides = "pan=-100\n<region> effect1=100 sample=t440.wav pan=100 volume=-20";
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440, sides);
    auto levels = [&](const std::string& link)
    {
        const Stereo played = Through("<effect> bus=fx1 type=comp comp_threshold=-20 comp_ratio=10 "
                                      "comp_attack=0.002 comp_release=0.05 " +
                                          link,
                                      440, sides);
        return std::pair<double, double>{LevelDb(played.left, from, to, Rms(straight.left, from, to)),
                                         LevelDb(played.right, from, to, Rms(straight.right, from, to))};
    };
    const auto linked = levels("");
    EXPECT_EQ(levels("comp_stlink=on"), linked);
    EXPECT_LT(linked.first, -10);
    EXPECT_NEAR(linked.second, linked.first, 0.5); // the soft side moved as far as the loud one
    const auto apart = levels("comp_stlink=off");
    EXPECT_LT(apart.first, -10);       // a little less than linked: the stereo plug-in hears both sides
    EXPECT_NEAR(apart.second, 0, 0.2); // under the threshold, left as it is
}

TEST_F(SfzBusTypeTest, AConvolverPlaysTheBusThroughItsImpulseResponse)
{
    WriteTones({440}, 0.5);
    const Stereo straight = Through("<effect> bus=fx1 type=gain", 440);
    constexpr size_t kLate = 128; // the convolver's quantum
    // Impulse responses of taps at frames, in halves of full scale (a 16-bit file's 16384): mono, or a
    // stereo file's left and right.
    auto impulse = [&](const std::string& name, int32_t rate, std::vector<std::pair<size_t, int16_t>> left,
                       std::vector<std::pair<size_t, int16_t>> right = {}, size_t frames = 24000)
    {
        const uint16_t channels = right.empty() ? 1 : 2;
        std::vector<int16_t> data(frames * channels, 0);
        for (const auto& tap : left)
            data[tap.first * channels] = tap.second;
        for (const auto& tap : right)
            data[tap.first * channels + 1] = tap.second;
        WriteWav(folder / name, data, rate, nullptr, channels);
    };
    impulse("echo.wav", kPlayerRate, {{0, 16384}, {4800, 8192}});
    impulse("sides.wav", kPlayerRate, {{0, 16384}}, {{2400, -16384}});
    const struct
    {
        const char* convolver;
        // What each side is, of the bus as it is: its taps, each a share at a delay in frames.
        std::vector<std::pair<double, size_t>> left;
        std::vector<std::pair<double, size_t>> right;
    } cases[] = {
        // The tone and its echo a tenth of a second later at half its level, both a quantum late.
        {"tdfir_impulse=echo.wav", {{0.5, 0}, {0.25, 4800}}, {{0.5, 0}, {0.25, 4800}}},
        {"tdfir_impulse=echo.wav tdfir_wet=50 tdfir_dry=100",
         {{1, 0}, {0.25, kLate}, {0.125, 4800 + kLate}},
         {{1, 0}, {0.25, kLate}, {0.125, 4800 + kLate}}},
        // A stereo response: each side through its own.
        {"tdfir_impulse=sides.wav", {{0.5, 0}}, {{-0.5, 2400}}},
        {"tdfir_impulse=sides.wav tdfir_wet=0 tdfir_dry=100", {{1, 0}}, {{1, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.convolver);
        const bool wetOnly = std::string(c.convolver).find("tdfir_dry") == std::string::npos;
        const Stereo played = Through(std::string("<effect> bus=fx1 type=tdfir ") + c.convolver, 440);
        double worst = 0;
        for (size_t i = 0; i < played.left.size(); ++i)
        {
            auto expected =
                [&](const std::vector<float>& side, const std::vector<std::pair<double, size_t>>& taps)
            {
                double sum = 0;
                for (const auto& [share, delay] : taps)
                {
                    const size_t late = delay + (wetOnly ? kLate : 0);
                    if (i >= late) sum += share * side[i - late];
                }
                return sum;
            };
            worst = std::max({worst, std::fabs(played.left[i] - expected(straight.left, c.left)),
                              std::fabs(played.right[i] - expected(straight.right, c.right))});
        }
        EXPECT_LT(worst, 1e-4);
    }

    // The echo of a short note comes after the note has ended: the bus rings on until the response has
    // played out.
    impulse("late.wav", kPlayerRate, {{12000, 16384}});
    player.AllSoundOff();
    const Stereo ended = Play("<effect> directtomain=0\n<effect> bus=fx1 type=tdfir tdfir_impulse=late.wav\n"
                              "<region> effect1=100 " +
                                  std::string(kTone),
                              kPlayerRate / 2);
    EXPECT_EQ(Onset(ended.left), Onset(straight.left) + 12000 + kLate);
    EXPECT_GT(Peak(ended.left, 12000 + kLate, 12000 + kLate + kToneFrames), 0.2f);

    // A response of more than 1024 such quanta is taken in longer ones, as long as needed for 1024 (256
    // frames for four seconds), and comes that much late.
    impulse("long.wav", kPlayerRate, {{0, 16384}}, {}, size_t(kPlayerRate) * 4);
    EXPECT_EQ(Onset(Through("<effect> bus=fx1 type=tdfir tdfir_impulse=long.wav", 440).left),
              Onset(straight.left) + 256);

    // A response at another rate plays as long in seconds at the same level: at 24 kHz, the tap of frame
    // 1200 comes 50 ms late.
    impulse("half.wav", kPlayerRate / 2, {{1200, 16384}}, {}, 12000);
    const Stereo converted = Through("<effect> bus=fx1 type=tdfir tdfir_impulse=half.wav", 440);
    const size_t from = kPlayerRate / 5;
    const size_t to = kPlayerRate * 2 / 5;
    EXPECT_NEAR(LevelDb(converted.left, from, to, Rms(straight.left, from, to)), 20 * std::log10(0.5), 0.2);
    const size_t heard = Onset(converted.left);
    EXPECT_NEAR(double(heard), double(Onset(straight.left) + 2400 + kLate), 40.0);
}

TEST_F(SfzEffectBusTest, WithoutThePlugInTheLoadSaysSoOnceAndPlaysDry)
{
    const Stereo dry = PlayDry(kPlayerRate / 2);
    const std::string sends = std::string("<region> effect1=100 effect2=50 effect3=100 effect4=100 ") + kTone;
    const struct
    {
        const char* label;
        std::function<void(const std::string& folder)> fill; // what the LADSPA path's one folder holds
        std::string instrument;
        std::vector<std::string> warnings; // each a part of one, in order
    } cases[] = {
        {"nothing",
         [](const std::string&) {},
         "<effect> bus=fx1 type=fverb\n<effect> bus=fx2 type=fverb\n",
         {":1: <effect> type=fverb: reverb plug-in not found: plays dry (gverb_1216.so is in none of the "
          "folders"}},
        {"a text file under the library's name",
         [](const std::string& folder) { WriteTextFile(folder + "/gverb_1216.so", "not a library\n"); },
         "<effect> bus=fx1 type=fverb\n<effect> bus=fx2 type=fverb\n",
         {"/gverb_1216.so: "}},
        {"another plug-in's library under its name",
         [](const std::string& folder)
         { std::filesystem::copy_file("/usr/lib/ladspa/amp_1181.so", folder + "/gverb_1216.so"); },
         "<effect> bus=fx1 type=fverb\n<effect> bus=fx2 type=fverb\n",
         {"gverb_1216.so: holds no plug-in labelled gverb"}},
        // The reverb is there, its delay line is not: the bus plays dry rather than without the predelay.
        {"the reverb without the predelay's line",
         [](const std::string& folder)
         { std::filesystem::copy_file("/usr/lib/ladspa/gverb_1216.so", folder + "/gverb_1216.so"); },
         "<effect> bus=fx1 type=fverb reverb_predelay=30\n",
         {":1: <effect> type=fverb: predelay plug-in not found: plays dry (delay_1898.so is in none"}},
        // Each type's plug-in named once, the rest of a bus dry with the one it lacks, gain and width too.
        {"every other type's",
         [](const std::string&) {},
         "<effect> bus=fx1 type=delay delay_timel=0.2\n<effect> bus=fx2 type=gain gain=-3\n"
         "<effect> bus=fx2 type=eq eq_gain=6\n<effect> bus=fx3 type=comp\n<effect> bus=fx3 type=limiter\n"
         "<effect> bus=fx4 type=delay\n<effect> bus=fx4 type=width width=0\n",
         {":1: <effect> type=delay: delay plug-in not found: plays dry (fad_delay_1192.so",
          ":3: <effect> type=eq: equaliser plug-in not found: plays dry (triple_para_1204.so",
          ":4: <effect> type=comp: compressor plug-in not found: plays dry (sc4_1882.so",
          ":5: <effect> type=limiter: limiter plug-in not found: plays dry (fast_lookahead_limiter_1913.so"}},
        // The new types' plug-ins, and the distortion's tone filter only where the tone asks for it; the
        // bus filter and the autopan are the player's own.
        {"the phaser, distortion, lofi and gate ones",
         [](const std::string&) {},
         "<effect> bus=fx1 type=phaser\n<effect> bus=fx2 type=disto\n<effect> bus=fx3 type=lofi\n"
         "<effect> bus=fx4 type=gate\n<effect> bus=fx4 type=filter filter_cutoff=500\n"
         "<effect> bus=fx4 type=apan\n<effect> bus=fx1 type=comp comp_stlink=off\n",
         {":1: <effect> type=phaser: phaser plug-in not found: plays dry (phasers_1217.so",
          ":2: <effect> type=disto: distortion plug-in not found: plays dry (foverdrive_1196.so",
          ":3: <effect> type=lofi: lofi plug-in not found: plays dry (decimator_1202.so",
          ":4: <effect> type=gate: gate plug-in not found: plays dry (gate_1410.so",
          ":7: <effect> type=comp: compressor plug-in not found: plays dry (sc4m_1916.so"}},
        {"the distortion without its tone filter",
         [](const std::string& folder) {
             std::filesystem::copy_file("/usr/lib/ladspa/foverdrive_1196.so", folder + "/foverdrive_1196.so");
         },
         "<effect> bus=fx2 type=disto disto_tone=50\n",
         {":1: <effect> type=disto: tone filter plug-in not found: plays dry (lowpass_iir_1891.so"}},
        // The convolver is ours, but its impulse response may be missing, unnamed or too long.
        {"the convolver without its impulse response",
         [&](const std::string&) {
             WriteWav(folder / "long.wav", std::vector<int16_t>(size_t(kPlayerRate) * 10 + 1, 0),
                      kPlayerRate);
         },
         "<effect> bus=fx1 type=tdfir tdfir_impulse=missing.wav\n<effect> bus=fx2 type=tdfir\n"
         "<effect> bus=fx3 type=tdfir tdfir_impulse=long.wav\n",
         {"missing.wav", ":2: <effect> type=tdfir: no tdfir_impulse: plays dry",
          "long.wav is longer than 10 seconds: plays dry"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScratchFolder plugins;
        ASSERT_TRUE(plugins.Ok());
        c.fill(plugins.Path());
        const LadspaPathScope path(plugins.Path());
        SfzPlayer fresh{kPlayerRate}; // a player keeps the plug-ins it found once
        WriteTextFile(folder / "inst.sfz", c.instrument + sends);
        ASSERT_TRUE(fresh.Load(folder / "inst.sfz")) << fresh.LastError();
        std::string said;
        for (const std::string& warning : fresh.Warnings())
            said += warning + "\n";
        ASSERT_EQ(fresh.Warnings().size(), c.warnings.size()) << said;
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_NE(fresh.Warnings()[i].find(c.warnings[i]), std::string::npos) << fresh.Warnings()[i];
        fresh.ControlChange(7, 127);
        fresh.NoteOn(60, 127);
        const Stereo played = Render(fresh, kPlayerRate / 2);
        EXPECT_EQ(played.left, dry.left);
        EXPECT_EQ(played.right, dry.right);
    }
}

} // namespace
