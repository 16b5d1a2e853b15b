// The effect buses: what regions send with effect1 … effect4 rings on through the bus's reverb, a LADSPA
// plug-in, while the voices' own output reaches the mix as it did without buses.
#include "tests/platform/sfz/SfzPlayerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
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
        {"a type played dry", "<effect> bus=fx1 type=apan\n<region> effect1=100 ", true},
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

TEST_F(SfzEffectBusTest, WithoutThePlugInTheLoadSaysSoOnceAndPlaysDry)
{
    const Stereo dry = PlayDry(kPlayerRate / 2);
    const struct
    {
        const char* label;
        std::function<void(const std::string& folder)> fill; // what the LADSPA path's one folder holds
        std::string reason;
    } cases[] = {
        {"nothing", [](const std::string&) {}, "gverb_1216.so is in none of the folders"},
        {"a text file under the library's name",
         [](const std::string& folder) { WriteTextFile(folder + "/gverb_1216.so", "not a library\n"); },
         "gverb_1216.so: "},
        {"another plug-in's library under its name",
         [](const std::string& folder)
         { std::filesystem::copy_file("/usr/lib/ladspa/amp_1181.so", folder + "/gverb_1216.so"); },
         "gverb_1216.so: holds no plug-in labelled gverb"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScratchFolder plugins;
        ASSERT_TRUE(plugins.Ok());
        c.fill(plugins.Path());
        const LadspaPathScope path(plugins.Path());
        SfzPlayer fresh{kPlayerRate}; // a player keeps the plug-in it found once
        WriteTextFile(folder / "inst.sfz",
                      std::string("<effect> bus=fx1 type=fverb\n<effect> bus=fx2 type=fverb\n"
                                  "<region> effect1=100 effect2=50 ") +
                          kTone);
        ASSERT_TRUE(fresh.Load(folder / "inst.sfz")) << fresh.LastError();
        ASSERT_EQ(fresh.Warnings().size(), 1u) << fresh.Warnings().back();
        const std::string& warning = fresh.Warnings().front();
        EXPECT_NE(warning.find(":1: <effect> type=fverb: reverb plug-in not found: plays dry ("),
                  std::string::npos)
            << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        fresh.ControlChange(7, 127);
        fresh.NoteOn(60, 127);
        const Stereo played = Render(fresh, kPlayerRate / 2);
        EXPECT_EQ(played.left, dry.left);
        EXPECT_EQ(played.right, dry.right);
    }
}

} // namespace
