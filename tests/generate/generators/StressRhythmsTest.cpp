#include "generate/generators/StressRhythms.h"

#include "generate/generators/GeneratorSetups.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/generate/generators/RhythmGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace stress_rhythms_test
{

using namespace rhythm_generator_test;

TEST(StressRhythmUtilities, StressLevels)
{
    std::vector<StressRhythmRecord> records = {{0, -1}, {64, -1}, {128, -1}, {256, -1}, {416, -1}, {640, -1}};
    const std::pair<int, Ticks> modes[] = {
        {1, {-1, -1, -1, -1, -1, -1}},
        {2, {-1, -2, -2, -1, -2, -2}},
        {3, {-1, -3, -2, -1, -3, -2}},
        {7, {-1, -3, -2, -1, -3, -2}}, // leaves the levels as they were
    };
    for (const auto& [mode, levels] : modes)
    {
        AssignStressLevels(records, mode);
        Ticks made;
        for (const StressRhythmRecord& record : records)
            made.push_back(record.level);
        EXPECT_EQ(made, levels) << mode;
    }
}

TEST(ProbabilisticRhythm, StartsOnTheFirstSlotAndFollowsTheStressTable)
{
    for (int scheme = 0; scheme < 4; ++scheme)
        for (const RandomState seed : {kSeedA, kSeedB, RandomState{9, 10}})
        {
            Generator g(&InitializeProbabilisticRhythm, {{"stresslevels", float(scheme)}, {"density", 0.3f}});
            g.Seed(2, seed);
            const PhraseNoteList rhythm = g.Fill(&FillProbabilisticRhythm, 1536, {3, 4});
            ASSERT_GT(rhythm.CountEvents(), 0);
            EXPECT_EQ(rhythm.EventAt(0).start, 0);
            EXPECT_EQ(rhythm.EventAt(0).level, scheme == 3 ? -2 : -1);
            // ⌊(0.3 + 0.02) × 12⌋ eighths.
            EXPECT_EQ(rhythm.CountEvents(), 3);
        }

    struct Case
    {
        const char* label;
        Values values;
        int32_t length;
        RenderContext::TimeSignature signature;
        Ticks starts;
        Ticks lengths;
    };
    // Expected at the "Expected" end: the random share is 0.04, so the stress table decides the slots.
    const Case cases[] = {
        {"every eighth",
         {{"density", 1.0f}},
         1024,
         {4, 4},
         {0, 128, 256, 384, 512, 640, 768, 896},
         Ticks(8, 128)},
        {"the beats of the sixteenths",
         {{"division", 0}, {"density", 0.25f}, {"randomness", 1.0f}},
         1024,
         {4, 4},
         {0, 256, 512, 768},
         {256, 256, 256, 256}},
        {"half the eighths of two 4/4 bars",
         {{"density", 0.5f}, {"randomness", 1.0f}},
         2048,
         {4, 4},
         {0, 256, 512, 768, 1024, 1280, 1536, 1792},
         Ticks(8, 256)},
        {"the strong quarters of 3/4",
         {{"division", 2}, {"density", 0.25f}, {"randomness", 1.0f}},
         3072,
         {3, 4},
         {0, 1024, 2048},
         {1024, 1024, 1024}},
        {"a phrase shorter than a division", {{"division", 5}}, 600, {4, 4}, {0}, {600}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeProbabilisticRhythm, c.values);
        g.Seed(2, kSeedA);
        const PhraseNoteList rhythm = g.Fill(&FillProbabilisticRhythm, c.length, c.signature);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        EXPECT_EQ(rhythm.length, c.length) << c.label;
    }
}

TEST(ProbabilisticRhythm, TablesForFixedSeeds)
{
    struct Case
    {
        const char* label;
        int32_t length;
        RenderContext::TimeSignature signature;
        Ticks starts;
        Ticks levels;
    };
    // Ten of sixteen eighths in 4/4, eight of twelve in 3/4; 7/8 has no stress table, so every slot weighs
    // 0.8 and every event is strong.
    const Case cases[] = {
        {"4/4",
         2048,
         {4, 4},
         {0, 128, 256, 384, 640, 768, 1024, 1536, 1664, 1792},
         {-1, -2, -2, -2, -2, -2, -2, -1, -2, -1}},
        {"3/4", 1536, {3, 4}, {0, 128, 256, 384, 640, 768, 896, 1024}, {-1, -2, -2, -2, -2, -1, -2, -3}},
        {"7/8",
         1792,
         {7, 8},
         {0, 128, 256, 384, 640, 768, 896, 1536, 1664},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"not whole bars", 1400, {4, 4}, {0, 128, 256, 384, 768, 1024}, {-1, -2, -2, -2, -2, -2}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeProbabilisticRhythm, {{"stresslevels", 2}});
        g.Seed(2, kSeedB);
        const PhraseNoteList rhythm = g.Fill(&FillProbabilisticRhythm, c.length, c.signature);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Levels(rhythm), c.levels) << c.label;
    }
}

TEST(GenericRhythm, CountsGridsAndLevels)
{
    struct Case
    {
        const char* label;
        float density;
        int placement;
        int32_t length;
        int events;
        int unit;
    };
    const Case cases[] = {
        {"a note a beat on eighths", 1.0f, 1, 1024, 4, 128},
        {"a note a beat on quarters", 1.0f, 0, 1024, 4, 256},
        {"two a beat on sixteenths", 2.0f, 2, 1024, 8, 64},
        {"two a beat without sixteenths", 2.0f, 1, 1024, 8, 128},
        {"four a beat on thirty-seconds", 4.0f, 3, 1024, 16, 32},
        {"four a beat capped by quarters", 4.0f, 0, 1024, 4, 256},
        {"a sparse phrase", 0.3f, 3, 2048, 2, 256},
        {"no density still one note", 0.0f, 1, 1024, 1, 256},
        {"not whole beats", 1.0f, 1, 1100, 4, 128},
        {"shorter than a beat", 4.0f, 3, 200, 0, 32},
    };
    for (const Case& c : cases)
        for (const RandomState seed : {kSeedA, kSeedB, RandomState{5, 6}})
        {
            Generator g(&InitializeGenericRhythm, {{"density", c.density}, {"phints", float(c.placement)}});
            g.Seed(0, seed);
            const PhraseNoteList rhythm = g.Fill(&FillGenericRhythm, c.length);
            ASSERT_EQ(rhythm.CountEvents(), c.events) << c.label;
            std::set<int> starts;
            for (int i = 0; i < rhythm.CountEvents(); ++i)
            {
                const PhraseNoteEvent& event = rhythm.EventAt(i);
                starts.insert(event.start);
                EXPECT_EQ(event.start % c.unit, 0) << c.label << " " << event.start;
                EXPECT_LT(event.start, c.length) << c.label;
                const int end = i + 1 < rhythm.CountEvents() ? rhythm.EventAt(i + 1).start : c.length;
                EXPECT_EQ(event.length, end - event.start) << c.label;
                EXPECT_EQ(event.level, -1) << c.label;
            }
            EXPECT_EQ(int(starts.size()), c.events) << c.label;
            if (c.events > 0)
            {
                EXPECT_EQ(rhythm.EventAt(0).start, 0) << c.label;
            }
        }

    // Quarters at one a beat take every beat.
    Generator quarters(&InitializeGenericRhythm, {{"phints", 0}});
    EXPECT_EQ(Starts(quarters.Fill(&FillGenericRhythm, 1024)), (Ticks{0, 256, 512, 768}));

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        Generator g(&InitializeGenericRhythm,
                    {{"density", 3.0f}, {"phints", 3}, {"stresslevels", float(scheme)}});
        g.Seed(0, kSeedA);
        const PhraseNoteList rhythm = g.Fill(&FillGenericRhythm, 2048);
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            const int inBeat = event.start % 256;
            const int expected = scheme == 0 || inBeat == 0 ? -1 : (scheme == 1 || inBeat == 128 ? -2 : -3);
            EXPECT_EQ(event.level, expected) << scheme << " " << event.start;
        }
    }
}

TEST(GenericRhythm, StressedSlotsWinMoreOften)
{
    // Scores are a draw times the slot's weight: over many seeds each beat is chosen in proportion to its
    // weight's rank, the first beat always, then the third (0.6), then the second and fourth (0.5).
    int chosen[4] = {};
    for (uint64_t s = 1; s <= 400; ++s)
    {
        Generator g(&InitializeGenericRhythm, {{"density", 0.5f}, {"phints", 0}});
        g.Seed(0, RandomState{s * 0x9E3779B97F4A7C15ull, ~s * 0xBF58476D1CE4E5B9ull});
        for (const PhraseNoteEvent& event : g.Fill(&FillGenericRhythm, 1024).events)
            ++chosen[event.start / 256];
    }
    EXPECT_EQ(chosen[0], 400);
    EXPECT_GT(chosen[2], chosen[1]);
    EXPECT_GT(chosen[2], chosen[3]);
    EXPECT_EQ(chosen[1] + chosen[2] + chosen[3], 400);
}

TEST(GenericRhythm, TablesForFixedSeeds)
{
    struct Case
    {
        const char* label;
        int32_t length;
        RenderContext::TimeSignature signature;
        Ticks starts;
        Ticks levels;
    };
    // One and a half a beat: sixteenths where that is 1.5 or more, eighths for 7/8 (10 in 7 beats) and the
    // five whole beats of 1400 ticks.
    const Case cases[] = {
        {"4/4",
         2048,
         {4, 4},
         {0, 128, 256, 384, 512, 704, 960, 1024, 1088, 1664, 1856, 1920},
         {-1, -2, -1, -2, -1, -3, -3, -1, -3, -2, -3, -2}},
        {"3/4",
         1536,
         {3, 4},
         {0, 128, 256, 384, 512, 704, 768, 1024, 1088},
         {-1, -2, -1, -2, -1, -3, -1, -1, -3}},
        {"7/8",
         1792,
         {7, 8},
         {0, 128, 256, 512, 768, 1024, 1152, 1408, 1536, 1664},
         {-1, -2, -1, -1, -1, -1, -2, -2, -1, -2}},
        {"not whole bars", 1400, {4, 4}, {0, 128, 256, 512, 768, 1024, 1152}, {-1, -2, -1, -1, -1, -1, -2}},
    };
    for (const Case& c : cases)
    {
        Generator g(&InitializeGenericRhythm, {{"density", 1.5f}, {"phints", 2}, {"stresslevels", 2}});
        g.Seed(0, kSeedA);
        const PhraseNoteList rhythm = g.Fill(&FillGenericRhythm, c.length, c.signature);
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Levels(rhythm), c.levels) << c.label;
    }
}

TEST(StressRhythms, RunsAreRepeatableAndHostileValuesStayInRange)
{
    for (auto [initialize, parameter] :
         {std::pair{&InitializeProbabilisticRhythm, 2}, std::pair{&InitializeGenericRhythm, 0}})
    {
        PhraseController controller;
        initialize(controller);
        ASSERT_NE(controller.callback, nullptr);
        controller.ParameterAt(parameter)->random_state = kSeedB;
        PhraseInstance instance;
        instance.length = 4096;
        RenderContext context;
        controller.Run(&instance, context);
        const PhraseNoteList first = instance.definition.rhythm;
        controller.Run(&instance, context);
        EXPECT_EQ(Starts(instance.definition.rhythm), Starts(first)) << controller.name.String();
        EXPECT_EQ(Levels(instance.definition.rhythm), Levels(first)) << controller.name.String();
        EXPECT_EQ(controller.ParameterAt(parameter)->random_state, kSeedB);
        controller.PrepareForRun();
        EXPECT_NE(controller.ParameterAt(parameter)->random_state, kSeedB);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [initialize, fill] : {std::pair{&InitializeProbabilisticRhythm, &FillProbabilisticRhythm},
                                    std::pair{&InitializeGenericRhythm, &FillGenericRhythm}})
        for (float value : {nan, -1e30f, 1e30f, -5.0f})
            for (uint8_t numerator : {0, 4, 12, 255})
            {
                Generator g(initialize);
                for (int i = 0; i < g.controller.CountParameters(); ++i)
                    g.controller.SetParamValue(i, value);
                const PhraseNoteList rhythm = g.Fill(fill, 2048, {numerator, 4});
                EXPECT_GT(rhythm.CountEvents(), 0) << g.controller.name.String() << " " << value;
                for (const PhraseNoteEvent& event : rhythm.events)
                {
                    EXPECT_GE(event.start, 0);
                    EXPECT_LT(event.start, 2048);
                }
            }
}

TEST(ProbabilisticRhythm, NoteListFormTakesTheStrongestEighths)
{
    PhraseController controller;
    InitializeProbabilisticRhythm(controller);
    controller.ParameterAt(2)->random_state = kSeedB;
    struct Case
    {
        int32_t length;
        int32_t numerator;
        int32_t count;
        int made;
    };
    const Case cases[] = {
        {1024, 4, 3, 3}, {1024, 4, 20, 8}, {768, 3, 4, 4}, {2048, 7, 5, 5}, {1000, 4, 0, 1}, {100, 4, 2, 1},
    };
    for (const Case& c : cases)
    {
        NoteList list(c.length);
        MakeProbabilisticNoteList(controller, list, c.numerator, c.count, 0.96f);
        ASSERT_EQ(list.CountNotes(), c.made) << c.length << " " << c.count;
        EXPECT_EQ(list.notes.ItemAt(0)->start, 0);
        EXPECT_EQ(list.notes.ItemAt(0)->velocity, -1.0f);
        std::set<int32_t> ids;
        for (int i = 0; i < list.CountNotes(); ++i)
        {
            const BasicNote& note = *list.notes.ItemAt(i);
            const int32_t next = i + 1 < list.CountNotes() ? list.notes.ItemAt(i + 1)->start : c.length;
            EXPECT_EQ(note.start % 128, 0);
            EXPECT_EQ(note.length, next - note.start);
            EXPECT_TRUE(note.velocity == -1.0f || note.velocity == -2.0f);
            ids.insert(note.source);
        }
        EXPECT_EQ(ids.size(), size_t(c.made));
    }
    // Mostly the stress table: the bar start, then the half bar, then a quarter between.
    NoteList three(1024);
    MakeProbabilisticNoteList(controller, three, 4, 3, 0.96f);
    ASSERT_EQ(three.CountNotes(), 3);
    std::set<int32_t> starts;
    for (const BasicNote& note : three.notes)
        starts.insert(note.start);
    EXPECT_TRUE(starts.contains(0) && starts.contains(512));
    EXPECT_TRUE(starts.contains(256) != starts.contains(768));
    // The list's notes are replaced; a list without length is left alone.
    NoteList empty(0);
    empty.AddNote(BasicNote{.start = 3});
    MakeProbabilisticNoteList(controller, empty, 4, 3, 0.5f);
    EXPECT_EQ(empty.CountNotes(), 1);
    EXPECT_EQ(controller.ParameterAt(2)->random_state, kSeedB);
}
} // namespace stress_rhythms_test
