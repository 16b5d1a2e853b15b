/*
 * Runs four rhythm generators, each a pair of an initialize function that sets up the parameters
 * and a fill function that writes the events, and checks where notes start and how long they are.
 * Most tests go through Modern, which applies settings by key, seeds parameter 0 and fills a list
 * of the given length; the last ones call Run on a controller, as that is where the stored random
 * state and the envelopes come into play. Expected rhythms are either exact tables for a fixed
 * state or rules that must hold for many seeds. Times are in ticks, 256 to a quarter note and 64
 * to a sixteenth.
 */
#include "generate/generators/ModernRhythms.h"

#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PhraseController.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/generate/generators/RhythmGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace modern_rhythms_test
{

namespace
{
using namespace rhythm_generator_test;
using Groups = std::vector<int32_t>;

// Gives a different, repeatable state for each n. The first multiplier is odd, so with 64-bit
// wraparound no two values of n share a first word, and the + 3 keeps that word from being zero at
// n = 0.
RandomState NthSeed(uint64_t n)
{
    return {0x9E3779B97F4A7C15ull * (n + 3), 0xD1B54A32D192ED03ull ^ (n * 0x2545F4914F6CDD1Dull)};
}

// A state whose first draw is u (the draws after it are whatever the step makes of it).
RandomState FirstDraw(double u)
{
    // Scales u to 31 bits and moves it into the upper half of the first word, leaving the top bit
    // clear. For u = 0.5 this is 2^30 shifted by 32, which is 2^62. The fraction is cut off, so
    // the draw may lie just below u, and u must be at least 0 and below 1.
    const auto v = static_cast<uint64_t>(u * 2147483648.0);
    return {v << 32, 0};
}

// Sets up a new generator on each call, so no random state or setting is carried from one call to
// the next. A test that gives no state gets kSeedA, and one that gives no signature gets 4/4.
PhraseNoteList Modern(FillFunction fill, void (*initialize)(PhraseController&), int32_t length,
                      const Values& values, RandomState state = kSeedA,
                      RenderContext::TimeSignature signature = {4, 4})
{
    Generator g(initialize, values);
    g.Seed(0, state);
    return g.Fill(fill, length, signature);
}

int Sum(const Groups& groups)
{
    return std::accumulate(groups.begin(), groups.end(), 0);
}
} // namespace

TEST(ModernRhythm, GroupsOfThreeSixteenths)
{
    struct Case
    {
        const char* label;
        Values values;
        int32_t length;
        Ticks starts;
        // Lengths can run beyond the phrase. They are compared apart from the starts because
        // dropped sixteenths leave gaps between one note's end and the next start.
        Ticks lengths;
    };
    // Switches off division, lead-in and complexity, so that a row changes only what it names and
    // does not depend on the default settings.
    const Values plain = {{"divide", 0}, {"leadin", 0}, {"complexity", 0}};
    // Appends the extra values behind the plain ones. A key such as divide then occurs twice in
    // the list, first with 0 and then with the row's value, and the later one has to win.
    auto with = [&plain](Values extra)
    {
        Values values = plain;
        values.insert(values.end(), extra.begin(), extra.end());
        return values;
    };
    // A 1024-tick bar has 16 sixteenths, five groups of three and one left over. A lead-in of one
    // puts a group of two first, then four threes, which leaves 16 - 2 - 12 = 2 at the end; a
    // lead-in of two uses up 4 + 12 = 16. At 1000 ticks only three whole beats are grouped, giving
    // four threes up to 768, and the last group is repeated while its start is below 1000, so the
    // note at 960 ends at 1152. At 200 ticks there is no whole beat, so nothing sounds unless a
    // lead-in supplies a group to repeat.
    const Case cases[] = {
        {"dotted eighths and a sixteenth",
         plain,
         1024,
         {0, 192, 384, 576, 768, 960},
         {192, 192, 192, 192, 192, 64}},
        {"1-2 keeps the ones apart",
         with({{"divide", 1}}),
         1024,
         {0, 64, 192, 256, 384, 448, 576, 640, 768, 832, 960},
         {64, 128, 64, 128, 64, 128, 64, 128, 64, 128, 64}},
        {"1-2 without sixteenths",
         with({{"divide", 1}, {"remove16th", 1}}),
         1024,
         {64, 256, 448, 640, 832},
         {128, 128, 128, 128, 128}},
        {"2-1 merges the last two ones",
         with({{"divide", 2}}),
         1024,
         {0, 128, 192, 320, 384, 512, 576, 704, 768, 896},
         {128, 64, 128, 64, 128, 64, 128, 64, 128, 128}},
        {"lead-in two",
         with({{"leadin", 2}}),
         1024,
         {0, 128, 256, 448, 640, 832},
         {128, 128, 192, 192, 192, 192}},
        {"lead-in one",
         with({{"leadin", 1}}),
         1024,
         {0, 128, 320, 512, 704, 896},
         {128, 192, 192, 192, 192, 128}},
        {"3/4 bar", plain, 768, {0, 192, 384, 576}, {192, 192, 192, 192}},
        {"a length that is not whole beats repeats the last group",
         plain,
         1000,
         {0, 192, 384, 576, 768, 960},
         {192, 192, 192, 192, 192, 192}},
        {"under a beat without lead-in", plain, 200, {}, {}},
        {"under a beat with a lead-in", with({{"leadin", 1}}), 200, {0, 128}, {128, 128}},
    };
    for (const Case& c : cases)
    {
        // The signature stays at the default 4/4 for all rows and only the length varies; 768
        // ticks are twelve sixteenths, four groups of three.
        const PhraseNoteList rhythm = Modern(&FillModernRhythm, &InitializeModernRhythm, c.length, c.values);
        EXPECT_EQ(rhythm.length, c.length) << c.label;
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            // These fields do not depend on the settings: all events carry the same flags, note
            // and level.
            EXPECT_EQ(event.flags, 0x4010u) << c.label;
            EXPECT_EQ(event.note_index, 60) << c.label;
            EXPECT_EQ(event.level, -1) << c.label;
        }
    }
}

TEST(ModernRhythm, ComplexitySteps)
{
    const RandomState low{}; // every draw 0
    // Just below 1, so a choice among a few candidates falls on the last one, where the other
    // state takes the first.
    const RandomState high = FirstDraw(0.995);
    struct Case
    {
        const char* label;
        // Each step edits the group list in place and may advance the random state, which is why
        // the loop hands it copies of both.
        void (*step)(Groups&, RandomState&);
        RandomState state;
        Groups before;
        Groups after;
    };
    // Groups are counted in sixteenths. Joining turns 3 + 3 into 2 + 2 + 2. Splitting turns 3 into
    // 2 + 2, one too many, so the last group pays for it: a 1 disappears and a 2 becomes 1.
    // Shortening turns 3 into 2 and hands the freed sixteenths to the end: a last 1 grows to 2,
    // while two freed sixteenths after a last 2 make it 3 and add a new 1. A list without a
    // suitable group stays as it was.
    const Case cases[] = {
        {"join the first pair", &JoinThreeThrees, low, {3, 3, 3, 3, 1}, {2, 2, 2, 3, 3, 1}},
        {"join the last pair", &JoinThreeThrees, high, {3, 3, 3, 3, 1}, {3, 3, 2, 2, 2, 1}},
        {"nothing to join", &JoinThreeThrees, low, {3, 2, 3, 1}, {3, 2, 3, 1}},
        {"a single group", &JoinThreeThrees, low, {3}, {3}},
        {"split the first three, drop the last one", &SplitThree, low, {3, 3, 3, 3, 1}, {2, 2, 3, 3, 3}},
        {"split the last three, shorten the two", &SplitThree, high, {3, 3, 2}, {3, 2, 2, 1}},
        {"nothing to split", &SplitThree, low, {2, 2, 1}, {2, 2, 1}},
        {"shorten the middle of each run of three",
         &ShortenInnerThree,
         low,
         {3, 3, 3, 3, 3, 1},
         {3, 2, 3, 3, 3, 2}},
        {"shorten the third", &ShortenInnerThree, high, {3, 3, 3, 3, 3, 3, 2}, {3, 3, 2, 3, 3, 2, 3, 1}},
    };
    for (const Case& c : cases)
    {
        Groups groups = c.before;
        RandomState state = c.state;
        c.step(groups, state);
        EXPECT_EQ(groups, c.after) << c.label;
        // The total must not change, because the groups have to fill the same span before and
        // after a step.
        EXPECT_EQ(Sum(groups), Sum(c.before)) << c.label;
    }
}

TEST(ModernRhythm, EverySettingTilesThePhraseForManySeeds)
{
    for (int divide = 0; divide <= 4; ++divide)
        for (int leadIn = 0; leadIn <= 3; ++leadIn)
            for (int complexity = 0; complexity <= 2; ++complexity)
                for (uint64_t n = 0; n < 8; ++n)
                {
                    // The sixteenths are kept here, as dropping them would leave gaps and the
                    // tiling check below would fail.
                    const PhraseNoteList rhythm = Modern(&FillModernRhythm, &InitializeModernRhythm, 2048,
                                                         {{"divide", float(divide)},
                                                          {"leadin", float(leadIn)},
                                                          {"complexity", float(complexity)}},
                                                         NthSeed(n));
                    int32_t end = 0;
                    for (const PhraseNoteEvent& event : rhythm.events)
                    {
                        // Each event has to start where the one before it ended, which rules out
                        // gaps and overlaps alike. Together with the final check this means that
                        // the phrase is filled exactly.
                        EXPECT_EQ(event.start, end) << divide << leadIn << complexity << n;
                        EXPECT_TRUE(event.length == 64 || event.length == 128 || event.length == 192);
                        end = event.start + event.length;
                    }
                    EXPECT_EQ(end, 2048) << divide << leadIn << complexity << n;
                }

    // A fixed seed, complex and divided at random for each group, over 7/8 by the length setting.
    Generator g(&InitializeModernRhythm, {{"divide", 4}, {"complexity", 2}});
    g.Seed(0, kSeedB);
    // A length of -2 stands for two bars and overrides the 4096 ticks passed to Fill. A 7/8 bar is
    // 7 * 128 = 896 ticks, so the rhythm is 1792 long, and its last note ends there: 1728 + 64.
    g.controller.rhythm_length = -2;
    const PhraseNoteList rhythm = g.Fill(&FillModernRhythm, 4096, {7, 8});
    EXPECT_EQ(rhythm.length, 1792);
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 128, 256, 384, 512, 640, 704, 832, 896, 1024, 1088, 1216, 1344, 1408,
                                     1536, 1600, 1728}));
    EXPECT_EQ(Lengths(rhythm),
              (Ticks{128, 128, 128, 128, 128, 64, 128, 64, 128, 64, 128, 128, 64, 128, 64, 128, 64}));
}

TEST(ModernIrregularRhythm, LengthsFromTheChosenSet)
{
    // Only "1" at 1/16: straight sixteenths whatever the note-length choice.
    for (int lengths = 0; lengths <= 10; ++lengths)
    {
        // The value of divused is a bit mask in which bit 0 allows gaps of one division. With no
        // other gap to choose from, each note has just one sixteenth of room, so all the length
        // choices end in the same rhythm.
        const PhraseNoteList rhythm = Modern(&FillModernIrregularRhythm, &InitializeModernIrregularRhythm,
                                             1024, {{"divused", 1}, {"lengths", float(lengths)}});
        ASSERT_EQ(rhythm.CountEvents(), 16) << lengths;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(rhythm.EventAt(i).start, 64 * i) << lengths;
            EXPECT_EQ(rhythm.EventAt(i).length, 64) << lengths;
            EXPECT_EQ(rhythm.EventAt(i).flags, 0u);
        }
    }
    // Only "4" with "<=2": a note every quarter, each an eighth long.
    const PhraseNoteList quarters = Modern(&FillModernIrregularRhythm, &InitializeModernIrregularRhythm, 1024,
                                           {{"divused", 8}, {"lengths", 4}});
    EXPECT_EQ(Starts(quarters), (Ticks{0, 256, 512, 768}));
    EXPECT_EQ(Lengths(quarters), (Ticks{128, 128, 128, 128}));

    // Starts on the division grid, each gap one of the chosen multiples.
    for (int division = 0; division <= 3; ++division)
        for (uint64_t n = 0; n < 20; ++n)
        {
            // Divisions 0 to 3 are 32, 64, 128 and 256 ticks.
            const int d = 32 << division;
            const PhraseNoteList rhythm =
                Modern(&FillModernIrregularRhythm, &InitializeModernIrregularRhythm, 4096,
                       {{"division", float(division)}, {"divused", 0b10100}, {"lengths", 1}}, NthSeed(n));
            for (int i = 0; i < rhythm.CountEvents(); ++i)
            {
                const PhraseNoteEvent& event = rhythm.EventAt(i);
                // For the last event the phrase end takes the place of the next start. That gap is
                // cut off by the end and need not be a chosen multiple, so the gap check skips it.
                const int next = i + 1 < rhythm.CountEvents() ? rhythm.EventAt(i + 1).start : 4096;
                EXPECT_EQ(event.start % d, 0);
                const int gap = next - event.start;
                EXPECT_TRUE(i + 1 == rhythm.CountEvents() || gap == 3 * d || gap == 5 * d) << gap;
                // "Random for each note": whole divisions up to the gap.
                EXPECT_EQ(event.length % d, 0);
                EXPECT_GE(event.length, d);
                EXPECT_LE(event.length, std::max(next - event.start, d));
            }
        }
}

TEST(ModernIrregularRhythm, TheLongNote)
{
    for (uint64_t n = 0; n < 30; ++n)
    {
        SCOPED_TRACE(n);
        // "<=8": lengths up to the long note's 512, cut at the next start.
        const Values base = {{"division", 1}, {"longlen", 8}, {"lengths", 10}};
        // Works on a copy of the base settings and uses the same seed each time, so the three runs
        // differ only in where the long note goes: 1 at the beginning, 2 in the middle, 3 at the
        // end.
        auto run = [&](float where)
        {
            Values values = base;
            values.push_back({"longnote", where});
            return Modern(&FillModernIrregularRhythm, &InitializeModernIrregularRhythm, 1024, values,
                          NthSeed(n));
        };
        const PhraseNoteList beginning = run(1);
        // Stops the test before EventAt(1) is read from a list that is too short.
        ASSERT_GT(beginning.CountEvents(), 1);
        EXPECT_EQ(beginning.EventAt(0).start, 0);
        EXPECT_EQ(beginning.EventAt(1).start, 512);

        const PhraseNoteList end = run(3);
        ASSERT_GT(end.CountEvents(), 0);
        const PhraseNoteEvent& last = end.EventAt(end.CountEvents() - 1);
        // Here the length is checked instead of the gap, since no event follows the last one.
        EXPECT_EQ(last.length, 512);
        EXPECT_LE(last.start + last.length, 1024);

        const PhraseNoteList middle = run(2);
        int longOnes = 0;
        for (int i = 0; i < middle.CountEvents(); ++i)
        {
            const int next = i + 1 < middle.CountEvents() ? middle.EventAt(i + 1).start : 1 << 30;
            if (next - middle.EventAt(i).start == 512)
            {
                ++longOnes;
                // A long note at index 0 would be one at the beginning, not in the middle.
                EXPECT_GT(i, 0);
            }
        }
        EXPECT_EQ(longOnes, 1);
    }
}

TEST(ModernRandomRhythm, DensitySetsTheNoteCount)
{
    struct Case
    {
        float density;
        int complexity;
        int notes;
        // Notes in one span. Each bar of the span gets 4 plus density times 4: a density of 0.75
        // over two bars makes 8 + 6 = 14, and 0.3 makes 8 + 2.4, which comes down to 10. The note
        // value does not alter the count.
        int count;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 4},  {0.5f, 0, 0, 6}, {1.0f, 0, 0, 8},   {0.0f, 1, 0, 8},
        {1.0f, 1, 0, 16}, {0.5f, 0, 1, 6}, {0.75f, 1, 1, 14}, {0.3f, 1, 1, 10},
    };
    for (const Case& c : cases)
        for (int shuffle = 0; shuffle <= 3; ++shuffle)
            for (uint64_t n = 0; n < 10; ++n)
            {
                // Complexity doubles the pattern from one bar to two. The phrase is made twice
                // that long so that the repeat can be seen, which is why twice the count is
                // expected.
                const int32_t span = c.complexity != 0 ? 2048 : 1024;
                const PhraseNoteList rhythm =
                    Modern(&FillModernRandomRhythm, &InitializeModernRandomRhythm, 2 * span,
                           {{"density", c.density},
                            {"complexity", float(c.complexity)},
                            {"notes", float(c.notes)},
                            {"shuffle", float(shuffle)}},
                           NthSeed(n));
                ASSERT_EQ(rhythm.CountEvents(), 2 * c.count) << c.density << " " << shuffle << " " << n;
                for (int i = 0; i < rhythm.CountEvents(); ++i)
                {
                    const PhraseNoteEvent& event = rhythm.EventAt(i);
                    EXPECT_EQ(event.start % 64, 0);
                    // A sixteenth fills its 64-tick cell. An eighth takes two cells, 128 ticks,
                    // but sounds for only 96, so the distance between starts is checked separately
                    // below.
                    EXPECT_EQ(event.length, c.notes != 0 ? 64 : 96);
                    if (i + 1 < rhythm.CountEvents())
                    {
                        EXPECT_GE(rhythm.EventAt(i + 1).start - event.start, c.notes != 0 ? 64 : 128);
                    }
                    // The cell list repeats after one span.
                    if (i < c.count)
                    {
                        // The event one full count later must be the same note moved by one span.
                        // This holds whatever the shuffle setting, so shuffling happens once,
                        // before the repeat.
                        EXPECT_EQ(rhythm.EventAt(i + c.count).start, event.start + span);
                    }
                }
            }
}

TEST(ModernRandomRhythm, RestsGoBetweenNeighboursFirst)
{
    // Six eighths in sixteen cells without shuffling: the four rests split neighbouring notes, so no gap
    // holds two rests, except that the first note may be late by one.
    for (uint64_t n = 0; n < 50; ++n)
    {
        const PhraseNoteList rhythm = Modern(&FillModernRandomRhythm, &InitializeModernRandomRhythm, 1024,
                                             {{"shuffle", 0}}, NthSeed(n));
        // Six eighths take twelve of the sixteen cells, which leaves the four rests.
        ASSERT_EQ(rhythm.CountEvents(), 6);
        EXPECT_TRUE(rhythm.EventAt(0).start == 0 || rhythm.EventAt(0).start == 64);
        for (int i = 0; i + 1 < 6; ++i)
        {
            const int gap = rhythm.EventAt(i + 1).start - rhythm.EventAt(i).start;
            // A gap is the eighth's own 128 ticks, or 192 with one rest behind it. Two rests in a
            // row would give 256.
            EXPECT_TRUE(gap == 128 || gap == 192) << n << " " << gap;
        }
    }
    // A fixed seed, shuffled three times, in 3/4 over a length that is not whole bars.
    const PhraseNoteList rhythm = Modern(&FillModernRandomRhythm, &InitializeModernRandomRhythm, 1300,
                                         {{"shuffle", 3}, {"notes", 1}, {"density", 0.8f}}, kSeedB, {3, 4});
    // Seven sixteenths in the sixteen cells, the list walked again from 1024.
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 192, 320, 448, 640, 832, 960, 1024, 1216}));
}

TEST(ModernRandomRhythm, NoteListForm)
{
    PhraseController controller;
    InitializeModernRandomRhythm(controller);
    struct Case
    {
        int32_t length;
        int32_t count;
        bool sixteenths;
        // Notes expected in the list. A count of 0 is raised to 1, and 30 eighths come down to the
        // 8 that fit into 1024 ticks at 128 each; -1 gives 8 there as well. Lengths of 200 and 0
        // give no notes, whatever the count.
        int made;
    };
    const Case cases[] = {
        {1024, 5, false, 5},  {1024, -1, false, 8}, {1024, 0, true, 1}, {2048, 12, true, 12},
        {1024, 30, false, 8}, {1280, 4, true, 4},   {200, 3, true, 0},  {0, 3, true, 0},
    };
    for (const Case& c : cases)
    {
        NoteList list(c.length);
        MakeModernRandomNoteList(controller, list, c.count, c.sixteenths);
        ASSERT_EQ(list.CountNotes(), c.made) << c.length << " " << c.count;
        std::set<int32_t> ids;
        for (const BasicNote& note : list.notes)
        {
            EXPECT_EQ(note.length, c.sixteenths ? 64 : 96);
            EXPECT_EQ(note.velocity, 1.0f);
            EXPECT_LT(note.start, c.length);
            EXPECT_EQ(note.start % 64, 0);
            // Each note must carry a source value of its own; a duplicate would make the set
            // smaller than the list.
            ids.insert(note.source);
        }
        EXPECT_EQ(ids.size(), size_t(c.made));
    }
    // Seeded once, then repeated.
    const RandomState seeded = controller.ParameterAt(0)->random_state;
    // The calls above have left a state in parameter 0. The later calls must start from it without
    // advancing it, which makes the two lists equal and leaves the stored state unchanged.
    EXPECT_NE(seeded.s0, 0u);
    NoteList a(2048);
    NoteList b(2048);
    MakeModernRandomNoteList(controller, a, 9, true);
    MakeModernRandomNoteList(controller, b, 9, true);
    // Both counts are asserted first, because the loop reads nine items from each list.
    ASSERT_EQ(a.CountNotes(), 9);
    ASSERT_EQ(b.CountNotes(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(*a.notes.ItemAt(i), *b.notes.ItemAt(i));
    EXPECT_EQ(controller.ParameterAt(0)->random_state, seeded);
}

TEST(ModernRhythmPatterns, FiguresFromTheTables)
{
    // The first draw picks "OOOO" from the eighth table: four eighths 96 ticks long.
    const PhraseNoteList eighths =
        Modern(&FillModernRhythmPatterns, &InitializeModernRhythmPatterns, 1024, {}, FirstDraw(3.5 / 28.0));
    ASSERT_GE(eighths.CountEvents(), 4);
    // Only the first figure is pinned down. The figures after it depend on later draws, which
    // FirstDraw does not control.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(eighths.EventAt(i).start, 128 * i);
        EXPECT_EQ(eighths.EventAt(i).length, 96);
    }
    // ".oo." from the sixteenth table.
    const PhraseNoteList sixteenths = Modern(&FillModernRhythmPatterns, &InitializeModernRhythmPatterns, 1024,
                                             {{"notes", 1}}, FirstDraw(0.01));
    ASSERT_GE(sixteenths.CountEvents(), 2);
    // A dot is a rest of one sixteenth, so the first note starts at 64 and the second at 128.
    EXPECT_EQ(sixteenths.EventAt(0).start, 64);
    EXPECT_EQ(sixteenths.EventAt(1).start, 128);
    // The figure takes four cells, 256 ticks, so the next one cannot start earlier. If there is no
    // third event, the fallback of 256 lets the check pass.
    EXPECT_GE(sixteenths.CountEvents() > 2 ? sixteenths.EventAt(2).start : 256, 256);

    for (uint64_t n = 0; n < 20; ++n)
    {
        // Simple and 16th over two bars: the first bar again 1024 ticks later.
        const PhraseNoteList rhythm = Modern(&FillModernRhythmPatterns, &InitializeModernRhythmPatterns, 2048,
                                             {{"notes", 1}}, NthSeed(n));
        const int half = rhythm.CountEvents() / 2;
        // An even count is needed before the two halves can be compared by index.
        ASSERT_EQ(rhythm.CountEvents(), 2 * half);
        for (int i = 0; i < half; ++i)
        {
            EXPECT_LT(rhythm.EventAt(i).start, 1024);
            EXPECT_EQ(rhythm.EventAt(i + half).start, rhythm.EventAt(i).start + 1024);
            EXPECT_EQ(rhythm.EventAt(i).length, 64);
        }
        // Complex over a shorter phrase: the events of the second bar stay, for the regeneration to drop.
        const PhraseNoteList complex = Modern(&FillModernRhythmPatterns, &InitializeModernRhythmPatterns,
                                              1024, {{"complexity", 1}}, NthSeed(n));
        for (const PhraseNoteEvent& event : complex.events)
        {
            // The bound is two bars although the phrase is only one, since the fill function does
            // not cut the pattern to the phrase length.
            EXPECT_LT(event.start, 2048);
            EXPECT_TRUE(event.length == 96 || event.length == 64);
        }
    }
}

TEST(ModernRhythms, RunsRepeatUntilTheStateIsRenewed)
{
    for (auto* initialize : {&InitializeModernRhythm, &InitializeModernIrregularRhythm,
                             &InitializeModernRandomRhythm, &InitializeModernRhythmPatterns})
    {
        PhraseController controller;
        // A new controller has no random state yet; the first run draws one and stores it in
        // parameter 0. The seed is therefore not known here, and the checks may compare runs only
        // with each other.
        initialize(controller);
        SCOPED_TRACE(controller.name.String());
        PhraseInstance instance;
        instance.length = 4096;
        RenderContext context;
        controller.Run(&instance, context);
        const RandomState seeded = controller.ParameterAt(0)->random_state;
        EXPECT_NE(seeded.s0, 0u);
        // Has to be a copy, because the next run overwrites the rhythm in the same instance.
        const PhraseNoteList first = instance.definition.rhythm;
        EXPECT_GT(first.CountEvents(), 0);
        controller.Run(&instance, context);
        EXPECT_EQ(Starts(instance.definition.rhythm), Starts(first));
        EXPECT_EQ(Lengths(instance.definition.rhythm), Lengths(first));
        EXPECT_EQ(controller.ParameterAt(0)->random_state, seeded);

        // Another state gives another rhythm for at least one of a few renewals.
        bool differs = false;
        // Two states can happen to give the same rhythm, so a single renewal would not be enough
        // to tell. The loop ends at the first difference.
        for (int i = 0; i < 5 && !differs; ++i)
        {
            // Renews the random state; without this call the run would repeat the stored one, as
            // checked above.
            controller.PrepareForRun();
            controller.Run(&instance, context);
            differs = Starts(instance.definition.rhythm) != Starts(first) ||
                      Lengths(instance.definition.rhythm) != Lengths(first);
        }
        EXPECT_TRUE(differs);
    }
}

TEST(ModernRhythms, EnvelopesAreReadAtThePhrasePosition)
{
    PhraseController controller;
    InitializeModernRandomRhythm(controller);
    PhraseParameter& density = *controller.ParameterAt(0);
    // Clearing this flag makes the generator read the curve instead of the single value.
    density.flags &= ~PhraseParameter::kSingleValue;
    density.value = 0.5f; // ignored while the envelope rules
    density.curve.AddPoint(1024, 0.0f);
    density.curve.AddPoint(8192, 1.0f);
    RenderContext context;
    PhraseInstance instance;
    instance.length = 1024;
    // Before the first point and after the last one the curve keeps the value of the nearest
    // point, so positions 0 and 1024 give density 0 with 4 notes, and 8192 and 9000 give density 1
    // with 8. A count of 6 would mean that the single value of 0.5 had been read.
    for (const auto& [position, count] :
         {std::pair{0, 4}, std::pair{1024, 4}, std::pair{8192, 8}, std::pair{9000, 8}})
    {
        // The start of the instance is the position at which the envelope is read, so the same
        // phrase gets a different density when it is moved.
        instance.start = position;
        controller.Run(&instance, context);
        EXPECT_EQ(instance.definition.rhythm.CountEvents(), count) << position;
    }
}

TEST(ModernRhythms, HostileValuesAndLengths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* initialize : {&InitializeModernRhythm, &InitializeModernIrregularRhythm,
                             &InitializeModernRandomRhythm, &InitializeModernRhythmPatterns})
        for (const float value : {nan, -1e9f, 1e9f, 300.0f})
        {
            PhraseController controller;
            initialize(controller);
            SCOPED_TRACE(controller.name.String());
            for (int i = 0; i < controller.CountParameters(); ++i)
                controller.ParameterAt(i)->value = value;
            // Covers a negative length, an empty phrase, a single tick, one tick less than a beat,
            // and a length that is not a whole number of beats.
            for (const int32_t length : {-1024, 0, 1, 255, 5000})
            {
                PhraseInstance instance;
                instance.length = length;
                RenderContext context;
                controller.Run(&instance, context);
                const PhraseNoteList& rhythm = instance.definition.rhythm;
                for (const PhraseNoteEvent& event : rhythm.events)
                {
                    EXPECT_GE(event.start, 0) << value << " " << length;
                    EXPECT_GE(event.length, 0) << value << " " << length;
                }
                // Without a positive length there must be no events; for positive lengths any
                // number is accepted.
                EXPECT_TRUE(length > 0 || rhythm.CountEvents() == 0) << value << " " << length;
            }
            // A huge length stops at the cap of generated events instead of claiming gigabytes.
            if (value != 300.0f) continue;
            PhraseInstance huge;
            // At the largest int32_t, adding anything to a position near the end would overflow,
            // so the cap has to stop the loop long before that.
            huge.length = std::numeric_limits<int32_t>::max();
            RenderContext context;
            controller.Run(&huge, context);
            EXPECT_LE(huge.definition.rhythm.CountEvents(), PhraseNoteList::kMaxStoredEvents) << value;
        }
}
} // namespace modern_rhythms_test
