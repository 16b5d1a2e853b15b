// Where a scale sorts among the scales that fit a set of chords.
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct KindRankCase
{
    const char* name;
    int notes;
    int32_t rank;
};

TEST(ScaleKindRank, NamesSortByKindThenNoteCount)
{
    const std::vector<KindRankCase> cases = {
        {"Major", 7, 0},           {"Minor", 7, 1},          {"Harmonic Major", 7, 10},
        {"Harmonic Minor", 7, 11}, {"Melodic Major", 7, 12}, {"Melodic Minor", 7, 13},
        {"Ionian", 7, 20},         {"Locrian", 7, 26},       {"Pop Major", 7, 30},
        {"Gypsy Minor", 7, 31},    {"Dorian b2", 7, 41},     {"Enigmatic", 7, 100},
        {"Whole Tone", 6, 206},    {"Chromatic", 12, 212},
    };
    for (const KindRankCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scale scale;
        scale.name = c.name;
        for (int i = 0; i < c.notes; ++i)
            scale.intervals.Add(static_cast<int16_t>(i));
        EXPECT_EQ(scale.GetKindRank(), c.rank);
    }
}
} // namespace
