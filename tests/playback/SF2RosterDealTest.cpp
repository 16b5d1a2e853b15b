// A roster on several synthesisers deals its channels out by what their presets cost, so that a song whose
// dear instruments (long-ringing bells, strings, pads) sit on neighbouring channels does not leave one
// synthesiser with all of them, which every block would then wait for.
#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr int32_t kDealRate = 48000;

// The file-render benchmark's sixteen tracks: programs 7 apart, the drums on channel 9. Dealt by channel
// number, two of its four ringing channels (2, 7, 13 and 14) shared a synthesiser.
TEST(SF2RosterDeal, TheDearestChannelsGoToSynthesisersOfTheirOwn)
{
    constexpr int32_t kParts = 4;
    SF2Roster roster(0.5f, false, false, nullptr, kDealRate, SF2Roster::kOutputGroups, kParts);
    const int32_t gm = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(gm, 0);
    for (int32_t c = 0; c < 16; ++c)
        roster.SetChannelProgram(gm, c == 9 ? 0 : 7 * c, c == 9 ? 128 : 0, c);
    RenderFrames(roster, 1024, 256);
    std::set<int32_t> dear;
    for (const int32_t c : {2, 7, 13, 14})
        dear.insert(roster.ChannelSynthesiser(c));
    EXPECT_EQ(dear.size(), 4u);
    EXPECT_EQ(roster.ChannelSynthesiser(9), 0);
    // Every channel has its synthesiser, and each synthesiser takes some of the cheap ones as well.
    std::array<int32_t, kParts> channels{};
    for (int32_t c = 0; c < 16; ++c)
    {
        const int32_t part = roster.ChannelSynthesiser(c);
        ASSERT_GE(part, 0);
        ASSERT_LT(part, kParts);
        ++channels[static_cast<size_t>(part)];
    }
    for (const int32_t n : channels)
        EXPECT_GE(n, 3);
    EXPECT_EQ(roster.ChannelSynthesiser(20), -1);
}

// A channel the program gave a cheap preset at start holds its synthesiser when a song gives it a ringing
// one: the channels dealt with the song count that synthesiser as the dear one it now is.
TEST(SF2RosterDeal, AChannelGivenADearPresetLaterCountsAsDear)
{
    constexpr int32_t kParts = 4;
    SF2Roster roster(0.5f, false, false, nullptr, kDealRate, SF2Roster::kOutputGroups, kParts);
    const int32_t gm = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(gm, 0);
    roster.SetChannelProgram(gm, 7, 0, 0);
    RenderFrames(roster, 256, 256);
    const int32_t first = roster.ChannelSynthesiser(0);
    ASSERT_GE(first, 0);
    // The song: ringing presets on channels 0, 1, 2 and 3 (strings, bells, a pad, an effect), short ones
    // after.
    const int32_t programs[] = {49, 14, 91, 98, 7, 35, 70, 7, 35, 0, 70, 7};
    for (int32_t c = 0; c < 12; ++c)
        roster.SetChannelProgram(gm, programs[c], c == 9 ? 128 : 0, c);
    RenderFrames(roster, 256, 256);
    EXPECT_EQ(roster.ChannelSynthesiser(0), first);
    std::set<int32_t> dear;
    for (const int32_t c : {0, 1, 2, 3})
        dear.insert(roster.ChannelSynthesiser(c));
    EXPECT_EQ(dear.size(), 4u);
}

// The program's own players take channels at its start, on one synthesiser, and stay silent while a song
// plays: when the song's tracks call for the further synthesisers, the players' presets weigh nothing on the
// first, so the song's dear channels still get one synthesiser each.
TEST(SF2RosterDeal, ChannelsThatNeverPlayedWeighNothing)
{
    constexpr int32_t kParts = 4;
    SF2Roster roster(0.5f, false, false, nullptr, kDealRate, SF2Roster::kOutputGroups, kParts, true);
    const int32_t gm = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(gm, 0);
    for (int32_t c = 57; c < 64; ++c)
        roster.SetChannelProgram(gm, c % 2 == 0 ? 49 : 14, 0, c);
    RenderFrames(roster, 256, 256);
    ASSERT_EQ(roster.Synthesisers(), 1);
    for (int32_t c = 0; c < 16; ++c)
        roster.SetChannelProgram(gm, c == 9 ? 0 : 7 * c, c == 9 ? 128 : 0, c);
    RenderFrames(roster, 256, 256);
    ASSERT_EQ(roster.Synthesisers(), kParts);
    std::set<int32_t> dear;
    for (const int32_t c : {2, 7, 13, 14})
        dear.insert(roster.ChannelSynthesiser(c));
    EXPECT_EQ(dear.size(), 4u);
}
} // namespace
