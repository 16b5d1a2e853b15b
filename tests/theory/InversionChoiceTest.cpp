#include "theory/BasicChord.h"
#include "theory/Voicing.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

BasicChord Chord(std::vector<int16_t> intervals, int root = 0, int octave = -1)
{
    BasicChord chord("test", static_cast<int>(intervals.size()), intervals.data());
    chord.root = static_cast<int16_t>(root);
    chord.octave = octave;
    chord.CalculateNotes(nullptr);
    return chord;
}

std::string Pattern(const BasicChord& chord)
{
    return std::string(chord.voicingPattern.View());
}

TEST(InversionChoice, TopNoteNearTarget)
{
    BasicChord chord = Chord({0, 4, 7});
    chord.PlaceTopNoteNear(76, nullptr);
    EXPECT_EQ(chord.octave, 5);
    EXPECT_EQ(Pattern(chord), kSecondInversionPattern);
    EXPECT_EQ(ListOf(chord.voicedNotes.Items()), (std::vector<int>{67, 72, 76}));

    // Root position at octave 5 tops out at 67; a triad's "third inversion" (all tones up) at octave 4 would
    // reach it first, but triads never try it.
    chord.PlaceTopNoteNear(67, nullptr);
    EXPECT_EQ(chord.octave, 5);
    EXPECT_EQ(Pattern(chord), "");

    // A seventh chord does try the third inversion (G B D F up to 67 71 74 over 65) …
    BasicChord seventh = Chord({0, 4, 7, 10}, 7);
    seventh.PlaceTopNoteNear(74, nullptr);
    EXPECT_EQ(seventh.octave, 4);
    EXPECT_EQ(Pattern(seventh), kThirdInversionPattern);
    // … but not the fourth, which at octave 4 would match root position at octave 5.
    seventh.PlaceTopNoteNear(77, nullptr);
    EXPECT_EQ(seventh.octave, 5);
    EXPECT_EQ(Pattern(seventh), "");

    // A fifth tone brings the fourth inversion in.
    BasicChord ninth = Chord({0, 4, 7, 10, 14}, 7);
    ninth.PlaceTopNoteNear(77, nullptr);
    EXPECT_EQ(ninth.octave, 4);
    EXPECT_EQ(Pattern(ninth), kFourthInversionPattern);
}

TEST(InversionChoice, NeighbourChoosers)
{
    BasicChord low = Chord({0, 4, 7}, 0, 4); // 48 52 55
    BasicChord f = Chord({0, 4, 7}, 5);
    f.PlaceBottomNoteNear(&low, nullptr);
    EXPECT_EQ(f.octave, 3);
    EXPECT_EQ(Pattern(f), kSecondInversionPattern);
    EXPECT_EQ(ListOf(f.voicedNotes.Items()), (std::vector<int>{48, 53, 57}));

    BasicChord middle = Chord({0, 4, 7}, 0, 5); // 60 64 67
    BasicChord g = Chord({0, 4, 7}, 7);
    g.PlaceTopNoteNearChord(&middle, nullptr);
    EXPECT_EQ(g.octave, 4);
    EXPECT_EQ(Pattern(g), kFirstInversionPattern);
    EXPECT_EQ(ListOf(g.voicedNotes.Items()), (std::vector<int>{59, 62, 67}));

    BasicChord lead = Chord({0, 4, 7}, 7);
    lead.PlaceForVoiceLeading(&middle, nullptr);
    EXPECT_EQ(lead.octave, 4);
    EXPECT_EQ(Pattern(lead), kFirstInversionPattern);
    EXPECT_EQ(lead.GetVoiceLeadingDistance(middle), 3);

    // The previous chord is placed before it is measured.
    BasicChord stale = Chord({0, 4, 7}, 0, 5);
    stale.voicedNotes.Clear();
    BasicChord again = Chord({0, 4, 7}, 7);
    again.PlaceForVoiceLeading(&stale, nullptr);
    EXPECT_EQ(again.octave, 4);
}

TEST(InversionChoice, NothingFitsTheRegister)
{
    BasicChord middle = Chord({0, 4, 7}, 0, 5);
    // Spans more than 24 semitones in every inversion: never inside 48 … 72.
    for (int chooser = 0; chooser < 3; ++chooser)
    {
        BasicChord wide = Chord({0, 4, 7, 40});
        wide.SetVoicingPattern(PString(kFirstInversionPattern));
        wide.octave = 2;
        if (chooser == 0) wide.PlaceBottomNoteNear(&middle, nullptr);
        if (chooser == 1) wide.PlaceTopNoteNearChord(&middle, nullptr);
        if (chooser == 2) wide.PlaceForVoiceLeading(&middle, nullptr);
        EXPECT_EQ(wide.octave, -1) << chooser;
        EXPECT_EQ(Pattern(wide), "") << chooser;
        EXPECT_EQ(wide.voicingTable[0], 0) << chooser;
    }
    // Without a previous chord nothing can be measured either.
    BasicChord alone = Chord({0, 4, 7}, 0, 5);
    alone.PlaceForVoiceLeading(nullptr, nullptr);
    EXPECT_EQ(alone.octave, -1);
}

TEST(InversionChoice, NearestChordTone)
{
    BasicChord chord = Chord({0, 4, 7}); // 60 64 67
    struct Row
    {
        int pitch;
        int index;
        int offset;
        int octaves;
    };
    const std::vector<Row> rows = {
        {74, 0, 2, 1},                  // 60 lies 2 below one octave up; 64 two above is no nearer
        {64, 1, 0, 0},                  // exact
        {40, 1, 0, -2},                 // exact two octaves down
        {50, 0, 2, -1}, {70, 0, -2, 1}, // 72 (60 an octave up) two above beats 67 three below
        {66, 2, -1, 0},                 // 67 one above
    };
    for (const Row& row : rows)
    {
        int8_t offset = 99;
        int8_t octaves = 99;
        EXPECT_EQ(chord.FindNearestChordTone(row.pitch, &offset, &octaves), row.index) << row.pitch;
        EXPECT_EQ(offset, row.offset) << row.pitch;
        EXPECT_EQ(octaves, row.octaves) << row.pitch;
    }
    BasicChord empty;
    EXPECT_EQ(empty.FindNearestChordTone(60, nullptr, nullptr), -1);
}

} // namespace
