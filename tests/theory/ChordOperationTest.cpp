#include "theory/ChordOperation.h"

#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Intervals = std::vector<int>;

Scale CMajor()
{
    Scale scale;
    scale.SetMajorOrMinor(0, false);
    return scale;
}

// The operations grid's buttons, as value and mask.
constexpr uint32_t kAutoTriad = 0x4000002A, kTriadMask = 511;
constexpr uint32_t kMinorTriad = 137, kSus4Triad = 161, kClear234 = 0;
constexpr uint32_t kFifthMask = 448, kFlatFifth = 64, kSharpFifth = 256;
constexpr uint32_t kAutoSeventh = 0x40000080, kSeventhMask = 3072;
constexpr uint32_t kNinthMask = 0xE000, kNinth = 0x4000, kFlatNinth = 0x2000, kSharpNinth = 0x8000;
constexpr uint32_t kAutoNinth = 0x40000200;
constexpr uint32_t kAutoThirteenth = 0x40002000, kThirteenthMask = 0x700000;

struct diatonic_case
{
    int root;
    Intervals triad;
    Intervals seventh;
};

// The chords of C major on each degree, as every harmony primer lists them: C, Dm, Em, F, G, Am, B° and
// Cmaj7, Dm7, Em7, Fmaj7, G7, Am7, Bm7♭5.
const diatonic_case kCMajorDegrees[] = {
    {0, {0, 4, 7}, {0, 4, 7, 11}},  {2, {0, 3, 7}, {0, 3, 7, 10}}, {4, {0, 3, 7}, {0, 3, 7, 10}},
    {5, {0, 4, 7}, {0, 4, 7, 11}},  {7, {0, 4, 7}, {0, 4, 7, 10}}, {9, {0, 3, 7}, {0, 3, 7, 10}},
    {11, {0, 3, 6}, {0, 3, 6, 10}},
};

TEST(ChordOperation, AutomaticTriadsAndSeventhsFollowTheScaleOnEveryDegree)
{
    const Scale scale = CMajor();
    for (const diatonic_case& c : kCMajorDegrees)
    {
        // Every degree starts as a major triad: the automatic triad makes it the scale's own.
        const Intervals triad =
            ApplyChordOperationToIntervals({0, 4, 7}, c.root, &scale, kAutoTriad, kTriadMask);
        EXPECT_EQ(triad, c.triad) << "root " << c.root;
        EXPECT_EQ(ApplyChordOperationToIntervals(triad, c.root, &scale, kAutoSeventh, kSeventhMask),
                  c.seventh)
            << "root " << c.root;
    }
}

struct fixed_case
{
    const char* what;
    Intervals chord;
    uint32_t value;
    uint32_t mask;
    Intervals expected;
};

// Altered fifths and ninths, and triad kinds under a seventh: C7 is 0 4 7 10, C7♭9 adds 13, C7♯9 15.
const fixed_case kFixedButtons[] = {
    {"C + ♯5 is C+", {0, 4, 7}, kSharpFifth, kFifthMask, {0, 4, 8}},
    {"C + ♭5 is C(♭5)", {0, 4, 7}, kFlatFifth, kFifthMask, {0, 4, 6}},
    {"C7 + ♭5 is C7♭5", {0, 4, 7, 10}, kFlatFifth, kFifthMask, {0, 4, 6, 10}},
    {"C7 without its 5th", {0, 4, 7, 10}, 0, kFifthMask, {0, 4, 10}},
    {"C7 + 9 is C9", {0, 4, 7, 10}, kNinth, kNinthMask, {0, 4, 7, 10, 14}},
    {"C7 + ♭9 is C7♭9", {0, 4, 7, 10}, kFlatNinth, kNinthMask, {0, 4, 7, 10, 13}},
    {"C7 + ♯9 is C7♯9", {0, 4, 7, 10}, kSharpNinth, kNinthMask, {0, 4, 7, 10, 15}},
    {"C7♭9 + 9 replaces the ♭9", {0, 4, 7, 10, 13}, kNinth, kNinthMask, {0, 4, 7, 10, 14}},
    {"C7 + m is Cm7", {0, 4, 7, 10}, kMinorTriad, kTriadMask, {0, 3, 7, 10}},
    {"G7 + sus4 is G7sus4", {0, 4, 7, 10}, kSus4Triad, kTriadMask, {0, 5, 7, 10}},
    {"Cadd9 without 2, 3, 4 keeps the ninth", {0, 2, 4, 7, 14}, kClear234, 62, {0, 7, 14}},
};

TEST(ChordOperation, FixedButtonsReplaceTheirGroupAndKeepTheRest)
{
    const Scale scale = CMajor();
    for (const fixed_case& c : kFixedButtons)
        EXPECT_EQ(ApplyChordOperationToIntervals(c.chord, 0, &scale, c.value, c.mask), c.expected) << c.what;
}

TEST(ChordOperation, AutomaticExtensionsTakeTheScalesTone)
{
    const Scale scale = CMajor();
    // G7 takes the natural 9 (A); Em7 and Bm7♭5 only have the ♭9 (F, C) in C major.
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 4, 7, 10}, 7, &scale, kAutoNinth, kNinthMask),
              (Intervals{0, 4, 7, 10, 14}));
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 3, 7, 10}, 4, &scale, kAutoNinth, kNinthMask),
              (Intervals{0, 3, 7, 10, 13}));
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 3, 6, 10}, 11, &scale, kAutoNinth, kNinthMask),
              (Intervals{0, 3, 6, 10, 13}));
    // Dm7 takes the 13th (B); Em7 the ♭13 (C).
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 3, 7, 10}, 2, &scale, kAutoThirteenth, kThirteenthMask),
              (Intervals{0, 3, 7, 10, 21}));
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 3, 7, 10}, 4, &scale, kAutoThirteenth, kThirteenthMask),
              (Intervals{0, 3, 7, 10, 20}));
    // Without a scale an automatic button only clears its group.
    EXPECT_EQ(ApplyChordOperationToIntervals({0, 4, 7, 10}, 7, nullptr, kAutoSeventh, kSeventhMask),
              (Intervals{0, 4, 7}));
}

} // namespace
