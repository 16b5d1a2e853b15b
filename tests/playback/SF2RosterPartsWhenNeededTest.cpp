// A roster that makes its further synthesisers when needed starts on one, with one copy of each font, and
// spreads its channels once they call for it: the sound stays that of the roster with every part at once.
#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace
{

constexpr int32_t kRate = 48000;
constexpr int32_t kParts = 3;
// The editor's players and the first track of a new song, as the program gives them programs at start.
constexpr std::initializer_list<int32_t> kStartChannels = {0, 57, 58, 59, 60, 61, 62, 63};

struct Roster
{
    explicit Roster(bool whenNeeded, int32_t parts = kParts)
        : roster(0.5f, false, false, nullptr, kRate, SF2Roster::kOutputGroups, parts, whenNeeded)
    {
    }
    void Load(const std::string& path = kGeneralMidiFont)
    {
        gm = roster.Load(path.c_str());
        ASSERT_GT(gm, 0);
    }
    void Programs(int32_t from, int32_t to)
    {
        for (int32_t c = from; c < to; ++c)
            roster.SetChannelProgram(gm, c == 9 ? 0 : (c * 7 + 3) % 100, c == 9 ? 128 : 0, c);
    }
    void Notes(int64_t frame, int32_t from, int32_t to)
    {
        for (int32_t c = from; c < to; ++c)
        {
            const auto channel = static_cast<uint8_t>(c);
            const auto note = static_cast<uint8_t>(c == 9 ? 38 : 40 + c % 40);
            roster.QueueEvent(frame + 37 * c, 0x90, channel, note, 100);
            roster.QueueEvent(frame + 37 * c + 6000, 0x80, channel, note, 0);
        }
    }

    SF2Roster roster;
    int32_t gm = 0;
};

double RmsRatio(const SynthOutput& got, const SynthOutput& want)
{
    double error = 0.0, power = 0.0;
    for (size_t i = 0; i < want.left.size(); ++i)
    {
        error += std::pow(static_cast<double>(got.left[i]) - want.left[i], 2.0);
        power += static_cast<double>(want.left[i]) * want.left[i];
    }
    return power > 0.0 ? std::sqrt(error / power) : 0.0;
}

// The program's start and a song of few tracks stay on one synthesiser, bit for bit its sound; a song of
// many tracks read in one go spreads before the render thread hands its channels out, and sounds as the
// roster that had its parts from the start (within the rounding of the parts' effects and the voices
// FluidSynth hands out).
TEST(SF2RosterPartsWhenNeeded, OneSynthesiserUntilTheChannelsCallForMore)
{
    Roster lazy(true), atOnce(false), one(false, 1);
    for (Roster* r : {&lazy, &atOnce, &one})
    {
        r->Load();
        for (const int32_t c : kStartChannels)
            r->Programs(c, c + 1);
        r->Programs(1, 4);
        r->Notes(64, 0, 4);
    }
    EXPECT_EQ(lazy.roster.Synthesisers(), 1);
    EXPECT_EQ(atOnce.roster.Synthesisers(), kParts);
    const SynthOutput few = RenderFrames(lazy.roster, 12000, 512);
    const SynthOutput fewOnOne = RenderFrames(one.roster, 12000, 512);
    ASSERT_GT(PeakOf(fewOnOne.left), 0.001f);
    EXPECT_EQ(few.left, fewOnOne.left);
    EXPECT_EQ(few.right, fewOnOne.right);
    EXPECT_EQ(lazy.roster.Synthesisers(), 1);
    RenderFrames(atOnce.roster, 12000, 512);

    // Sixteen tracks: the twelfth channel with a program makes the others.
    for (Roster* r : {&lazy, &atOnce})
    {
        r->Programs(4, 16);
        r->Notes(12000, 0, 16);
    }
    EXPECT_EQ(lazy.roster.Synthesisers(), kParts);
    const SynthOutput many = RenderFrames(lazy.roster, 24000, 512);
    const SynthOutput manyAtOnce = RenderFrames(atOnce.roster, 24000, 512);
    ASSERT_GT(PeakOf(manyAtOnce.left), 0.001f);
    EXPECT_LE(RmsRatio(many, manyAtOnce), 5e-3);
    for (int32_t c = 0; c < 16; ++c)
    {
        EXPECT_GT(lazy.roster.ChannelPeak(c, 0), 0.0f) << "channel " << c;
        EXPECT_EQ(lazy.roster.SynthProgram(c), atOnce.roster.SynthProgram(c)) << "channel " << c;
    }
}

// Channels that play without a program are only seen by the render thread: once the outputs it has left are
// few, the next change or reclaim makes the further parts, and the channels after them get outputs of their
// own (each channel's volume still applies to it alone).
TEST(SF2RosterPartsWhenNeeded, ChannelsPlayedWithoutProgramsCallForMoreAtTheNextReclaim)
{
    Roster lazy(true);
    lazy.Load();
    lazy.Programs(0, 1);
    lazy.Notes(0, 20, 32);
    RenderFrames(lazy.roster, 2048, 512);
    EXPECT_EQ(lazy.roster.Synthesisers(), 1);
    lazy.roster.Reclaim();
    EXPECT_EQ(lazy.roster.Synthesisers(), kParts);

    lazy.Programs(32, 44);
    lazy.Notes(4096, 32, 44);
    lazy.roster.SetChannelGain(33, 0.0f);
    RenderFrames(lazy.roster, 16000, 512);
    for (int32_t c = 32; c < 44; ++c)
    {
        if (c == 33)
            EXPECT_EQ(lazy.roster.ChannelPeak(c, 0), 0.0f);
        else
            EXPECT_GT(lazy.roster.ChannelPeak(c, 0), 0.0f) << "channel " << c;
    }
}

// A font whose file went after it was loaded, or was replaced by another file, is copied onto the parts made
// later from the file it was loaded from: the roster spreads as with any font, and every channel plays the
// loaded font's presets through outputs of its own. A roster made with one part makes no further part, only
// the one synthesiser more that channels beyond its outputs call for.
TEST(SF2RosterPartsWhenNeeded, AFontWhoseFileWentIsCopiedFromTheFileItWasLoadedFrom)
{
    for (const bool replaced : {false, true})
    {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        ScratchFolder folder;
        ASSERT_TRUE(folder.Ok());
        const std::string gone = folder / "Gone.sf2";
        std::filesystem::copy_file(kGeneralMidiFont, gone);
        Roster lazy(true);
        lazy.Load(gone);
        std::filesystem::remove(gone);
        if (replaced)
        {
            // As an editor or a package manager replaces a file: a new file renamed over the old name.
            const std::string other = folder / "Other.sf2";
            WriteTextFile(other, "not a SoundFont");
            std::filesystem::rename(other, gone);
        }
        lazy.Programs(0, 16);
        EXPECT_EQ(lazy.roster.Synthesisers(), kParts);
        lazy.Notes(0, 0, 16);
        lazy.roster.SetChannelGain(5, 0.0f);
        RenderFrames(lazy.roster, 12000, 512);
        for (int32_t c = 0; c < 16; ++c)
        {
            if (c == 5)
                EXPECT_EQ(lazy.roster.ChannelPeak(c, 0), 0.0f) << "its volume is its own";
            else
                EXPECT_GT(lazy.roster.ChannelPeak(c, 0), 0.0f) << "channel " << c;
        }
    }

    Roster single(true, 1);
    single.Load();
    single.Programs(0, 24);
    RenderFrames(single.roster, 2048, 512);
    single.roster.Reclaim();
    EXPECT_EQ(single.roster.Synthesisers(), 1);
    single.Programs(24, 40);
    EXPECT_EQ(single.roster.Synthesisers(), 2);
}

// Channels that play without a program use outputs up as well: once the render thread finds few left and no
// part is missing, the next reclaim makes the one synthesiser more, and the channels given programs after
// that have outputs of their own (a silenced one among them silences none of the others).
TEST(SF2RosterPartsWhenNeeded, ChannelsPlayedWithoutProgramsCallForTheOneSynthesiserMore)
{
    Roster single(false, 1);
    single.Load();
    single.Notes(0, 20, 50);
    RenderFrames(single.roster, 2048, 512);
    EXPECT_EQ(single.roster.Synthesisers(), 1);
    single.roster.Reclaim();
    EXPECT_EQ(single.roster.Synthesisers(), 2);

    single.Programs(0, 9);
    single.Notes(4096, 0, 9);
    single.roster.SetChannelGain(3, 0.0f);
    RenderFrames(single.roster, 16000, 512);
    for (int32_t c = 0; c < 9; ++c)
    {
        if (c == 3)
            EXPECT_EQ(single.roster.ChannelPeak(c, 0), 0.0f);
        else
            EXPECT_GT(single.roster.ChannelPeak(c, 0), 0.0f) << "channel " << c;
    }
}

// The process-wide roster a host's plug-in asks for has its parts from the start, before the editor's players
// take their channels, and a roster asked for without makes them when needed.
TEST(SF2RosterPartsWhenNeeded, TheProcessWideRosterMakesItsPartsAtOnceWhenAsked)
{
    for (const bool atOnce : {true, false})
    {
        SF2Roster* roster = SF2Roster::Get(0.5f, false, false, nullptr, kRate, 2, atOnce);
        ASSERT_NE(roster, nullptr);
        EXPECT_EQ(roster->Synthesisers(), atOnce ? 2 : 1) << "at once " << atOnce;
        SF2Roster::DestroyInstance();
    }
}

// The machine's parts follow its cores up to the most asked for; the environment's number, when set, is
// taken as it is within the roster's bounds (to measure a spread against one synthesiser).
TEST(SF2RosterPartsWhenNeeded, TheMachinesPartsFollowTheEnvironmentWhenItSetsThem)
{
    const char* before = getenv("VELQUOR_SYNTH_PARTS");
    const std::string saved = before != nullptr ? before : "";
    unsetenv("VELQUOR_SYNTH_PARTS");
    EXPECT_EQ(SF2Roster::MachineParts(1), 1);
    EXPECT_GE(SF2Roster::MachineParts(2), 1);
    EXPECT_LE(SF2Roster::MachineParts(2), 2);
    EXPECT_LE(SF2Roster::MachineParts(), SF2Roster::kMaxParts);
    struct Case
    {
        const char* value;
        int32_t most;
        int32_t parts;
    };
    for (const Case& c : {Case{"3", 2, 3}, Case{"1", 4, 1}, Case{"9", 2, SF2Roster::kMaxParts},
                          Case{"0", 4, 1}, Case{"two", 4, 1}})
    {
        setenv("VELQUOR_SYNTH_PARTS", c.value, 1);
        EXPECT_EQ(SF2Roster::MachineParts(c.most), c.parts) << c.value;
    }
    setenv("VELQUOR_SYNTH_PARTS", "", 1);
    EXPECT_EQ(SF2Roster::MachineParts(1), 1);
    if (before != nullptr)
        setenv("VELQUOR_SYNTH_PARTS", saved.c_str(), 1);
    else
        unsetenv("VELQUOR_SYNTH_PARTS");
}

} // namespace
