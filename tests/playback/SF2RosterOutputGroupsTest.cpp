// The roster hands FluidSynth's few outputs to the channels as they first play. Whatever channels a song
// uses, the sound must be that of a synthesiser with one output per channel, bit for bit.
#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sf2_roster_output_groups_test
{

constexpr int32_t kRate = 48000;
constexpr int32_t kFewGroups = SF2Roster::kOutputGroups;
constexpr int32_t kOwnOutputEach = SF2Roster::kChannels;

// An SFZ instrument that plays a constant level while a note is held.
class LevelInstrument : public SfzInstrument
{
public:
    void NoteOn(int32_t, int32_t velocity) override
    {
        ++fHeld;
        fLevel = static_cast<float>(velocity) / 512.0f;
    }
    void NoteOff(int32_t) override { fHeld = std::max(0, fHeld - 1); }
    void ControlChange(int32_t, int32_t) override {}
    void PitchBend(int32_t) override {}
    void SetGain(float) override {}
    void AllNotesOff() override { fHeld = 0; }
    void AllSoundOff() override { fHeld = 0; }
    void Render(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
            left[i] = right[i] = fHeld > 0 ? fLevel : 0.0f;
    }

private:
    int32_t fHeld = 0;
    float fLevel = 0.0f;
};

class LevelLoader : public SfzInstrumentLoader
{
public:
    Result Load(const std::string&, int32_t, float, const std::function<void(float)>&) override
    {
        return {std::make_unique<LevelInstrument>(), {}};
    }
};

// One roster and the fonts a case loaded into it.
struct Synth
{
    explicit Synth(int32_t groups, bool effects, int32_t parts = 1, bool partsWhenNeeded = false)
        : roster(0.5f, effects, effects, nullptr, kRate, groups, parts, partsWhenNeeded)
    {
        roster.SetSfzLoader(&loader);
    }
    ~Synth() { roster.SetSfzLoader(nullptr); }

    void Note(int64_t frame, int32_t channel, int32_t note, int32_t velocity = 100, int64_t length = 9000)
    {
        const auto c = static_cast<uint8_t>(channel);
        EXPECT_TRUE(
            roster.QueueEvent(frame, 0x90, c, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)));
        EXPECT_TRUE(roster.QueueEvent(frame + length, 0x80, c, static_cast<uint8_t>(note), 0));
    }
    void Event(int64_t frame, uint8_t status, int32_t channel, uint8_t data1, uint8_t data2)
    {
        EXPECT_TRUE(roster.QueueEvent(frame, status, static_cast<uint8_t>(channel), data1, data2));
    }

    LevelLoader loader;
    SF2Roster roster;
    int32_t gm = 0;    // the General MIDI font
    int32_t other = 0; // the same file under another name: a second font
    int32_t sfz = 0;
    std::string otherPath;
};

// What a case does at a frame (before the block that starts there).
struct Change
{
    int64_t frame;
    std::function<void(Synth&)> apply;
};

struct Case
{
    const char* name;
    int64_t frames;
    std::vector<Change> changes;
    // Channels played without ever being given a program: silent, whatever FluidSynth channel they got.
    std::vector<int32_t> silent = {};
    // A note of one channel takes over a voice another channel's note let go of (see SF2RosterParts).
    bool reusesAnotherChannelsVoice = false;
};

SynthOutput Render(Synth& synth, const Case& c, int32_t block)
{
    SynthOutput audio;
    audio.left.resize(static_cast<size_t>(c.frames));
    audio.right.resize(static_cast<size_t>(c.frames));
    size_t next = 0;
    for (int64_t done = 0; done < c.frames;)
    {
        while (next < c.changes.size() && c.changes[next].frame <= done)
            c.changes[next++].apply(synth);
        const int64_t until = next < c.changes.size() ? std::min(c.frames, c.changes[next].frame) : c.frames;
        const auto count = static_cast<int32_t>(std::min<int64_t>(block, until - done));
        synth.roster.RenderBlock(audio.left.data() + done, audio.right.data() + done, count);
        done += count;
    }
    return audio;
}

void LoadFonts(Synth& s)
{
    s.gm = s.roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(s.gm, 0);
}

// General MIDI programs for the channels' tracks (the drums on 9).
void Programs(Synth& s, std::initializer_list<int32_t> channels)
{
    for (const int32_t c : channels)
    {
        if (c == 9)
            s.roster.SetChannelProgram(s.gm, 0, 128, 9);
        else
            s.roster.SetChannelProgram(s.gm, (c * 7 + 3) % 100, 0, c);
    }
}

std::vector<Case> Cases(const std::string& otherPath)
{
    std::vector<Case> cases;
    cases.push_back({"tracks on 0-15 with the players on 57-63",
                     48000,
                     {{0, [](Synth& s)
                       {
                           LoadFonts(s);
                           for (int32_t c = 0; c < 16; ++c)
                               Programs(s, {c});
                           for (int32_t c = 57; c < 64; ++c)
                               Programs(s, {c});
                           for (int32_t c = 0; c < 16; ++c)
                               s.Note(100 + c * 997, c, c == 9 ? 36 + c : 48 + c, 90);
                           for (int32_t c = 57; c < 64; ++c)
                               s.Note(200 + (c - 57) * 3001, c, 60 + c - 57, 110, 4000);
                           s.Event(12000, 0xB0, 3, 7, 50);
                           s.Event(13000, 0xE0, 5, 0, 90);
                           s.Event(20000, 0xB0, 9, 120, 0);
                       }}}});
    cases.push_back({"channels one output count apart both sounding, the drums among them",
                     36000,
                     {{0, [](Synth& s)
                       {
                           LoadFonts(s);
                           Programs(s, {3, 3 + kFewGroups, 9, 9 + kFewGroups});
                           s.Note(64, 3, 60);
                           s.Note(64, 3 + kFewGroups, 64);
                           s.Note(1000, 9, 38, 127);
                           s.Note(1001, 9 + kFewGroups, 67);
                           s.Note(7000, 3, 67);
                       }}}});
    cases.push_back({"controllers and a pitch bend before the first note",
                     30000,
                     {{0,
                       [](Synth& s)
                       {
                           LoadFonts(s);
                           Programs(s, {1, 20});
                           s.roster.SetChannelPitchBendRange(52, 12);
                           s.Event(10, 0xB0, 20, 7, 40);
                           s.Event(10, 0xB0, 20, 10, 10);
                           s.Event(20, 0xE0, 52, 0, 100);
                           s.Event(30, 0xB0, 52, 64, 127);
                           s.Note(500, 1, 55);
                           s.Note(3000, 20, 62);
                           s.Note(3000, 52, 50, 100, 4000);
                       }},
                      {9600, [](Synth& s) { Programs(s, {52}); }}}});
    cases.push_back({"an SFZ slot that becomes an SF2 program while others play",
                     36000,
                     {{0,
                       [](Synth& s)
                       {
                           LoadFonts(s);
                           s.sfz = s.roster.Load("/level.sfz");
                           ASSERT_GT(s.sfz, 0);
                           Programs(s, {0, 9});
                           s.roster.SetChannelProgram(s.sfz, 0, 0, 40);
                           s.Note(0, 0, 60, 100, 30000);
                           s.Note(64, 40, 60, 80, 6000);
                           s.Note(2000, 9, 42, 100);
                           s.Note(13000, 40, 67, 100);
                       }},
                      {12000, [](Synth& s) { s.roster.SetChannelProgram(s.gm, 11, 0, 40); }}}});
    // A note here takes over a voice another channel's note let go of.
    cases.back().reusesAnotherChannelsVoice = true;
    cases.push_back({"a font added and one removed while channels sound",
                     48000,
                     {{0,
                       [](Synth& s)
                       {
                           LoadFonts(s);
                           Programs(s, {0, 1, 9});
                           s.Note(0, 0, 60, 100, 40000);
                           s.Note(0, 1, 64, 100, 40000);
                           s.Note(100, 9, 36, 100, 40000);
                           s.Note(20000, 35, 60, 100);
                           s.Note(30000, 45, 62, 100);
                       }},
                      {9000,
                       [otherPath](Synth& s)
                       {
                           s.other = s.roster.Load(otherPath.c_str());
                           ASSERT_GT(s.other, 0);
                           s.roster.SetChannelProgram(s.other, 19, 0, 1);
                           s.Note(9100, 1, 67, 100, 20000);
                       }},
                      {18000, [](Synth& s) { s.roster.Unload(s.gm); }},
                      {25000, [](Synth& s) { s.roster.SetChannelProgram(s.other, 5, 0, 45); }}}});
    // A note here takes over a voice another channel's note let go of.
    cases.back().reusesAnotherChannelsVoice = true;
    cases.push_back({"resets of untouched channels, then notes on them",
                     30000,
                     {{0,
                       [](Synth& s)
                       {
                           for (const int32_t c : {30, 40, 50, 9})
                               s.roster.ResetChannel(c);
                           LoadFonts(s);
                           Programs(s, {2});
                           s.Note(0, 2, 60);
                           s.Note(6000, 40, 60);
                           s.Note(6000, 50, 64);
                       }},
                      {3000,
                       [](Synth& s)
                       {
                           for (const int32_t c : {30, 40, 50, 60})
                               s.roster.ResetChannel(c);
                           Programs(s, {30});
                           s.Note(9000, 30, 67);
                       }}},
                     {40, 50}});
    return cases;
}

void ExpectSameBits(const SynthOutput& got, const SynthOutput& want)
{
    ASSERT_EQ(got.left.size(), want.left.size());
    EXPECT_TRUE(std::memcmp(got.left.data(), want.left.data(), want.left.size() * sizeof(float)) == 0);
    EXPECT_TRUE(std::memcmp(got.right.data(), want.right.data(), want.right.size() * sizeof(float)) == 0);
}

float Loudest(const SynthOutput& audio)
{
    float loudest = 0.0f;
    for (const float sample : audio.left)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

TEST(SF2RosterOutputGroups, EveryChannelSoundsAsWithAnOutputOfItsOwn)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string otherPath = folder / "Other.sf2";
    std::filesystem::create_symlink(kGeneralMidiFont, otherPath);
    for (const Case& c : Cases(otherPath))
        for (const bool effects : {false, true})
            for (const int32_t block : {64, 480, 512, 2048})
            {
                SCOPED_TRACE(std::string(c.name) + (effects ? ", wet" : ", dry") + ", block " +
                             std::to_string(block));
                Synth few(kFewGroups, effects);
                Synth own(kOwnOutputEach, effects);
                const SynthOutput got = Render(few, c, block);
                const SynthOutput want = Render(own, c, block);
                ASSERT_GT(Loudest(want), 0.001f);
                ExpectSameBits(got, want);
                for (const int32_t channel : c.silent)
                    EXPECT_EQ(few.roster.ChannelPeak(channel, 0), 0.0f) << "channel " << channel;
                for (int32_t channel = 0; channel < SF2Roster::kChannels; ++channel)
                {
                    EXPECT_EQ(few.roster.SynthProgram(channel), own.roster.SynthProgram(channel))
                        << "channel " << channel;
                    EXPECT_EQ(few.roster.ChannelPeak(channel, 0), own.roster.ChannelPeak(channel, 0))
                        << "channel " << channel;
                }
            }
}

// Offline (a render to a file, a host's export) the synthesiser renders runs of up to 80 steps where live
// play renders at most 16; the runs still end at the step each queued event is due in, so every sample is
// the same, on one synthesiser and spread over several, with blocks shorter and longer than the longest run.
TEST(SF2RosterOutputGroups, AnOfflineRenderSoundsAsLivePlayBitForBit)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string otherPath = folder / "Other.sf2";
    std::filesystem::create_symlink(kGeneralMidiFont, otherPath);
    for (const Case& c : Cases(otherPath))
        for (const bool effects : {false, true})
            for (const int32_t parts : {1, 3})
                for (const int32_t block : {4800, 8192})
                {
                    SCOPED_TRACE(std::string(c.name) + (effects ? ", wet" : ", dry") + ", parts " +
                                 std::to_string(parts) + ", block " + std::to_string(block));
                    Synth offline(kFewGroups, effects, parts);
                    Synth live(kFewGroups, effects, parts);
                    offline.roster.SetRenderingOffline(true);
                    const SynthOutput got = Render(offline, c, block);
                    const SynthOutput want = Render(live, c, block);
                    ASSERT_GT(Loudest(want), 0.001f);
                    ExpectSameBits(got, want);
                }
}

// How far two renders are apart: the largest difference, the loudest sample of the second, and the
// difference's RMS against the second's.
struct Distance
{
    float largest = 0.0f;
    float loudest = 0.0f;
    double rmsRatio = 0.0;
};

Distance Apart(const SynthOutput& got, const SynthOutput& want)
{
    Distance distance;
    double error = 0.0, power = 0.0;
    for (size_t i = 0; i < want.left.size(); ++i)
        for (const auto& [g, w] :
             {std::pair{got.left[i], want.left[i]}, std::pair{got.right[i], want.right[i]}})
        {
            distance.largest = std::max(distance.largest, std::fabs(g - w));
            distance.loudest = std::max(distance.loudest, std::fabs(w));
            error += static_cast<double>(g - w) * (g - w);
            power += static_cast<double>(w) * w;
        }
    distance.rmsRatio = power > 0.0 ? std::sqrt(error / power) : 0.0;
    return distance;
}

// Spread over several synthesisers rendering side by side, every case sounds as on one: each channel's
// voices are all in one synthesiser and the effects of the parts add up to those of one (they are linear),
// so only the order of the sums may differ, within float rounding. One thing FluidSynth does not start
// afresh: a note that takes over a voice another note let go of begins from that voice's last filter and
// volume state for its first samples, and which voice a note takes depends on the notes its synthesiser
// plays. Where a channel's note takes over a voice of another channel's, its onset differs a little.
TEST(SF2RosterParts, EveryCaseSoundsAsOnOneSynthesiser)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string otherPath = folder / "Other.sf2";
    std::filesystem::create_symlink(kGeneralMidiFont, otherPath);
    for (const Case& c : Cases(otherPath))
        for (const bool effects : {false, true})
            for (const int32_t block : {64, 512})
                for (const int32_t parts : {2, 3})
                {
                    SCOPED_TRACE(std::string(c.name) + (effects ? ", wet" : ", dry") + ", block " +
                                 std::to_string(block) + ", parts " + std::to_string(parts));
                    Synth spread(kFewGroups, effects, parts);
                    Synth one(kFewGroups, effects);
                    const SynthOutput got = Render(spread, c, block);
                    const SynthOutput want = Render(one, c, block);
                    const Distance apart = Apart(got, want);
                    ASSERT_GT(apart.loudest, 0.001f);
                    if (c.reusesAnotherChannelsVoice)
                        EXPECT_LE(apart.rmsRatio, 5e-3) << "largest difference " << apart.largest;
                    else
                        EXPECT_LE(apart.largest, 1e-6f * apart.loudest)
                            << "largest difference " << apart.largest;
                    for (const int32_t channel : c.silent)
                        EXPECT_EQ(spread.roster.ChannelPeak(channel, 0), 0.0f) << "channel " << channel;
                    for (int32_t channel = 0; channel < SF2Roster::kChannels; ++channel)
                    {
                        EXPECT_EQ(spread.roster.SynthProgram(channel), one.roster.SynthProgram(channel))
                            << "channel " << channel;
                        EXPECT_NEAR(spread.roster.ChannelPeak(channel, 0), one.roster.ChannelPeak(channel, 0),
                                    1e-6f * apart.loudest)
                            << "channel " << channel;
                    }
                }
}

// With reverb and chorus, the further parts' sends share one reverb and chorus (the send bus module feeding
// a synthesiser's effects through FluidSynth's LADSPA host) beside the first part's own, where each part ran
// its own before: the same sound within float rounding. Without the module (VQ_SEND_BUS_MODULE naming none)
// each part keeps its own, as a roster of one part always does.
TEST(SF2RosterSharedEffects, TheFurtherPartsSharedEffectsSoundAsEachPartsOwn)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    EXPECT_FALSE(Synth(kFewGroups, true, 1).roster.SharesEffects());
    EXPECT_FALSE(Synth(kFewGroups, false, 3).roster.SharesEffects());
    const std::string otherPath = folder / "Other.sf2";
    std::filesystem::create_symlink(kGeneralMidiFont, otherPath);
    for (const Case& c : Cases(otherPath))
        for (const int32_t parts : {2, 3})
            for (const int32_t block : {64, 512})
            {
                SCOPED_TRACE(std::string(c.name) + ", parts " + std::to_string(parts) + ", block " +
                             std::to_string(block));
                Synth shared(kFewGroups, true, parts);
                ASSERT_TRUE(shared.roster.SharesEffects());
                const SynthOutput got = Render(shared, c, block);
                const ScopedEnv noModule("VQ_SEND_BUS_MODULE", folder / "missing.so");
                Synth own(kFewGroups, true, parts);
                ASSERT_FALSE(own.roster.SharesEffects());
                const SynthOutput want = Render(own, c, block);
                const Distance apart = Apart(got, want);
                ASSERT_GT(apart.loudest, 0.001f);
                EXPECT_LE(apart.largest, 1e-6f * apart.loudest) << "largest difference " << apart.largest;
            }
}

// Gives the allocator back blocks of many sizes that held large values, as a program's memory holds whatever
// its last users left there: a new block of such a size may come from one of them.
void LeaveLoudValuesInFreedMemory()
{
    std::vector<std::unique_ptr<float[]>> blocks;
    for (size_t floats = 64; floats <= 64 * 1024; floats += floats / 4)
    {
        blocks.push_back(std::make_unique_for_overwrite<float[]>(floats));
        std::fill_n(blocks.back().get(), floats, 1e20f);
    }
}

// A roster that makes its further parts only once its channels need them (the program's) makes the shared
// effects with the first of them: until then it holds neither (a song on one synthesiser costs nothing more),
// and from then on it sounds as the same roster whose parts each run their own.
TEST(SF2RosterSharedEffects, MadeWithTheFirstFurtherPartWhenPartsComeAsNeeded)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string otherPath = folder / "Other.sf2";
    std::filesystem::create_symlink(kGeneralMidiFont, otherPath);
    const std::vector<Case> cases = Cases(otherPath);
    const Case& c = cases.front(); // 23 channels: more than the first part's outputs
    Synth shared(kFewGroups, true, 3, true);
    EXPECT_FALSE(shared.roster.SharesEffects());
    const SynthOutput got = Render(shared, c, 512);
    EXPECT_GT(shared.roster.Synthesisers(), 1);
    EXPECT_TRUE(shared.roster.SharesEffects());
    const ScopedEnv noModule("VQ_SEND_BUS_MODULE", folder / "missing.so");
    Synth own(kFewGroups, true, 3, true);
    const SynthOutput want = Render(own, c, 512);
    EXPECT_EQ(own.roster.Synthesisers(), shared.roster.Synthesisers());
    EXPECT_FALSE(own.roster.SharesEffects());
    const Distance apart = Apart(got, want);
    ASSERT_GT(apart.loudest, 0.001f);
    EXPECT_LE(apart.largest, 1e-6f * apart.loudest) << "largest difference " << apart.largest;
}

// FluidSynth leaves part of a new synthesiser's reverb as its memory was, which valgrind finds read: a roster
// made after another had played loud notes (its memory given back) could start with a stray tail, or with
// values far out of range that the reverb's feedback keeps. Every new roster starts silent, and the same.
TEST(SF2RosterSharedEffects, ANewRosterStartsWithSilentEffectsAfterLoudOnesWent)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    constexpr int32_t kSilence = 4096;
    for (const bool shared : {true, false})
    {
        SCOPED_TRACE(shared ? "shared effects" : "each part its own");
        std::optional<ScopedEnv> noModule;
        if (!shared) noModule.emplace("VQ_SEND_BUS_MODULE", folder / "missing.so");
        std::vector<float> first;
        for (int32_t round = 0; round < 8; ++round)
        {
            {
                Synth loud(kFewGroups, true, 2);
                LoadFonts(loud);
                Programs(loud, {0, 1, 2, 3});
                for (int32_t c = 0; c < 4; ++c)
                {
                    loud.Event(0, 0xB0, c, 91, 127);
                    loud.Event(0, 0xB0, c, 93, 127);
                    loud.Note(0, c, 48 + 7 * c, 127, 20000);
                }
                std::vector<float> left(24000), right(24000);
                loud.roster.RenderBlock(left.data(), right.data(), 24000);
            }
            LeaveLoudValuesInFreedMemory();
            Synth quiet(kFewGroups, true, 2);
            std::vector<float> left(kSilence), right(kSilence);
            quiet.roster.RenderBlock(left.data(), right.data(), kSilence);
            left.insert(left.end(), right.begin(), right.end());
            ASSERT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::fabs(v) < 1e-6f; }))
                << "round " << round;
            if (first.empty())
                first = left;
            else
                ASSERT_EQ(std::memcmp(first.data(), left.data(), left.size() * sizeof(float)), 0)
                    << "round " << round;
        }
    }
}

// Every part holds its own copy of each font: a font that fails loads on none, one unloaded while it plays
// goes from every part, and the roster ends with nothing of either left (the checking builds find leaks).
TEST(SF2RosterParts, FontsLoadAndGoOnEveryPart)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string broken = folder / "broken.sf2";
    std::FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("RIFF\x04\0\0\0sfbk", file);
    std::fclose(file);

    Synth spread(kFewGroups, false, 3);
    EXPECT_EQ(spread.roster.Load(broken.c_str()), -1);
    EXPECT_TRUE(spread.roster.HasFailed(broken));
    LoadFonts(spread);
    Programs(spread, {0, 1, 2, 9});
    for (const int32_t c : {0, 1, 2, 9})
        spread.Note(64, c, c == 9 ? 38 : 60 + c, 100, 20000);
    EXPECT_GT(Loudest(RenderFrames(spread.roster, 9600, 512)), 0.001f);
    for (const int32_t c : {0, 1, 2})
        EXPECT_GE(spread.roster.SynthProgram(c), 0) << "channel " << c;
    // Unloaded while its notes sound: every part lets go of it, and the channels fall silent.
    spread.roster.Unload(spread.gm);
    RenderFrames(spread.roster, 512, 512);
    spread.roster.Reclaim();
    EXPECT_EQ(spread.roster.References(spread.gm), 0);
    for (const int32_t c : {0, 1, 2})
        EXPECT_EQ(spread.roster.SynthProgram(c), -1) << "channel " << c;
    EXPECT_EQ(Loudest(RenderFrames(spread.roster, 9600, 512)), 0.0f);
}

// Tracks on more channels than there are outputs: one more synthesiser gives the channels beyond outputs of
// their own before they first play, so each channel's volume applies to it alone and its meter shows it
// alone, and the whole sounds as with an output for every channel. The channels silenced by their volume
// include ones an output count above or below a sounding one, which shared its output before.
TEST(SF2RosterOutputGroups, ChannelsBeyondTheOutputsGetOutputsOfTheirOwn)
{
    constexpr int32_t kPlaying = kFewGroups + 9;
    auto silenced = [](int32_t c) { return c % 3 == 0 && c != 9; };
    auto play = [&](Synth& s)
    {
        LoadFonts(s);
        for (int32_t c = 0; c < kPlaying; ++c)
            Programs(s, {c});
        for (int32_t c = 0; c < kPlaying; ++c)
        {
            s.Note(64 * c, c, c == 9 ? 38 : 40 + c, 100, 12000);
            s.roster.SetChannelGain(c, silenced(c) ? 0.0f : 0.25f + 0.5f * static_cast<float>(c % 2));
        }
        return RenderFrames(s.roster, 24000, 512);
    };
    Synth few(kFewGroups, false);
    Synth own(kOwnOutputEach, false);
    const SynthOutput got = play(few);
    const SynthOutput want = play(own);
    ASSERT_GT(Loudest(want), 0.001f);
    EXPECT_EQ(few.roster.Synthesisers(), 2);
    EXPECT_EQ(own.roster.Synthesisers(), 1);
    // Equal values (a sum of silenced channels may end as -0.0 on one side and +0.0 on the other).
    size_t differing = 0;
    for (size_t i = 0; i < want.left.size(); ++i)
        differing += got.left[i] != want.left[i] || got.right[i] != want.right[i];
    EXPECT_EQ(differing, 0u);
    for (int32_t c = 0; c < kPlaying; ++c)
    {
        const float peak = few.roster.ChannelPeak(c, 0);
        EXPECT_EQ(peak, own.roster.ChannelPeak(c, 0)) << "channel " << c;
        if (silenced(c))
            EXPECT_EQ(peak, 0.0f) << "channel " << c;
        else
            EXPECT_GT(peak, 0.001f) << "channel " << c;
    }
}

// A reset is not passed on to a channel that was never given a FluidSynth channel: FluidSynth's own reset of
// an untouched channel (all notes off, controllers off, all sound off) must leave it as it was, so that it
// plays later exactly as a channel never reset.
TEST(SF2RosterOutputGroups, FluidSynthsResetOfAnUntouchedChannelChangesNothing)
{
    auto render = [](bool reset)
    {
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_synth_t* synth = new_fluid_synth(settings);
        std::vector<int32_t> state;
        if (reset)
            for (const int32_t channel : {5, 9})
                for (const int32_t controller : {123, 121, 120})
                    fluid_synth_cc(synth, channel, controller, 0);
        for (const int32_t channel : {5, 9})
        {
            for (int32_t cc = 0; cc < 128; ++cc)
            {
                int value = -1;
                fluid_synth_get_cc(synth, channel, cc, &value);
                state.push_back(value);
            }
            int bend = -1, sensitivity = -1, font = -1, bank = -1, program = -1;
            fluid_synth_get_pitch_bend(synth, channel, &bend);
            fluid_synth_get_pitch_wheel_sens(synth, channel, &sensitivity);
            fluid_synth_get_program(synth, channel, &font, &bank, &program);
            state.insert(state.end(), {bend, sensitivity, font, bank, program});
        }
        EXPECT_NE(fluid_synth_sfload(synth, kGeneralMidiFont.c_str(), 1), FLUID_FAILED);
        fluid_synth_noteon(synth, 5, 60, 100);
        fluid_synth_noteon(synth, 9, 38, 100);
        std::vector<float> left(24000), right(24000);
        fluid_synth_write_float(synth, 24000, left.data(), 0, 1, right.data(), 0, 1);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return std::make_pair(state, left);
    };
    const auto [resetState, resetSound] = render(true);
    const auto [freshState, freshSound] = render(false);
    EXPECT_EQ(resetState, freshState);
    ASSERT_EQ(resetSound.size(), freshSound.size());
    EXPECT_TRUE(std::memcmp(resetSound.data(), freshSound.data(), freshSound.size() * sizeof(float)) == 0);
}

} // namespace sf2_roster_output_groups_test
