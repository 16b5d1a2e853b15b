/*
 * Checks three rhythm generators: Euclidean, smooth and retro. Most tests set parameters by key
 * through a small wrapper and fill a rhythm of a given length; a few go through the controller's
 * Run, which also settles the length from the metre and stores the result in the phrase. Euclidean
 * patterns are compared with a second algorithm written here and, where node is installed, with
 * the tonal package. The smooth and retro generators draw at random, so they are tested by rules
 * that hold for several seeds, by tables for one fixed seed, and by how their random state is kept
 * between runs.
 */
#include "generate/generators/PatternRhythms.h"

#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/generate/generators/RhythmGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pattern_rhythms_test
{

namespace
{
using namespace rhythm_generator_test;
using Pattern = std::vector<bool>;

// An empty variable counts as unset. The fallback climbs four levels from this source file:
// generators, generate, tests, then the root.
std::filesystem::path SourceTree()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path());
}

// Bjorklund's pairing of sequences: k groups "1" and n - k groups "0"; each round appends one remainder group
// to each leading group until at most one remainder group is left. It yields the same pattern as the
// generator's level construction up to rotation.
Pattern PairingBjorklund(int n, int k)
{
    std::vector<Pattern> heads(k, Pattern{true});
    std::vector<Pattern> rest(n - k, Pattern{false});
    while (rest.size() > 1)
    {
        const size_t m = std::min(heads.size(), rest.size());
        std::vector<Pattern> paired;
        for (size_t i = 0; i < m; ++i)
        {
            Pattern joined = heads[i];
            joined.insert(joined.end(), rest[i].begin(), rest[i].end());
            paired.push_back(joined);
        }
        // Whichever side had more groups supplies the next remainder. With equal numbers it is
        // empty and the loop ends.
        std::vector<Pattern> left = heads.size() > m ? std::vector<Pattern>(heads.begin() + m, heads.end())
                                                     : std::vector<Pattern>(rest.begin() + m, rest.end());
        heads = paired;
        rest = left;
    }
    Pattern all;
    for (const auto* groups : {&heads, &rest})
        for (const Pattern& group : *groups)
            all.insert(all.end(), group.begin(), group.end());
    return all;
}

Pattern RotatedLeft(const Pattern& pattern, size_t by)
{
    Pattern rotated(pattern.begin() + by, pattern.end());
    rotated.insert(rotated.end(), pattern.begin(), pattern.begin() + by);
    return rotated;
}

// The left rotation that turns from into to, or -1.
int RotationBetween(const Pattern& from, const Pattern& to)
{
    for (size_t r = 0; r < from.size(); ++r)
        if (RotatedLeft(from, r) == to) return static_cast<int>(r);
    return -1;
}

Pattern FromText(const std::string& text)
{
    Pattern pattern;
    for (char c : text)
        pattern.push_back(c == '1');
    return pattern;
}

// Step numbers (from 1) of the hits.
std::vector<int> HitSteps(const Pattern& pattern)
{
    std::vector<int> steps;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i]) steps.push_back(static_cast<int>(i) + 1);
    return steps;
}

// Keys that are not passed keep the values the initialiser gave them.
PhraseNoteList Euclidean(int32_t length, std::initializer_list<std::pair<const char*, float>> values)
{
    Generator g(&InitializeEuclideanRhythm);
    for (const auto& [key, value] : values)
        g.Set(key, value);
    return g.Fill(&FillEuclideanRhythm, length);
}

// The hits of a run on the quarter grid, one step per beat.
Pattern EuclideanRun(int n, int k, int offset = 0, bool mirror = false)
{
    const PhraseNoteList rhythm = Euclidean(n * 256, {{"steps", float(n)},
                                                      {"density", float(k)},
                                                      {"offset", float(offset)},
                                                      {"mirror", mirror ? 1.0f : 0.0f},
                                                      {"division", 0}});
    Pattern pattern(n, false);
    for (const PhraseNoteEvent& event : rhythm.events)
        pattern[event.start / 256] = true;
    return pattern;
}
} // namespace

TEST(EuclideanRhythm, PatternsOfThePublishedExamples)
{
    const std::pair<std::array<int, 2>, std::vector<int>> cases[] = {
        {{8, 3}, {2, 5, 8}},         {{16, 10}, {1, 3, 4, 6, 7, 9, 11, 12, 14, 15}},
        {{16, 4}, {4, 8, 12, 16}},   {{16, 1}, {16}},
        {{12, 5}, {2, 4, 7, 9, 12}}, {{5, 5}, {1, 2, 3, 4, 5}},
    };
    for (const auto& [nk, steps] : cases)
    {
        // Each example is checked twice, once on the pattern builder alone and once through the
        // generator, so a failure in only the second points at the parameters or the grid.
        EXPECT_EQ(HitSteps(BuildEuclideanPattern(nk[0], nk[1])), steps) << nk[1] << " in " << nk[0];
        EXPECT_EQ(HitSteps(EuclideanRun(nk[0], nk[1])), steps) << nk[1] << " in " << nk[0];
    }
}

TEST(EuclideanRhythm, EveryCountUpToThirtyTwoIsABjorklundPatternAndMatchesTonal)
{
    const std::filesystem::path source = SourceTree();
    const std::filesystem::path script = source / "tests" / "generate" / "generators" / "euclid_patterns.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    std::map<std::pair<int, int>, Pattern> outside;
    // Without node or the package the outside comparison is dropped on a developer's machine, but
    // the test fails where CI is set, so it can't go missing there unnoticed.
    if (std::system("node --version > /dev/null 2>&1") == 0 && std::filesystem::exists(tonal))
    {
        const std::string command = "node " + script.string() + " " + tonal.string();
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        char buffer[4096];
        // Reads until the pipe is empty before closing it, so that the script can finish writing
        // and its exit status means something.
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, got);
        EXPECT_EQ(pclose(pipe), 0) << command;
        std::istringstream lines(text);
        int n = 0, k = 0;
        std::string bits;
        while (lines >> n >> k >> bits)
            outside[{n, k}] = FromText(bits);
        // One line for each pair with 1 <= k <= n <= 32, which makes 528. A short list would
        // otherwise only show up as an exception from at() in the loop below.
        EXPECT_EQ(outside.size(), 32u * 33u / 2u);
    }
    else if (std::getenv("CI") != nullptr)
        FAIL() << "node or the tonal package is missing at " << tonal;

    for (int n = 1; n <= 32; ++n)
        for (int k = 1; k <= n; ++k)
        {
            const Pattern ours = BuildEuclideanPattern(n, k);
            ASSERT_EQ(ours.size(), size_t(n)) << k << " in " << n;
            // Compared up to rotation only, because the two constructions may start the same cycle
            // at different steps.
            EXPECT_EQ(RotationBetween(ours, PairingBjorklund(n, k)) >= 0, true) << k << " in " << n;
            EXPECT_EQ(EuclideanRun(n, k), ours) << k << " in " << n;
            if (outside.empty()) continue;
            // tonal starts on a hit; the generator reaches its pattern by starting at the rotation's entry.
            const Pattern& theirs = outside.at({n, k});
            const int r = RotationBetween(ours, theirs);
            ASSERT_GE(r, 0) << k << " in " << n;
            // The offset parameter is a left rotation, so the distance found above can be passed
            // in as it is; it is below n and therefore in range.
            EXPECT_EQ(EuclideanRun(n, k, r), theirs) << k << " in " << n << " offset " << r;
        }
    // Comes last on purpose: all comparisons that need no package have run by now, and the test is
    // reported as skipped rather than passed.
    if (outside.empty()) GTEST_SKIP() << "node or the tonal package is not installed";
}

TEST(EuclideanRhythm, DivisionsMirrorAndOffset)
{
    struct Case
    {
        const char* label;
        int32_t length;
        std::vector<std::pair<const char*, float>> values;
        // Triplet starts are rounded down from the exact grid instead of adding up rounded steps.
        // A quarter triplet is 512/3 ticks, so the starts are 0, 170, 341 and 512, while adding
        // 170 each time would reach only 510.
        Ticks starts;
        int length0;
    };
    // A density below 1 is a share of the steps: 0.5 of 8 gives 4 hits. A density above the number
    // of steps fills them all, so 9 in 4 plays every step. Mirroring 01001001 gives 10010010,
    // which for this pattern equals an offset of 1.
    const Case cases[] = {
        {"defaults over two bars", 2048, {}, {0, 256, 384, 640, 768, 1024, 1280, 1408, 1664, 1792}, 128},
        {"3 in 8", 1024, {{"steps", 8}, {"density", 3}}, {128, 512, 896}, 128},
        {"3 in 8 mirrored", 1024, {{"steps", 8}, {"density", 3}, {"mirror", 1}}, {0, 384, 768}, 128},
        {"3 in 8 from entry 1", 1024, {{"steps", 8}, {"density", 3}, {"offset", 1}}, {0, 384, 768}, 128},
        {"offset past the steps starts at 0",
         1024,
         {{"steps", 8}, {"density", 3}, {"offset", 9}},
         {128, 512, 896},
         128},
        {"more hits than steps",
         512,
         {{"steps", 4}, {"density", 9}, {"division", 2}},
         {0, 64, 128, 192, 256, 320, 384, 448},
         64},
        {"a fraction of the steps",
         512,
         {{"steps", 8}, {"density", 0.5f}, {"division", 2}},
         {64, 192, 320, 448},
         64},
        {"1/4T", 1024, {{"steps", 3}, {"density", 3}, {"division", 3}}, {0, 170, 341, 512, 682, 853}, 170},
        {"1/8T", 512, {{"steps", 6}, {"density", 6}, {"division", 4}}, {0, 85, 170, 256, 341, 426}, 85},
        {"1/16T",
         512,
         {{"steps", 12}, {"density", 12}, {"division", 5}},
         {0, 42, 85, 128, 170, 212, 256, 298, 341, 384, 426, 468},
         42},
        {"a division past the table is 1/16T",
         256,
         {{"steps", 1}, {"density", 1}, {"division", 9}},
         {0, 42, 85, 128, 170, 212},
         42},
        {"a length that is not whole bars",
         700,
         {{"steps", 4}, {"density", 3}},
         {0, 128, 256, 512, 640},
         128},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeEuclideanRhythm);
        for (const auto& [key, value] : c.values)
            g.Set(key, value);
        const PhraseNoteList rhythm = g.Fill(&FillEuclideanRhythm, c.length);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(rhythm.length, c.length) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            // The length is the same for every note, also for the last one: in the phrase of 700
            // ticks the hit at 640 keeps its 128 ticks and sounds until 768.
            EXPECT_EQ(event.length, c.length0) << c.label;
            EXPECT_EQ(event.flags, PhraseNoteEvent::kAbsoluteNote) << c.label;
            EXPECT_EQ(event.note_index, 60) << c.label;
            EXPECT_EQ(event.level, -1) << c.label;
        }
    }
}

TEST(EuclideanRhythm, RunFillsThePhraseAndHostileValuesStayInRange)
{
    PhraseController controller;
    InitializeEuclideanRhythm(controller);
    ASSERT_NE(controller.callback, nullptr);
    controller.rhythm_length = -1; // one bar of 7/8
    PhraseInstance instance;
    instance.length = 4096;
    RenderContext context;
    context.signature = {7, 8};
    controller.Run(&instance, context);
    EXPECT_EQ(instance.definition.rhythm.length, 896);
    // The default pattern 10110110 is cut after seven eighths, 7 * 128 = 896 ticks. The phrase
    // length of 4096 plays no part, since the rhythm length asks for one bar.
    EXPECT_EQ(Starts(instance.definition.rhythm), (Ticks{0, 256, 384, 640, 768}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // All five parameters take the value at once. NaN and numbers far outside the integer range
    // must still end up as usable settings that produce hits inside the phrase.
    for (float value : {nan, -1e30f, 1e30f, -5.0f})
    {
        Generator g(&InitializeEuclideanRhythm);
        for (const char* key : {"steps", "density", "offset", "mirror", "division"})
            g.Set(key, value);
        const PhraseNoteList rhythm = g.Fill(&FillEuclideanRhythm, 1024);
        EXPECT_GT(rhythm.CountEvents(), 0) << value;
        for (const PhraseNoteEvent& event : rhythm.events)
            EXPECT_LT(event.start, 1024) << value;
    }
    // A length of zero or less gives an empty rhythm.
    EXPECT_EQ(Euclidean(0, {}).CountEvents(), 0);
    EXPECT_EQ(Euclidean(-256, {}).CountEvents(), 0);
}

// The limit is an index into note lengths that start at 32 ticks and double each time. Tick 256
// has limit 3, so the longest note that may start there lasts 256 ticks. The flag adds one step
// when the tick lies one unit into a group of four, as 128 does in 512, but not three units in, as
// 384 does.
TEST(SmoothRhythm, MetricLimits)
{
    const std::array<int, 3> cases[] = {
        {0, 5, 5},   {2048, 5, 5}, {512, 4, 5}, {256, 3, 4},  {768, 3, 3}, {128, 2, 3},
        {640, 2, 3}, {384, 2, 2},  {64, 1, 2},  {192, 1, 1},  {320, 1, 2}, {32, 0, 1},
        {96, 0, 0},  {160, 0, 1},  {16, 0, 0},  {1056, 0, 1},
    };
    for (const auto& [tick, plain, with121] : cases)
    {
        EXPECT_EQ(SmoothMetricLimit(tick, false), plain) << tick;
        EXPECT_EQ(SmoothMetricLimit(tick, true), with121) << tick;
    }
}

TEST(SmoothRhythm, WalksWithinTheRangeAndTheMetre)
{
    const int durations[] = {32, 64, 128, 256, 512, 1024, 2048};
    struct Case
    {
        int shortest;
        int longest;
        bool with121;
    };
    const Case cases[] = {{2, 3, false}, {2, 3, true},  {0, 5, false},
                          {0, 5, true},  {1, 2, false}, {3, 2, false}};
    for (const Case& c : cases)
        for (const RandomState seed : {kSeedA, kSeedB, RandomState{1, 2}, RandomState{7, 0x99}})
        {
            Generator g(&InitializeSmoothRhythm);
            g.Set("smallestdur", float(c.shortest))
                .Set("longestdur", float(c.longest))
                .Set("allow121", c.with121);
            g.controller.ParameterAt(0)->random_state = seed;
            // Not a whole number of bars, so the walk also has to end properly in the middle of
            // one.
            const int32_t length = 8 * 1024 + 384;
            const PhraseNoteList rhythm = g.Fill(&FillSmoothRhythm, length);
            ASSERT_GT(rhythm.CountEvents(), 0);
            EXPECT_EQ(rhythm.EventAt(0).start, 0);
            int expectedStart = 0;
            int previous = -1;
            for (int i = 0; i < rhythm.CountEvents(); ++i)
            {
                const PhraseNoteEvent& event = rhythm.EventAt(i);
                // Every note starts where the one before it ended, so the rhythm has neither gaps
                // nor overlaps.
                EXPECT_EQ(event.start, expectedStart);
                const int index = int(std::find(std::begin(durations), std::end(durations), event.length) -
                                      std::begin(durations));
                ASSERT_LT(index, 7) << event.length;
                // The two settings count from different lengths: smallestdur 0 is 32 ticks, but
                // longestdur 0 is 64. A longestdur of 3 therefore allows index 4, which is 512
                // ticks.
                EXPECT_LE(index, c.longest + 1);
                // The first note has no predecessor to compare with, so the step rule and the
                // metre are checked from the second note on.
                if (i > 0)
                {
                    // Each step keeps its length or moves one step, and a note never starts where the metre
                    // forbids its length (a lone 32nd is the way out).
                    EXPECT_TRUE(index == 0 || std::abs(index - previous) <= 1) << previous << "->" << index;
                    EXPECT_LE(index, SmoothMetricLimit(event.start, c.with121)) << event.start;
                    // With 3 and 2 both settings name the same length, 256 ticks; that
                    // single-length case gets an exact check of its own after the loop.
                    if (c.shortest <= c.longest)
                    {
                        EXPECT_GE(index, c.shortest);
                    }
                }
                previous = index;
                expectedStart = event.start + event.length;
            }
            // The last note may run past the end, but the walk must not stop before it.
            EXPECT_GE(expectedStart, length);
        }

    // Quarters only: pure quarter notes.
    Generator quarters(&InitializeSmoothRhythm);
    quarters.Set("smallestdur", 3).Set("longestdur", 2);
    const PhraseNoteList rhythm = quarters.Fill(&FillSmoothRhythm, 1024 + 512);
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 256, 512, 768, 1024, 1280}));
    EXPECT_EQ(Lengths(rhythm), (Ticks{256, 256, 256, 256, 256, 256}));
}

// Pins the exact sequence of draws. A change in their number or order shows here even if the
// result still obeys the rules of the walk.
TEST(SmoothRhythm, TableForAFixedSeed)
{
    Generator g(&InitializeSmoothRhythm);
    g.controller.ParameterAt(0)->random_state = kSeedA;
    const PhraseNoteList rhythm = g.Fill(&FillSmoothRhythm, 2048 + 256);
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 128, 256, 512, 768, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 2048}));
    EXPECT_EQ(Lengths(rhythm), (Ticks{128, 128, 256, 256, 256, 128, 128, 128, 128, 128, 128, 256, 256}));
}

TEST(RetroRhythm, Figures)
{
    struct Case
    {
        const char* label;
        int mask;
        int length;
        int32_t phrase;
        Ticks starts;
        Ticks lengths;
    };
    // Each figure is placed around every whole beat of 256 ticks. In a phrase of 512, sixteenths
    // around beat 0 fall at 64 and -64, and the latter wraps to 448. Eighths around neighbouring
    // beats meet, so 128 is produced by beat 0 and again by beat 256 but kept once. With 600 ticks
    // there are two whole beats, and -64 wraps to 536, measured from the phrase's end and not the
    // last beat's.
    const Case cases[] = {
        {"one note on beat, short", 1, 0, 768, {0, 256, 512}, {64, 64, 64}},
        {"one note on beat, long", 1, 2, 512, {0, 256}, {128, 128}},
        {"no pattern counts as one note on beat", 0, 1, 512, {0, 256}, {96, 96}},
        {"sixteenths around the beat wrap at the start", 2, 1, 512, {64, 192, 320, 448}, {48, 48, 48, 48}},
        {"eighths around the beat are made once", 4, 1, 768, {128, 384, 640}, {48, 48, 48}},
        {"a sixteenth before the beat", 8, 1, 512, {0, 192, 256, 448}, {96, 48, 96, 48}},
        {"an eighth before the beat", 16, 1, 512, {0, 128, 256, 384}, {96, 48, 96, 48}},
        {"a length that is not whole beats", 2, 1, 600, {64, 192, 320, 536}, {48, 48, 48, 48}},
        {"shorter than a beat", 31, 1, 200, {}, {}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeRetroRhythm);
        // The length setting gives 64, 96 or 128 ticks for a note on the beat. Notes beside the
        // beat get 48 where the beat gets 96.
        g.Set("insert", float(c.mask)).Set("length", float(c.length));
        const PhraseNoteList rhythm = g.Fill(&FillRetroRhythm, c.phrase);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        EXPECT_EQ(rhythm.length, c.phrase) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            EXPECT_EQ(event.flags, 0u) << c.label;
            EXPECT_EQ(event.level, -1) << c.label;
        }
    }
}

TEST(RetroRhythm, TableForAFixedSeed)
{
    Generator g(&InitializeRetroRhythm);
    g.controller.ParameterAt(0)->random_state = kSeedA;
    // Beat by beat: a note on the beat; eighths around it; a sixteenth before and a note on the beat;
    // sixteenths around it; a sixteenth before and a note on the beat.
    const PhraseNoteList rhythm = g.Fill(&FillRetroRhythm, 1024 + 256);
    // The second beat, at 256, has eighths around it, so 128 and 384 sound and 256 itself stays
    // silent. One note for the first beat and two for each of the other four make nine.
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 128, 384, 448, 512, 704, 832, 960, 1024}));
    EXPECT_EQ(Lengths(rhythm), (Ticks{96, 48, 48, 48, 96, 48, 48, 48, 96}));
}

TEST(PatternRhythms, RunsRepeatUntilTheStateIsRenewed)
{
    for (auto* initialize : {&InitializeSmoothRhythm, &InitializeRetroRhythm})
    {
        PhraseController controller;
        initialize(controller);
        controller.ParameterAt(0)->random_state = kSeedB;
        PhraseInstance instance;
        instance.length = 4096;
        RenderContext context;
        controller.Run(&instance, context);
        // Copied, because the next Run writes its rhythm to the same place.
        const PhraseNoteList first = instance.definition.rhythm;
        controller.Run(&instance, context);
        EXPECT_EQ(Starts(instance.definition.rhythm), Starts(first)) << controller.name.String();
        EXPECT_EQ(Lengths(instance.definition.rhythm), Lengths(first)) << controller.name.String();
        // A run works from the stored state without advancing it, which is what makes the second
        // run equal to the first.
        EXPECT_EQ(controller.ParameterAt(0)->random_state, kSeedB) << controller.name.String();

        // This is the step that moves to a new variation; calling Run alone would repeat the same
        // rhythm.
        controller.PrepareForRun();
        EXPECT_NE(controller.ParameterAt(0)->random_state, kSeedB);
        controller.Run(&instance, context);
        EXPECT_NE(Starts(instance.definition.rhythm), Starts(first)) << controller.name.String();
    }

    // A zero state is seeded in place once, then kept.
    PhraseController controller;
    InitializeSmoothRhythm(controller);
    PhraseNoteList rhythm;
    FillSmoothRhythm(controller, rhythm, 4096, nullptr);
    const RandomState seeded = controller.ParameterAt(0)->random_state;
    EXPECT_NE(seeded.s0, 0u);
    // The second fill must find the seeded state and leave it as it is, or the rhythm would change
    // with every fill.
    FillSmoothRhythm(controller, rhythm, 4096, nullptr);
    EXPECT_EQ(controller.ParameterAt(0)->random_state, seeded);
}
} // namespace pattern_rhythms_test
