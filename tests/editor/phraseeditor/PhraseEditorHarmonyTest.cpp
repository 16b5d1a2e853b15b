/*
 * Checks the chord and scale regions an element keeps for colouring and lookups by tick. The two
 * kinds live in separate lists: AddChordRegion and AddChordRegions fill one, AddHarmonyRegion the
 * other, and ClearHarmonyRegions empties both. A region includes its start tick and excludes its
 * end.
 */
#include "PhraseEditorFixture.h"

#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

namespace
{
// The intervals are semitones above the root. They are copied to a vector because BasicChord is
// given a count and a pointer to the values.
BasicChord ChordOf(std::initializer_list<short> intervals, int root, int length)
{
    std::vector<short> values(intervals);
    BasicChord chord("test", static_cast<int>(values.size()), values.data());
    chord.root = static_cast<int16_t>(root);
    chord.length = length;
    return chord;
}
} // namespace

TEST(PhraseEditorHarmony, AChordToneMoreThanAnOctaveAboveTheFirstNoteIsMarkedUpper)
{
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    const Scale major("Major", 0, nullptr);
    const BasicChord spread = ChordOf({0, 4, 7, 24}, 0, 1024); // C4 E4 G4 C6
    element.AddChordRegion(0, 1024, &spread, major);
    ASSERT_EQ(element.chordRegions.size(), 1u);
    const ChordRegion& region = *element.chordRegions[0];
    EXPECT_EQ(region.noteCount, 4);
    EXPECT_EQ(region.firstNote, 60);
    // 60 + 24 = 84. It shares pitch class 0 with the first note, and being 24 semitones above it,
    // it turns that class into an upper tone.
    EXPECT_EQ(region.notes[3], 84);
    EXPECT_EQ(region.pitchClassFlags[0], ChordRegion::kUpperChordTone); // the last C decides
    EXPECT_EQ(region.pitchClassFlags[4], ChordRegion::kChordTone);
    EXPECT_EQ(region.pitchClassFlags[7], ChordRegion::kChordTone);
    EXPECT_EQ(region.pitchClassFlags[2], ChordRegion::kNotInChord);
    EXPECT_EQ(region.bassPitch, spread.GetBassPitch(&major));

    // A null chord still adds a region, so the ticks stay covered; the region has no notes and -1
    // for its bass and first note.
    element.AddChordRegion(1024, 512, nullptr, major);
    const ChordRegion& none = *element.chordRegions[1];
    EXPECT_EQ(none.noteCount, 0);
    EXPECT_EQ(none.bassPitch, -1);
    EXPECT_EQ(none.firstNote, -1);
}

TEST(PhraseEditorHarmony, RegionsOfAProgressionWithAScaleChangeAnswerLookups)
{
    PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
    Scale cMajor("Major", 0, nullptr);
    Scale aMinor("Minor", 0, nullptr);
    aMinor.root = 9;
    ChordProgression progression;
    // An index of -1 appends. Starting at tick 256 the chords cover 256 to 1280, 1280 to 1792 and
    // 1792 to 2304.
    progression.InsertChord(ChordOf({0, 4, 7}, 0, 1024), -1); // C
    progression.InsertChord(ChordOf({0, 3, 7}, 9, 512), -1);  // Am
    progression.InsertChord(ChordOf({0, 4, 7}, 4, 512), -1);  // E
    element.AddChordRegions(256, progression, cMajor);
    element.AddHarmonyRegion(256, 1024, &cMajor);
    element.AddHarmonyRegion(1280, 1024, &aMinor);
    element.AddHarmonyRegion(2304, 256, nullptr);

    ASSERT_EQ(element.chordRegions.size(), 3u);
    EXPECT_EQ(element.chordRegions[1]->start, 1280);
    EXPECT_EQ(element.chordRegions[2]->start, 1792);
    EXPECT_EQ(element.ChordRegionAt(255), nullptr);
    EXPECT_EQ(element.ChordRegionAt(256), element.chordRegions[0].get());
    EXPECT_EQ(element.ChordRegionAt(1791), element.chordRegions[1].get());
    EXPECT_EQ(element.ChordRegionAt(2303), element.chordRegions[2].get());
    EXPECT_EQ(element.ChordRegionAt(2304), nullptr);
    // Root 4 plus interval 4 is pitch class 8. It counts as a chord tone although the A minor
    // region at this tick doesn't contain it.
    EXPECT_EQ(element.ChordRegionAt(2000)->pitchClassFlags[8], ChordRegion::kChordTone); // G# of E major

    struct Case
    {
        int tick;
        int pitch;
        bool inScale;
    };
    // The pairs at 1279 and 1280 test both sides of the scale change. The last row has a negative
    // pitch as well, where % 12 would give a negative index in C++.
    const Case cases[] = {
        {256, 65, true},   {1279, 66, false}, {1280, 67, true}, // G natural in A minor
        {1280, 71, true},  {1280, 68, false}, {100, 60, false}, // before every region
        {2304, 60, false},                                      // a region without scale
        {-5, -3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(element.IsPitchInScaleAt(c.tick, c.pitch), c.inScale) << c.tick << " " << c.pitch;
    const ScaleRegion* minor = element.ScaleRegionAt(1500);
    ASSERT_NE(minor, nullptr);
    EXPECT_EQ(minor->root, 9);
    // The classes are listed from the scale's root: 9 is A, and the second degree is 9 + 2 = 11.
    EXPECT_EQ(minor->pitchClasses[1], 11);
    // A region added without a scale is still found and has root -1, so callers must check the
    // root as well as the pointer.
    EXPECT_EQ(element.ScaleRegionAt(2400)->root, -1);

    element.ClearHarmonyRegions();
    EXPECT_TRUE(element.chordRegions.empty());
    EXPECT_TRUE(element.scaleRegions.empty());
}
