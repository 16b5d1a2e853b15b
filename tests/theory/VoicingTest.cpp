/*
 * Tests voicings from their text to the pitches they sound. A pattern holds a name, an @ and
 * variants split by $; the variant that fits the chord's size goes into a table, and after
 * CalculateNotes the result is read from voicedNotes and voicedEntries. Later tests measure the
 * distance between two voiced chords and let the inversion search pick octave and pattern from a
 * previous chord. A slow search over all choices serves as the reference for the distance.
 */
#include "theory/Voicing.h"

#include "theory/Scale.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace voicing_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

// The default chord sounds 60, 64, 67, so interval 10 adds 70 as a fourth note and calls for
// four-tone variants.
BasicChord Seventh()
{
    BasicChord chord("tmp");
    chord.AddInterval(10);
    return chord;
}

BasicChord WithVoiced(std::initializer_list<int16_t> pitches)
{
    BasicChord chord;
    for (int16_t pitch : pitches)
        chord.voicedNotes.Add(pitch);
    return chord;
}

// The chord comes by value, so setting a pattern leaves the caller's chord alone. A full pattern
// sounds all offsets of a tone, the other setter one per tone. The notes are read after
// CalculateNotes, which applies the pattern.
std::vector<int> Voiced(BasicChord chord, const char* pattern, bool full)
{
    if (full)
        chord.SetVoicingPattern(PString(pattern));
    else
        chord.SetVoicing(PString(pattern));
    chord.CalculateNotes(nullptr);
    return ListOf(chord.voicedNotes.Items());
}

TEST(Voicing, PatternTextParts)
{
    const PString pattern("1ST INV@1;0;0$$1;0;0;0$\"a$b\";0$");
    EXPECT_EQ(Str(GetVoicingPatternName(pattern)), "1ST INV");
    const TArray<PString> variants = GetVoicingVariants(pattern);
    ASSERT_EQ(variants.CountItems(), 3) << "a run of '$' separates once; a quoted variant keeps its '$'";
    EXPECT_EQ(Str(*variants.ItemAt(2)), "\"a$b\";0");
    EXPECT_EQ(Str(GetVoicingPatternName(PString("1;0;0"))), "");
    EXPECT_EQ(GetVoicingVariants(PString("1;0;0")).CountItems(), 1)
        << "no '@': the whole text holds the variants";

    EXPECT_EQ(CountVoicingNotes(PString("0;0;0;+7:1")), 3);
    EXPECT_EQ(CountVoicingNotes(PString("1;;0")), 3);
    EXPECT_EQ(Str(GetVoicingVariant(pattern, 4)), "1;0;0;0");
    EXPECT_EQ(Str(GetVoicingVariant(pattern, 5)), "");

    PString shortest("X@0;0;0;0$1;0;0");
    EXPECT_EQ(Str(BasicChord::GetShortestInversion(shortest)), "1;0;0");
    PString none("X@");
    EXPECT_EQ(Str(BasicChord::GetShortestInversion(none)), "");
}

TEST(Voicing, ReplaceAndRemoveVariants)
{
    PString pattern("A@1;0;0$1;0;0;0");
    ReplaceVoicingVariant(pattern, PString("0;1;0"));
    EXPECT_EQ(Str(pattern), "A@0;1;0$1;0;0;0");
    ReplaceVoicingVariant(pattern, PString("0;0;1;0;0"));
    EXPECT_EQ(Str(pattern), "A@0;1;0$1;0;0;0$0;0;1;0;0");

    struct Case
    {
        const char* pattern;
        int extension;
        int size;
        const char* result;
    };
    // Extension 12 takes out the +13 field, and an extension is also found between tones. A
    // missing extension, or a size no variant has, leaves the text alone.
    const Case cases[] = {
        {"A@0;0;0;+7:1", 7, 3, "A@0;0;0"},
        {"A@0;+9:1;0;0$1;0;0;0", 9, 3, "A@0;0;0$1;0;0;0"},
        {"A@0;0;0;+11:1;+13:0", 12, 3, "A@0;0;0;+11:1"},
        {"A@0;0;0;+7:1", 9, 3, "A@0;0;0;+7:1"},
        {"A@0;0;0;+7:1", 7, 4, "A@0;0;0;+7:1"},
    };
    for (const Case& c : cases)
    {
        PString edited(c.pattern);
        RemoveExtensionFromVoicing(edited, c.extension, c.size);
        EXPECT_EQ(Str(edited), c.result) << c.pattern;
    }
}

TEST(Voicing, VariantForTheChordSize)
{
    const char* inversion = "1ST INV@1;0;0$1;0;0;0";
    EXPECT_EQ(Voiced(BasicChord("tmp"), inversion, false), (std::vector<int>{64, 67, 72}));
    EXPECT_EQ(Voiced(Seventh(), inversion, false), (std::vector<int>{64, 67, 70, 72}));
    EXPECT_EQ(Voiced(Seventh(), "A@1;0;0", false), (std::vector<int>{64, 67, 72}))
        << "the seventh is not sounded";
    EXPECT_EQ(Voiced(BasicChord("tmp"), "A@1;0;0;0", false), (std::vector<int>{60, 64, 67}))
        << "no variant fits";
}

TEST(Voicing, FullAndPrimaryEncodings)
{
    EXPECT_EQ(Voiced(BasicChord("tmp"), "D@0,1;0;0", true), (std::vector<int>{60, 64, 67, 72}));
    BasicChord primary("tmp");
    // SetVoicing keeps one offset per tone, so the root sounds at 60 but not at 72, and the spare
    // offset goes to extraPlacements.
    primary.SetVoicing(PString("D@0,1;0;0"));
    EXPECT_EQ(Voiced(primary, "D@0,1;0;0", false), (std::vector<int>{60, 64, 67}));
    const std::vector<int> extra(primary.extraPlacements.begin(), primary.extraPlacements.begin() + 8);
    EXPECT_EQ(extra, (std::vector<int>{0, 1, 1, 1, 0, 2, 0, 127}));

    // The kept value prefers 0, then 1, then -1, then the smallest.
    VoicingTable table{};
    VoicingTable placements{};
    // The first field keeps 1, as it has no 0. The fields 3,-2 and -3,3 hold none of the preferred
    // values, so the smallest stays, -2 and -3; +9 keeps 0.
    EncodeVoicingPrimary(PString("2,-1,1; 3,-2;-3,3;+9: 1,0"), table, placements);
    EXPECT_EQ(Str(VoicingTableToText(table)), "1;-2;-3;+9:0");
    EXPECT_EQ(std::vector<int>(placements.begin(), placements.begin() + 15),
              (std::vector<int>{0, 2, 2, 255, 1, 1, 3, 2, 1, 3, 3, 1, 1, 127, 0}));

    EncodeVoicingFull(PString("[1;;+13:-1,2]"), table);
    EXPECT_EQ(Str(VoicingTableToText(table)), "1;;+13:-1,2");
    EXPECT_EQ(EncodedVoicingSize(table), 7);
}

TEST(Voicing, OversizedPatternsStayWithinTheTable)
{
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "1,0;";
    VoicingTable table{};
    EncodeVoicingFull(PString(many.c_str()), table);
    EXPECT_LE(EncodedVoicingSize(table), 64) << "the terminator always fits";
    std::string wide = "0";
    for (int i = 0; i < 50; ++i)
        wide += ",1";
    EncodeVoicingFull(PString(wide.c_str()), table);
    EXPECT_EQ(table[0], 31) << "an entry holds at most 31 values";
    VoicingTable placements{};
    EncodeVoicingPrimary(PString(many.c_str()), table, placements);
    EXPECT_LE(EncodedVoicingSize(table), 64);
}

TEST(Voicing, ApplyVoicingEntries)
{
    BasicChord c("tmp");
    c.SetVoicingPattern(PString("X@1;;0"));
    c.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(c.voicedNotes.Items()), (std::vector<int>{67, 72}));
    // An entry holds the pitch in the low bits, the tone's index from bit 16 and its octave shift
    // from bit 24, so 72 is tone 0 raised by one octave. Entries follow pitch order, not tone
    // order.
    EXPECT_EQ(c.voicedEntries[0], (2 << 16) | 67);
    EXPECT_EQ(c.voicedEntries[1], (0 << 16) | (1 << 24) | 72);
    EXPECT_EQ(c.voicedEntries[2], -1) << "left-out tones sort last";

    c.SetVoicingPattern(PString("X@0;0;0;+7:1"));
    c.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(c.voicedNotes.Items()), (std::vector<int>{60, 64, 67, 83}));
    EXPECT_EQ(c.voicedEntries[3], (3 << 16) | (1 << 24) | 83);

    // A shift of -1 fills the top byte with FF, and 64 falls to 52, which puts tone 1 first.
    c.SetVoicingPattern(PString("X@0;-1;0"));
    c.CalculateNotes(nullptr);
    EXPECT_EQ(c.voicedEntries[0], (1 << 16) | static_cast<int32_t>(0xFF000000u) | 52);
}

TEST(Voicing, NameOfACustomTable)
{
    BasicChord c("tmp");
    // The table is written directly, with no pattern text beside it, so GetVoicingName has to make
    // the text from the table and store it in voicingPattern.
    EncodeVoicingFull(PString("1;0;0"), c.voicingTable);
    EXPECT_EQ(Str(c.GetVoicingName()), "Custom@1;0;0");
    EXPECT_EQ(Str(c.voicingPattern), "Custom@1;0;0");
    EXPECT_EQ(Str(BasicChord("tmp").GetVoicingName()), "");
}

TEST(Voicing, VoiceLeadingDistance)
{
    EXPECT_EQ(WithVoiced({60, 64, 67}).GetVoiceLeadingDistance(WithVoiced({59, 62, 67})), 3);
    // With unequal sizes the longer list leaves notes out: 59, 62, 67 are matched and 55 is left
    // over, 1 + 2 + 0 = 3.
    EXPECT_EQ(WithVoiced({60, 64, 67}).GetVoiceLeadingDistance(WithVoiced({55, 59, 62, 67})), 3);
    // The choice 58, 66 moves by -2 and +2, a sum of 4 and a signed total of 0. The choice 60, 62,
    // tried later, costs just 2, but its total of -2 is further from zero, so 4 stays.
    EXPECT_EQ(WithVoiced({60, 64}).GetVoiceLeadingDistance(WithVoiced({58, 60, 62, 66})), 4)
        << "a cheaper choice with a larger signed total does not replace the balanced one";
    EXPECT_EQ(WithVoiced({}).GetVoiceLeadingDistance(WithVoiced({})), 0);
    EXPECT_EQ(WithVoiced({60}).GetVoiceLeadingDistance(WithVoiced({})), 0);

    // Large voicings stay quick: 64 against 20 notes has far too many choices to try them all.
    BasicChord many;
    for (int16_t i = 0; i < 64; ++i)
        many.voicedNotes.Add(static_cast<int16_t>(30 + i));
    BasicChord twenty;
    for (int16_t i = 0; i < 20; ++i)
        twenty.voicedNotes.Add(static_cast<int16_t>(40 + 2 * i));
    EXPECT_EQ(many.GetVoiceLeadingDistance(twenty), 0);
}

// Every increasing choice of the shorter list's size in the longer one, each tried whole: the search the
// voice-leading distance must give the same answer as, however it skips choices.
int ExhaustiveVoiceLeadingDistance(const std::vector<int16_t>& shorter, const std::vector<int16_t>& longer)
{
    // Needs k <= n. The chosen indexes in positions rise strictly, starting from 0, 1, 2 and so
    // on.
    const size_t k = shorter.size();
    const size_t n = longer.size();
    long long best = 1LL << 30;
    long long bestTotal = 1LL << 30;
    std::vector<size_t> positions(k);
    for (size_t i = 0; i < k; ++i)
        positions[i] = i;
    while (true)
    {
        long long sum = 0;
        long long total = 0;
        for (size_t i = 0; i < k; ++i)
        {
            sum += std::abs(longer[positions[i]] - shorter[i]);
            total += longer[positions[i]] - shorter[i];
        }
        // A choice has to meet two conditions at once: the sum may not grow, and the signed total
        // must come strictly closer to zero. So the order of trial affects the answer, and among
        // equals the first stays.
        if (sum <= best && std::llabs(total) < std::llabs(bestTotal))
        {
            best = sum;
            bestTotal = total;
        }
        // Steps to the next choice in dictionary order by finding the last position that can still
        // move. With k = 2 and n = 4 the limits are 2 and 3, so 0, 3 becomes 1, 2.
        size_t i = k;
        while (i > 0 && positions[i - 1] == n - k + i - 1)
            --i;
        if (i == 0) break;
        ++positions[i - 1];
        for (size_t j = i; j < k; ++j)
            positions[j] = positions[j - 1] + 1;
    }
    return static_cast<int>(best);
}

TEST(Voicing, VoiceLeadingDistanceIsTheExhaustiveSearchsAnswer)
{
    // Sorted voicings as the inversion search makes them, and unsorted ones as damaged songs hold them.
    std::mt19937 random(20270102);
    for (int round = 0; round < 3000; ++round)
    {
        // The longer list has 2 to 14 notes and the shorter at least one fewer, which keeps k <= n
        // for the reference.
        const size_t longSize = 2 + random() % 13;
        const size_t shortSize = 1 + random() % (longSize - 1);
        std::vector<int16_t> longer(longSize), shorter(shortSize);
        for (int16_t& pitch : longer)
            pitch = static_cast<int16_t>(24 + random() % 72);
        for (int16_t& pitch : shorter)
            pitch = static_cast<int16_t>(24 + random() % 72);
        if (round % 2 == 0)
        {
            std::sort(longer.begin(), longer.end());
            std::sort(shorter.begin(), shorter.end());
        }
        BasicChord a, b;
        for (int16_t pitch : shorter)
            a.voicedNotes.Add(pitch);
        for (int16_t pitch : longer)
            b.voicedNotes.Add(pitch);
        const int expected = ExhaustiveVoiceLeadingDistance(shorter, longer);
        ASSERT_EQ(a.GetVoiceLeadingDistance(b), expected) << "round " << round;
        ASSERT_EQ(b.GetVoiceLeadingDistance(a), expected) << "round " << round;
    }
}

TEST(Voicing, InversionSearchFindsTheNearestVoicing)
{
    BasicChord previous("tmp");
    previous.CalculateNotes(nullptr);
    BasicChord f("tmp");
    f.root = 5;
    // The previous chord sounds 60, 64, 67. Root 5 in second inversion, an octave down, gives 60,
    // 65, 69, a movement of 0 + 1 + 2 = 3.
    f.ChooseInversionForVoiceLeading(true, &previous, nullptr);
    EXPECT_EQ(f.octave, 4);
    EXPECT_EQ(Str(f.voicingPattern), kSecondInversionPattern);
    EXPECT_EQ(ListOf(f.voicedNotes.Items()), (std::vector<int>{60, 65, 69}));
    // The octave from before the search is kept here, so the call with false below can put it
    // back.
    EXPECT_EQ(f.savedOctave, -1);

    BasicChord again(f);
    again.savedOctave = f.savedOctave;
    again.ChooseInversionForVoiceLeading(true, &previous, nullptr);
    EXPECT_EQ(again.octave, 4) << "a held result is not searched again";

    f.ChooseInversionForVoiceLeading(false, nullptr, nullptr);
    EXPECT_EQ(f.octave, -1);
    EXPECT_EQ(Str(f.voicingPattern), "");
    EXPECT_EQ(f.savedOctave, kNoSavedOctave);

    // Root position wins ties: the same chord stays where it is.
    BasicChord same("tmp");
    same.octave = 2;
    same.ChooseInversionForVoiceLeading(true, &previous, nullptr);
    EXPECT_EQ(same.octave, 5);
    EXPECT_EQ(Str(same.voicingPattern), "");

    BasicChord alone("tmp");
    alone.octave = 3;
    alone.ChooseInversionForVoiceLeading(true, nullptr, nullptr);
    EXPECT_EQ(alone.octave, 3) << "nothing to lead from: restored";
}

} // namespace
} // namespace voicing_test
