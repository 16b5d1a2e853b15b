/*
 * Checks rhythm generators that place onsets on regular or randomly split grids, using tick
 * tables, general properties such as a constant total length, and a second computation of the
 * merged grid. The usual path is that a Generator wraps a controller prepared by an Initialize
 * function with named values, Fill runs the matching Fill function for a length and time
 * signature, and Starts, Lengths and Levels turn the result into comparable vectors. A beat is 256
 * ticks. Negative levels are accents, -1 being the strong one, and positive levels are velocities.
 * Repeatable random splits need parameter 1 seeded before the fill.
 */
#include "generate/generators/DivisionRhythms.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/PatternRhythms.h"
#include "generate/generators/StressRhythms.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/generate/generators/RhythmGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

namespace division_rhythms_test
{

using namespace rhythm_generator_test;

// The accent count runs over events, not beats, and by default every fourth event is strong. In
// the first case steps of 170 would put the fourth event at 510; it snaps to 512, so the third
// event lasts 172 ticks and the next ones follow at 682 and 852. The strong accents fall on events
// 0 and 4, which are ticks 0 and 682.
TEST(SimpleDivisions, EvenStepsWithAnAccentEveryNth)
{
    struct Case
    {
        const char* label;
        Values values;
        int32_t length;
        RenderContext::TimeSignature signature;
        Ticks starts;
        Ticks lengths;
        Ticks levels;
    };
    // Choices measured in bars follow the time signature: a bar of 3/4 is 3 * 256 = 768 ticks, two
    // bars of 7/8 are 2 * 896 = 1792. The last event takes what remains, 2048 - 1536 = 512 or 2000
    // - 1792 = 208.
    const Case cases[] = {
        {"1/4T meets every third beat",
         {{"division", 8}},
         1024,
         {4, 4},
         {0, 170, 340, 512, 682, 852},
         {170, 170, 172, 170, 170, 172},
         {-1, -2, -2, -2, -1, -2}},
        {"no strong accent", {{"accentevery", 0}}, 768, {4, 4}, {0, 256, 512}, {256, 256, 256}, {-2, -2, -2}},
        {"every one strong", {{"accentevery", 1}}, 768, {4, 4}, {0, 256, 512}, {256, 256, 256}, {-1, -1, -1}},
        {"velocities instead of accents",
         {{"division", 9}, {"weakaccent", 90}, {"strgaccent", 120}, {"accentevery", 2}},
         512,
         {4, 4},
         {0, 128, 256, 384},
         {128, 128, 128, 128},
         {120, 90, 120, 90}},
        {"a bar of 3/4", {{"division", 19}}, 2048, {3, 4}, {0, 768, 1536}, {768, 768, 512}, {-1, -2, -2}},
        {"two bars of 7/8", {{"division", 20}}, 2000, {7, 8}, {0, 1792}, {1792, 208}, {-1, -2}},
        {"a choice past the table is four bars", {{"division", 99}}, 1024, {4, 4}, {0}, {1024}, {-1}},
        {"the last event is cut at the end", {}, 700, {4, 4}, {0, 256, 512}, {256, 256, 188}, {-1, -2, -2}},
        {"3/8 over a bar of 3/4", {{"division", 4}}, 768, {3, 4}, {0, 384}, {384, 384}, {-1, -2}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeSimpleDivisions, c.values);
        const PhraseNoteList rhythm = g.Fill(&FillSimpleDivisions, c.length, c.signature);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        EXPECT_EQ(Levels(rhythm), c.levels) << c.label;
        EXPECT_EQ(rhythm.length, c.length) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
            EXPECT_EQ(event.flags, PhraseNoteEvent::kGenerated) << c.label;
    }
    EXPECT_EQ(Generator(&InitializeSimpleDivisions).Fill(&FillSimpleDivisions, 0).CountEvents(), 0);
    // A tick 5 short of a beat moves up to it, one 6 short stays. Rounded triplet steps rely on
    // this: 3 * 170 = 510 would otherwise fall 2 more ticks behind the beat with each group of
    // three.
    EXPECT_EQ(SnapToBeat(251), 256);
    EXPECT_EQ(SnapToBeat(250), 250);
    EXPECT_EQ(SnapToBeat(1023), 1024);
}

// Each mask bit selects a division that flips its own stretches of the grid, and a stretch flipped
// twice is silent. With 1/8 covering 0 to 128 and 1/16 covering 0 to 64 and 128 to 192, the first
// 64 ticks cancel, which leaves 64 to 128 and 128 to 192. These two touch but stay separate
// events.
TEST(ToggleDivisions, TogglesAGridAndMergesRuns)
{
    struct Case
    {
        const char* label;
        int mask;
        int32_t length;
        Ticks starts;
        Ticks lengths;
    };
    // Thirds of a beat are not whole ticks (256 / 3 is 85.33), so their edges are rounded down one
    // by one to 0, 85, 170, 256, 341 and 426. The sounding 1/8T lengths are therefore 85, 86 and
    // 85.
    const Case cases[] = {
        {"1/4", 8, 512, {0, 256}, {256, 256}},
        {"1/8", 32, 512, {0, 256}, {128, 128}},
        {"1/8 and 1/16 cancel where both toggle", 32 | 128, 512, {64, 128, 320, 384}, {64, 64, 64, 64}},
        {"1/8T", 64, 512, {0, 170, 341}, {85, 86, 85}},
        {"nothing selected is one event over the whole beats", 0, 1024 + 100, {0}, {1024}},
        {"4/4 marks the first beat of every four", 1, 2048 + 256, {0, 1024, 2048}, {256, 256, 256}},
        {"3/4 and 1/4 leave the beats between", 2 | 8, 1536, {256, 512, 1024, 1280}, {256, 256, 256, 256}},
        {"shorter than a beat", 8, 200, {}, {}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeToggleDivisions, {{"toggle", float(c.mask)}});
        const PhraseNoteList rhythm = g.Fill(&FillToggleDivisions, c.length);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        // The list keeps the requested length even where the grid of whole beats ends earlier:
        // 1124 for an event that stops at 1024.
        EXPECT_EQ(rhythm.length, c.length) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            EXPECT_EQ(event.level, -1) << c.label;
            EXPECT_EQ(event.flags, PhraseNoteEvent::kGenerated) << c.label;
        }
    }
}

// A split replaces one interval by its two halves, so the sum stays at 1024 and n splits give n +
// 1 events. Modes and seeds lead to different cuts, so the test checks what must hold for all of
// them instead of exact tables.
TEST(Subdivision, SplitsKeepTheLengthInPowerOfTwoParts)
{
    for (int mode = 0; mode < 3; ++mode)
        for (int splits : {1, 3, 6, 32})
            for (const RandomState seed : {kSeedA, kSeedB, RandomState{3, 4}})
            {
                Generator g(&InitializeSubdivision, {{"mode", float(mode)}, {"numsub", float(splits)}});
                g.Seed(1, seed);
                const PhraseNoteList rhythm = g.Fill(&FillSubdivision, 1024);
                const Ticks lengths = Lengths(rhythm);
                EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0), 1024) << mode << " " << splits;
                // Only an upper bound, because 32 splits cannot all be made: 1024 ticks hold at
                // most 32 parts of 32 ticks, and that takes 31 splits.
                EXPECT_LE(rhythm.CountEvents(), splits + 1);
                int start = 0;
                for (const PhraseNoteEvent& event : rhythm.events)
                {
                    // Each event must begin where the one before ended, so the list has neither
                    // gaps nor overlaps.
                    EXPECT_EQ(event.start, start);
                    EXPECT_GE(event.length, 32);
                    EXPECT_EQ(1024 % event.length, 0) << event.length;
                    EXPECT_EQ(std::has_single_bit(unsigned(event.length)), true) << event.length;
                    EXPECT_EQ(event.level, event.start % 256 == 0 ? -1 : -2);
                    EXPECT_EQ(event.flags, PhraseNoteEvent::kGenerated);
                    start += event.length;
                }
                // Up to here the count is exact. Before a sixth split there are six intervals
                // adding up to 1024, so at least one is longer than 64 ticks and can still be
                // halved.
                if (splits <= 6)
                {
                    EXPECT_EQ(rhythm.CountEvents(), splits + 1) << mode << " " << splits;
                }
            }
}

TEST(Subdivision, EdgesOfTheLength)
{
    // One split of three beats falls on a beat.
    std::map<Ticks, int> seen;
    // The sixteen states must produce both cuts on a beat and no third one. Plain halving into 384
    // and 384 would leave the beat grid and appear as another key in the map.
    for (uint64_t s = 1; s <= 16; ++s)
    {
        Generator g(&InitializeSubdivision, {{"numsub", 1}});
        g.Seed(1, RandomState{s * 0x9E3779B97F4A7C15ull, ~s * 0xBF58476D1CE4E5B9ull});
        const PhraseNoteList rhythm = g.Fill(&FillSubdivision, 768);
        ++seen[Lengths(rhythm)];
        EXPECT_EQ(
            Generator(&InitializeSubdivision, {{"numsub", 1}}).Fill(&FillSubdivision, 1024).CountEvents(), 2);
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.contains(Ticks{256, 512}));
    EXPECT_TRUE(seen.contains(Ticks{512, 256}));

    for (int mode = 0; mode < 3; ++mode)
    {
        // Splitting stops once nothing of 64 ticks is left, and a very short phrase is still split once.
        Generator many(&InitializeSubdivision, {{"mode", float(mode)}, {"numsub", 32}});
        EXPECT_EQ(Lengths(many.Fill(&FillSubdivision, 128)), (Ticks{32, 32, 32, 32})) << mode;
        Generator tiny(&InitializeSubdivision, {{"mode", float(mode)}, {"numsub", 5}});
        // Halves round down, 41 / 2 = 20, and the odd tick stays uncovered at the end. The other
        // four splits are not made.
        EXPECT_EQ(Lengths(tiny.Fill(&FillSubdivision, 41)), (Ticks{20, 20})) << mode;
    }

    // Nothing to fill leaves the list as it was.
    Generator g(&InitializeSubdivision);
    PhraseNoteList kept;
    const int before = kept.CountEvents();
    // A default-constructed list must already hold events here; with none, the final comparison
    // would pass whatever the fill did.
    ASSERT_GT(before, 0);
    g.controller.rhythm_length = 0;
    kept.length = 0;
    FillSubdivision(g.controller, kept, 0, nullptr);
    EXPECT_EQ(kept.CountEvents(), before);
}

// Five splits give six lengths per row. All rows start from the same random state, so the tables
// also pin the order in which random numbers are drawn. Rounded halves lose ticks: 1100 goes to
// 550, 275, 137 and 68, and the six lengths of that row add up to 1097.
TEST(Subdivision, TablesForFixedSeeds)
{
    struct Case
    {
        const char* label;
        int mode;
        int32_t length;
        RenderContext::TimeSignature signature;
        Ticks lengths;
    };
    // In the 7/8 row the 896 ticks are cut at 256, and the remaining 640 halve to 320, 160, 80 and
    // 40.
    const Case cases[] = {
        {"random weighted, 4/4", 0, 1024, {4, 4}, {256, 128, 128, 128, 128, 256}},
        {"random, 4/4", 1, 1024, {4, 4}, {256, 64, 64, 64, 64, 512}},
        {"successive, 4/4", 2, 1024, {4, 4}, {256, 128, 32, 32, 64, 512}},
        {"random weighted, two bars of 3/4", 0, -2, {3, 4}, {256, 256, 256, 128, 128, 512}},
        // Three and a half beats split on a beat, then halve.
        {"successive, a bar of 7/8", 2, -1, {7, 8}, {256, 320, 80, 40, 40, 160}},
        {"random, not whole bars", 1, 1100, {4, 4}, {275, 68, 68, 68, 68, 550}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeSubdivision, {{"mode", float(c.mode)}, {"numsub", 5}});
        g.Seed(1, kSeedA);
        // A negative length counts bars, so -2 in 3/4 is 1536 ticks. This setting then takes the
        // place of the 4096 ticks handed to Fill.
        if (c.length < 0) g.controller.rhythm_length = c.length;
        const PhraseNoteList rhythm = g.Fill(&FillSubdivision, c.length < 0 ? 4096 : c.length, c.signature);
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
    }
}

namespace
{
// The merged grid of the divisions, computed point by point: every multiple of each step below the end, a
// point giving way to a following one closer than 17 ticks, and each point's level from the lowest division
// that reaches it.
std::pair<Ticks, Ticks> PolyPoints(std::vector<int> counts, int beats, int length)
{
    const int interval = beats * 256;
    std::map<int, int> points; // tick -> level
    for (size_t k = 0; k < counts.size(); ++k)
    {
        // The first division takes part even with a count of 0 or 1, the others only from 2 up. So
        // {0, 3, 0} over one beat gives steps of 256 and 85.
        if (k > 0 && counts[k] <= 1) continue;
        const int step = interval / std::max(1, counts[k]);
        // Lower divisions write first and keep their level on shared ticks: with 2 against 3, tick
        // 0 gets -1 although both reach it.
        for (int t = 0; t < length + step; t += step)
            if (!points.contains(t)) points[t] = -1 - int(k);
    }
    Ticks starts, levels;
    for (auto it = points.begin(); it != points.end(); ++it)
    {
        // Onsets in the last 16 ticks are dropped. With 3 over 1024 ticks, the point at 3 * 341 =
        // 1023 goes here instead of becoming a 1-tick event.
        if (it->first >= length - 16) break;
        auto next = std::next(it);
        // The neighbour is taken from the full map, even if it gives way itself: points at 0, 10
        // and 20 leave only 20.
        if (next != points.end() && next->first - it->first <= 16) continue;
        starts.push_back(it->first);
        levels.push_back(it->second);
    }
    return {starts, levels};
}
} // namespace

TEST(Subdivision, NoteListFormSplitsTheListsOwnLength)
{
    // The same intervals as the rhythm from the same state, as plain notes numbered from 1.
    for (int mode = 0; mode <= 2; ++mode)
        for (const int32_t length : {1024, 768, 1000})
        {
            Generator g(&InitializeSubdivision, {{"mode", float(mode)}, {"numsub", 9}});
            g.Seed(1, kSeedA);
            const PhraseNoteList rhythm = g.Fill(&FillSubdivision, length);
            NoteList list(length);
            // The controller is not seeded again after Fill, so equal intervals also show that
            // filling leaves the stored random state as it was.
            SubdivideNoteList(g.controller, list);
            ASSERT_EQ(list.CountNotes(), rhythm.CountEvents()) << mode << " " << length;
            for (int i = 0; i < list.CountNotes(); ++i)
            {
                const BasicNote& note = *list.notes.ItemAt(i);
                EXPECT_EQ(note.start, rhythm.EventAt(i).start);
                EXPECT_EQ(note.length, rhythm.EventAt(i).length);
                EXPECT_EQ(note.source, i + 1);
                EXPECT_EQ(note.velocity, 1.0f);
                EXPECT_EQ(note.note, 0);
            }
        }

    // More than 256 splits are not made; a list without length keeps its notes.
    Generator many(&InitializeSubdivision, {{"mode", 1}});
    many.controller.ParameterAt(1)->value = 5000.0f;
    // This length has room for 32768 intervals of 32 ticks, so the split limit ends the work and
    // not the lack of ticks.
    NoteList longList(1 << 20);
    SubdivideNoteList(many.controller, longList);
    EXPECT_EQ(longList.CountNotes(), 257);
    NoteList empty(0);
    empty.AddNote(BasicNote{.start = 5, .length = 7});
    SubdivideNoteList(many.controller, empty);
    EXPECT_EQ(empty.CountNotes(), 1);
}

TEST(Polyrhythm, OnsetsOfEveryDivision)
{
    Generator twoThree(&InitializePolyrhythm);
    const PhraseNoteList rhythm = twoThree.Fill(&FillPolyrhythm, 1024);
    // Two against three over four beats steps by 512 and 341. An event lasts until the next onset
    // or the end, so the last one runs from 682 to 1024, 342 ticks.
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 341, 512, 682}));
    EXPECT_EQ(Levels(rhythm), (Ticks{-1, -2, -1, -2}));
    EXPECT_EQ(Lengths(rhythm), (Ticks{341, 171, 170, 342}));

    Generator near(&InitializePolyrhythm, {{"div1", 16}, {"div2", 15}});
    const PhraseNoteList close = near.Fill(&FillPolyrhythm, 256);
    // The second division's 68-tick steps come 4, 8 and 12 ticks after the first's 64-tick steps and win.
    EXPECT_EQ(Starts(close), (Ticks{0, 68, 136, 204}));
    EXPECT_EQ(Levels(close), (Ticks{-1, -2, -2, -2}));

    struct Case
    {
        std::vector<int> counts;
        int beats;
        int length;
    };
    const Case cases[] = {
        {{3, 4, 5}, 4, 2048}, {{2, 3, 0}, 3, 1536}, {{5, 7, 1}, 2, 1000},  {{16, 15, 13}, 1, 2048},
        {{7, 2, 9}, 7, 1792}, {{0, 3, 0}, 1, 600},  {{1, 1, 1}, 16, 8192}, {{12, 9, 8}, 3, 3000},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializePolyrhythm, {{"div1", float(c.counts[0])},
                                            {"div2", float(c.counts[1])},
                                            {"div3", float(c.counts[2])},
                                            {"beats", float(c.beats)}});
        const PhraseNoteList made = g.Fill(&FillPolyrhythm, c.length);
        const auto [starts, levels] = PolyPoints(c.counts, c.beats, c.length);
        EXPECT_EQ(Starts(made), starts) << c.counts[0] << ":" << c.counts[1] << ":" << c.counts[2];
        EXPECT_EQ(Levels(made), levels) << c.counts[0] << ":" << c.counts[1] << ":" << c.counts[2];
        for (int i = 0; i < made.CountEvents(); ++i)
        {
            const int end = i + 1 < made.CountEvents() ? made.EventAt(i + 1).start : c.length;
            EXPECT_EQ(made.EventAt(i).length, end - made.EventAt(i).start);
            EXPECT_EQ(made.EventAt(i).flags, 0u);
        }
    }
    // The whole phrase lies within the last 16 ticks, where onsets are dropped, so not even the
    // one at 0 remains.
    EXPECT_EQ(Generator(&InitializePolyrhythm).Fill(&FillPolyrhythm, 16).CountEvents(), 0);
}

TEST(DivisionRhythms, RunsAreRepeatableAndHostileValuesStayInRange)
{
    PhraseController controller;
    InitializeSubdivision(controller);
    ASSERT_NE(controller.callback, nullptr);
    controller.ParameterAt(1)->random_state = kSeedB;
    PhraseInstance instance;
    instance.length = 4096;
    RenderContext context;
    controller.Run(&instance, context);
    // This has to be a copy, because the second run overwrites the rhythm in the instance.
    const PhraseNoteList first = instance.definition.rhythm;
    controller.Run(&instance, context);
    EXPECT_EQ(Lengths(instance.definition.rhythm), Lengths(first));
    // Run works from the stored state without changing it, so repeated runs agree until
    // PrepareForRun draws a new state.
    EXPECT_EQ(controller.ParameterAt(1)->random_state, kSeedB);
    controller.PrepareForRun();
    EXPECT_NE(controller.ParameterAt(1)->random_state, kSeedB);

    // Comparisons with NaN are false, so a clamp built from plain comparisons can let it through.
    // The loop asks only that onsets stay within the 2048 ticks, not which rhythm comes out.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [initialize, fill] : {std::pair{&InitializeSimpleDivisions, &FillSimpleDivisions},
                                    std::pair{&InitializeToggleDivisions, &FillToggleDivisions},
                                    std::pair{&InitializeSubdivision, &FillSubdivision},
                                    std::pair{&InitializePolyrhythm, &FillPolyrhythm}})
        for (float value : {nan, -1e30f, 1e30f, -5.0f})
        {
            Generator g(initialize);
            for (int i = 0; i < g.controller.CountParameters(); ++i)
                g.controller.SetParamValue(i, value);
            const PhraseNoteList rhythm = g.Fill(fill, 2048);
            for (const PhraseNoteEvent& event : rhythm.events)
            {
                EXPECT_GE(event.start, 0) << g.controller.name.String() << " " << value;
                EXPECT_LT(event.start, 2048) << g.controller.name.String() << " " << value;
            }
        }
}

TEST(RhythmGenerators, AHugeLengthStopsAtTheStoredEventLimit)
{
    // A damaged length setting must not claim gigabytes or minutes: each generator, at its finest setting,
    // stops at what a stored list may hold.
    struct Case
    {
        void (*initialize)(PhraseController&);
        FillFunction fill;
        Values values;
    };
    const Case cases[] = {
        {&InitializeSimpleDivisions, &FillSimpleDivisions, {{"division", 18}}},
        {&InitializeToggleDivisions, &FillToggleDivisions, {{"toggle", 128 | 64}}},
        {&InitializePolyrhythm, &FillPolyrhythm, {{"div1", 16}, {"div2", 15}, {"div3", 13}, {"beats", 4}}},
        {&InitializeSubdivision, &FillSubdivision, {{"numsub", 32}}},
        {&InitializeEuclideanRhythm, &FillEuclideanRhythm, {{"steps", 4}, {"density", 4}, {"division", 5}}},
        {&InitializeSmoothRhythm, &FillSmoothRhythm, {{"smallestdur", 0}, {"longestdur", 0}}},
        {&InitializeRetroRhythm, &FillRetroRhythm, {{"insert", 2}}},
        {&InitializeProbabilisticRhythm, &FillProbabilisticRhythm, {{"division", 0}, {"density", 1}}},
        {&InitializeGenericRhythm, &FillGenericRhythm, {{"density", 4}, {"phints", 3}}},
    };
    for (const Case& c : cases)
    {
        Generator g(c.initialize, c.values);
        const PhraseNoteList rhythm = g.Fill(c.fill, std::numeric_limits<int32_t>::max());
        // An empty result would satisfy the limit too, so at least one event is required.
        EXPECT_GT(rhythm.CountEvents(), 0) << g.controller.name.String();
        EXPECT_LE(rhythm.CountEvents(), kMaxGeneratedEvents) << g.controller.name.String();
        // The limit cuts the number of events; the list still reports the full requested length.
        EXPECT_EQ(rhythm.length, std::numeric_limits<int32_t>::max()) << g.controller.name.String();
    }
}
} // namespace division_rhythms_test
