#include "theory/GuitarVoicing.h"

#include "theory/BasicChord.h"
#include "theory/GuitarTuning.h"
#include "theory/PitchClass.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GuitarVoicing, NotesAreTheFingeredStringsInStandardTuning)
{
    BasicChord chord("tmp"); // C major
    BasicChord voiced;
    ApplyGuitarVoicing(chord, &voiced);

    const guitar_fingering& fingering = chord.GetGuitarFingering(false);
    ASSERT_GT(fingering.Used(), 0);
    const int open[] = {40, 45, 50, 55, 59, 64};
    std::vector<int> expected;
    for (int i = 0; i < fingering.Used(); ++i)
        if (fingering.positions[i].fret >= 0)
            expected.push_back(open[fingering.positions[i].string] + fingering.positions[i].fret);
    const std::vector<int> got(voiced.voicedNotes.begin(), voiced.voicedNotes.end());
    EXPECT_EQ(got, expected);
    for (int pitch : got)
        EXPECT_TRUE(pitch % 12 == 0 || pitch % 12 == 4 || pitch % 12 == 7) << pitch;

    // Resolving the voiced copy again keeps the guitar's notes.
    voiced.CalculateNotes(nullptr);
    EXPECT_EQ(std::vector<int>(voiced.voicedNotes.begin(), voiced.voicedNotes.end()), expected);
}

TEST(GuitarVoicing, WithoutAFingeringTheChordIsCopied)
{
    BasicChord empty;
    BasicChord out("tmp");
    ApplyGuitarVoicing(empty, &out);
    EXPECT_TRUE(out.intervals.IsEmpty());
    EXPECT_TRUE(out.voicedNotes.IsEmpty());
    ApplyGuitarVoicing(empty, nullptr);
}
