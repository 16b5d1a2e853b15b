#include "ui/toolkit/IntervalColours.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(IntervalColours, EveryPitchClassOfAChordHasItsOwnColour)
{
    // One spelling per semitone above the root, as chord degrees and alterations.
    const struct
    {
        int degree;
        int alteration;
    } tones[] = {{1, 0},  {9, -1}, {9, 0},   {3, -1}, {3, 0},  {11, 0},
                 {11, 1}, {5, 0},  {13, -1}, {13, 0}, {7, -1}, {7, 0}};
    std::set<uint32_t> seen;
    for (const auto& t : tones)
    {
        const uint32_t colour = IntervalColour(t.degree, t.alteration);
        EXPECT_EQ(colour >> 24, 0xFFu) << t.degree << " " << t.alteration << " is opaque";
        seen.insert(colour);
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST(IntervalColours, OtherSpellingsOfAnIntervalShareItsColourAndUnknownOnesHaveNone)
{
    const struct
    {
        int degree;
        int alteration;
        int sameDegree;
        int sameAlteration;
    } same[] = {
        {8, 0, 1, 0},    // the octave is the root
        {2, 0, 9, 0},    // compound intervals as their simple ones
        {4, 1, 11, 1},   //
        {6, -1, 13, -1}, //
        {9, 1, 3, -1},   // #9 sounds as the minor third
        {5, -1, 4, 1},   // b5 as #11
        {5, 1, 6, -1},   // #5 as b6
        {7, -2, 6, 0},   // the diminished seventh as the sixth
    };
    for (const auto& s : same)
        EXPECT_EQ(IntervalColour(s.degree, s.alteration), IntervalColour(s.sameDegree, s.sameAlteration))
            << s.degree << " " << s.alteration;
    for (const auto& [degree, alteration] :
         {std::pair{0, 0}, std::pair{14, 0}, std::pair{-3, 0}, std::pair{3, 3}, std::pair{5, -3}})
        EXPECT_EQ(IntervalColour(degree, alteration), 0u) << degree << " " << alteration;
}
} // namespace
