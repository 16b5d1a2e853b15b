/*
 * Checks how FitRhythmGenerator turns a length in ticks and a wanted note count into parameter
 * values. The tests take a generator by name, fit it, then look at its parameters or run it and
 * count the notes. Generators with a formula are compared against tables of expected values. Those
 * that search are compared against a brute-force run over the same trials, which the functions
 * below rebuild in order because ties go to the earlier trial. The last tests cover inputs that
 * must change nothing and the call through the controller's own FitRhythm. A 4/4 bar is 1024
 * ticks, so a quarter is 256.
 */
#include "generate/generators/RhythmFitting.h"

#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Setting = std::vector<std::pair<int32_t, float>>;

class RhythmFittingTest : public ::testing::Test
{
protected:
    void SetUp() override { database = std::make_unique<PhraseDB>(); }
    void TearDown() override
    {
        // The fixture object is new for each test but the generator list is reached through free
        // functions, so it is cleared here as well, after the database has gone.
        database.reset();
        ClearGeneratorList();
    }

    // CreateGeneratorByName answers an unknown name with Manual Editing instead of null. The name
    // check therefore catches a misspelled name here, before a test goes on to measure the wrong
    // generator.
    static std::unique_ptr<PhraseController> Fresh(const char* name)
    {
        auto generator = CreateGeneratorByName(name);
        EXPECT_EQ(generator->name.View(), name);
        return generator;
    }

    // The notes a generator makes over a phrase of length ticks, in C major 4/4.
    static int32_t NotesOf(PhraseController generator, int32_t length)
    {
        RenderContext context;
        context.Reset();
        PhraseInstance phrase;
        phrase.SetLengthOnly(length);
        // The controller came in by value, so whatever Run changes in it, such as a random state,
        // stays in this copy. Callers can count twice and start from the same state both times.
        generator.Run(&phrase, context);
        return phrase.definition.rhythm.CountEvents();
    }

    // Takes the plain values in parameter order. Random states, flags and envelopes are not part
    // of it, so a test that cares about those has to compare them separately.
    static std::vector<float> Values(const PhraseController& controller)
    {
        std::vector<float> values;
        for (const PhraseParameter& parameter : controller.parameters)
            values.push_back(parameter.value);
        return values;
    }

    std::unique_ptr<PhraseDB> database;
};

// The trials the fitter may choose from, each as the parameter values it sets, in the fitter's order.
std::vector<Setting> ToggleTrials()
{
    std::vector<Setting> trials;
    // Every trial sets parameter 0 alone, from 1 up to 255; toggle value 0 is not among the
    // trials.
    for (int toggle = 1; toggle <= 255; ++toggle)
        trials.push_back({{0, static_cast<float>(toggle)}});
    return trials;
}

// Each row holds three pairs for parameters 0 to 5: a number, then a second value that runs from 0
// to one below that number. A row starting with 3 and 2 thus gives 3 * 2 = 6 combinations. Rows
// that use two pairs leave parameters 4 and 5 at 0. The order of the loops is part of the
// expectation, since the first of equally good trials must win.
std::vector<Setting> SchillingerTrials()
{
    std::vector<std::array<float, 6>> rows;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            rows.push_back({3.0f, float(i), 2.0f, float(j), 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            rows.push_back({4.0f, float(i), 3.0f, float(j), 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                rows.push_back({4.0f, float(i), 3.0f, float(j), 2.0f, float(k)});
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            rows.push_back({5.0f, float(i), 2.0f, float(j), 0.0f, 0.0f});
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            rows.push_back({5.0f, float(i), 3.0f, float(j), 0.0f, 0.0f});
    // These last combinations are tried with their second values at 0 only, so each adds one row
    // instead of a whole block.
    for (const std::array<float, 6>& row : std::initializer_list<std::array<float, 6>>{{5, 0, 3, 0, 2, 0},
                                                                                       {5, 0, 4, 0, 0, 0},
                                                                                       {5, 0, 4, 0, 2, 0},
                                                                                       {5, 0, 4, 0, 3, 0},
                                                                                       {7, 0, 2, 0, 0, 0}})
        rows.push_back(row);
    // The blocks add up as 6 + 12 + 24 + 10 + 15 + 5 = 72 rows.
    EXPECT_EQ(rows.size(), 72u);
    std::vector<Setting> trials;
    // Width is the innermost loop, so the five widths of a row are tried before the next row
    // begins. That makes 72 * 5 = 360 trials.
    for (const auto& row : rows)
        for (int width = 0; width < 5; ++width)
            trials.push_back({{0, row[0]},
                              {1, row[1]},
                              {2, row[2]},
                              {3, row[3]},
                              {4, row[4]},
                              {5, row[5]},
                              {6, static_cast<float>(width)}});
    return trials;
}

// Every triple is combined with sixteen beat values, 304 trials in all. Beats start at 4 and go
// down to 1 before continuing from 5 to 16, so on a tie a setting with 4 beats beats the same
// triple with 3 or 8. Sorting the list would change which trial counts as first.
std::vector<Setting> PolyrhythmTrials()
{
    const int triples[19][3] = {{3, 2, 1}, {4, 3, 1}, {5, 2, 1}, {5, 3, 1}, {5, 4, 1}, {5, 4, 3}, {6, 4, 1},
                                {6, 4, 5}, {8, 3, 1}, {8, 5, 1}, {8, 6, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1},
                                {4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}};
    std::vector<Setting> trials;
    for (const auto& triple : triples)
        for (const int beats : {4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
            trials.push_back(
                {{0, float(triple[0])}, {1, float(triple[1])}, {2, float(triple[2])}, {3, float(beats)}});
    return trials;
}

// Division is the outermost loop, so every step count at division 0 comes before any at division
// 1. Notes stay below steps, which leaves out patterns with a note on every step. Each division
// has 1 + 2 + ... + 30 = 465 trials, 1395 in all.
std::vector<Setting> EuclideanTrials()
{
    std::vector<Setting> trials;
    for (int division = 0; division <= 2; ++division)
        for (int steps = 2; steps <= 31; ++steps)
            for (int notes = 1; notes < steps; ++notes)
                trials.push_back({{4, float(division)}, {0, float(steps)}, {1, float(notes)}});
    return trials;
}

// Any name not matched here gets the Euclidean trials, so a new searching generator in the test
// table needs its own branch.
std::vector<Setting> TrialsOf(const std::string& name)
{
    if (name == "Toggle Divisions") return ToggleTrials();
    if (name == "Schillinger's Interference") return SchillingerTrials();
    if (name == "Polyrhythm") return PolyrhythmTrials();
    return EuclideanTrials();
}
} // namespace

TEST_F(RhythmFittingTest, GeneratorsByNameIgnoreLetterCase)
{
    struct Case
    {
        const char* asked;
        const char* made;
    };
    const Case cases[] = {
        {"Euclidean Rhythm", "Euclidean Rhythm"},
        {"toggle divisions", "Toggle Divisions"},
        {"MANUAL editing", "Manual Editing"},
        {"", "Manual Editing"},
        {"Arpeggiator", "Manual Editing"}, // a pitch generator is not in the generator list
        {nullptr, "Manual Editing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateGeneratorByName(c.asked)->name.View(), c.made) << (c.asked ? c.asked : "null");
}

// Covers the generators whose values follow from the count by a formula. A row lists only the
// parameters the fit should set; all others must still hold their defaults afterwards.
TEST_F(RhythmFittingTest, DirectFitsSetTheirParametersFromTheCount)
{
    struct Case
    {
        const char* label;
        const char* generator;
        int32_t length;
        int32_t count;
        Setting expected;
    };
    // Subdivision expects the count minus one. Simple Divisions expects the division with the
    // least excess: seven notes over 4096 ticks take halves, which give 8, while dotted quarters
    // would give more than 10. Probabilistic Rhythm pairs a grid with a probability: 3 notes on
    // the 8 halves of 4096 ticks give 3 / 8 = 0.375. Generic Rhythm expects notes per quarter in
    // parameter 0: 24 over 16 quarters is 1.5.
    const Case cases[] = {
        {"five subdivisions", "Subdivision", 1024, 5, {{1, 4}}},
        {"no subdivision", "Subdivision", 1024, 0, {{1, 0}}},
        {"halves beat dotted quarters", "Simple Divisions", 4096, 7, {{0, 3}}},
        {"quarters exactly", "Simple Divisions", 1024, 4, {{0, 6}}},
        {"no division reaches 300", "Simple Divisions", 1024, 300, {{0, 0}}},
        {"a quarter note rhythm", "Probabilistic Rhythm", 4096, 8, {{0, 2}, {1, 0.5f}}},
        {"sparse: halves", "Probabilistic Rhythm", 4096, 3, {{0, 3}, {1, 0.375f}}},
        {"sparser: wholes", "Probabilistic Rhythm", 4096, 2, {{0, 5}, {1, 0.5f}}},
        {"sparsest: two bars", "Probabilistic Rhythm", 4096, 1, {{0, 7}, {1, 0.5f}}},
        {"no notes count as one", "Probabilistic Rhythm", 4096, 0, {{0, 7}, {1, 0.5f}}},
        {"eighths", "Probabilistic Rhythm", 4096, 16, {{0, 1}, {1, 0.5f}}},
        {"sixteenths", "Probabilistic Rhythm", 4096, 40, {{0, 0}, {1, 0.625f}}},
        {"every sixteenth", "Probabilistic Rhythm", 4096, 48, {{0, 0}, {1, 1}}},
        {"four per quarter", "Generic Rhythm", 1024, 16, {{0, 4}, {1, 3}}},
        {"one per bar", "Generic Rhythm", 4096, 4, {{0, 0.25f}, {1, 0}}},
        {"one per half", "Generic Rhythm", 4096, 8, {{0, 0.5f}, {1, 1}}},
        {"three per two quarters", "Generic Rhythm", 4096, 24, {{0, 1.5f}, {1, 2}}},
        {"five per two quarters", "Generic Rhythm", 4096, 40, {{0, 2.5f}, {1, 3}}},
    };
    for (const Case& c : cases)
    {
        auto generator = Fresh(c.generator);
        // Starting from the generator's own defaults turns each short expectation into a full
        // list, so a fit that touches an unlisted parameter fails too. Exact float comparison
        // works because the fractions used are sums of powers of two.
        std::vector<float> expected = Values(*generator);
        for (const auto& [index, value] : c.expected)
            expected[static_cast<size_t>(index)] = value;
        FitRhythmGenerator(generator.get(), c.length, c.count);
        EXPECT_EQ(Values(*generator), expected) << c.label;
    }
}

// Here the count goes into the accent model and not into a parameter, so the test has to reach the
// model through a cast.
TEST_F(RhythmFittingTest, RhythmLabTakesTheCountIntoItsModel)
{
    auto lab = Fresh("Rhythm Lab");
    FitRhythmGenerator(lab.get(), 2048, 9);
    auto* model = dynamic_cast<SuperRhythm*>(lab->accent_model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->note_count, 9);

    // A controller that lost its model gets one fitted to the length.
    lab->accent_model.reset();
    FitRhythmGenerator(lab.get(), 3072, 5);
    model = dynamic_cast<SuperRhythm*>(lab->accent_model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->note_count, 5);
    EXPECT_EQ(model->length, 3072);
}

// Measures each trial by running it and compares the fitter's excess with the best one found. The
// expectation is computed and not written down, so it follows the generators when their note
// counts change, but not a change to the fitter's own trial list.
TEST_F(RhythmFittingTest, SearchesFindTheSmallestExcessOfTheirTrials)
{
    struct Case
    {
        const char* generator;
        int32_t length;
        int32_t count;
    };
    // Counts that some trial meets exactly and counts that none does (excess 1 to 9).
    const Case cases[] = {
        {"Toggle Divisions", 1024, 3},
        {"Toggle Divisions", 4096, 11},
        {"Toggle Divisions", 4096, 58},
        {"Toggle Divisions", 3000, 41},
        {"Schillinger's Interference", 2048, 3},
        {"Schillinger's Interference", 4096, 1},
        {"Schillinger's Interference", 3000, 49},
        {"Schillinger's Interference", 1024, 48},
        {"Polyrhythm", 4096, 7},
        {"Polyrhythm", 4096, 65},
        {"Polyrhythm", 3000, 49},
        {"Polyrhythm", 1024, 17},
        {"Euclidean Rhythm", 1536, 11},
        {"Euclidean Rhythm", 4096, 33},
        // Four sixteenths per quarter and more: no direct trial, only the search.
        {"Euclidean Rhythm", 1000, 12},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            std::string(c.generator) + " " + std::to_string(c.count) + " over " + std::to_string(c.length);
        // The best the Part's trials can do, each run on its own fresh generator.
        int64_t bestExcess = std::numeric_limits<int64_t>::max();
        Setting firstBest;
        for (const Setting& trial : TrialsOf(c.generator))
        {
            auto scratch = Fresh(c.generator);
            for (const auto& [index, value] : trial)
                scratch->SetParamValue(index, value);
            const int32_t notes = NotesOf(*scratch, c.length);
            // Trials with too few notes do not count at all, however close they come. The strict
            // comparison keeps the earliest of equally good trials: with excesses 2, 1, 1 the
            // second is kept.
            if (notes >= c.count && notes - c.count < bestExcess)
            {
                bestExcess = notes - c.count;
                firstBest = trial;
            }
        }
        // A count that no trial reaches would make the comparisons below meaningless; such counts
        // belong in the test for generators left alone.
        ASSERT_NE(bestExcess, std::numeric_limits<int64_t>::max()) << label;

        auto generator = Fresh(c.generator);
        // The states are taken before the fit, because a search that runs the generator itself
        // must not leave its random states advanced.
        const std::vector<RandomState> states = [&]
        {
            std::vector<RandomState> all;
            for (const PhraseParameter& parameter : generator->parameters)
                all.push_back(parameter.random_state);
            return all;
        }();
        FitRhythmGenerator(generator.get(), c.length, c.count);
        const int32_t notes = NotesOf(*generator, c.length);
        EXPECT_GE(notes, c.count) << label;
        EXPECT_EQ(notes - c.count, bestExcess) << label;
        for (size_t i = 0; i < states.size(); ++i)
            EXPECT_EQ(generator->parameters[i].random_state, states[i]) << label;
        // Among equally good trials the first one wins (unless Euclidean's direct grid was taken first).
        const bool directGrid =
            std::string(c.generator) == "Euclidean Rhythm" && c.count < 4 * (c.length / 256);
        // Euclidean Rhythm may take a direct grid instead of the first best trial, so then only
        // the excess is compared. The limit is four notes per whole quarter: 11 over 1536 ticks is
        // below 4 * 6 = 24 and skips this loop, while 12 over 1000 ticks is not below 4 * 3 = 12
        // and is checked.
        for (const auto& [index, value] : firstBest)
        {
            if (directGrid) break;
            EXPECT_EQ(generator->GetParamValue(index), value) << label << " parameter " << index;
        }
    }
}

TEST_F(RhythmFittingTest, EuclideanTakesTheObviousGridWhenItGivesTheCount)
{
    // Five notes over four bars: sixteen quarter steps, tried first and taken at once.
    auto euclid = Fresh("Euclidean Rhythm");
    // 4096 / 256 gives the 16 steps in parameter 0, the count goes to parameter 1, and parameter 4
    // keeps division 0.
    FitRhythmGenerator(euclid.get(), 4096, 5);
    EXPECT_EQ(euclid->GetParamValue(0), 16.0f);
    EXPECT_EQ(euclid->GetParamValue(1), 5.0f);
    EXPECT_EQ(euclid->GetParamValue(4), 0.0f);
    EXPECT_EQ(NotesOf(*euclid, 4096), 5);
}

TEST_F(RhythmFittingTest, SmoothRhythmKeepsTheSeedOfItsBestTrial)
{
    auto smooth = Fresh("Smooth Rhythm");
    const RandomState before = smooth->ParameterAt(0)->random_state;
    FitRhythmGenerator(smooth.get(), 2048, 9);
    const int32_t notes = NotesOf(*smooth, 2048);
    EXPECT_GE(notes, 9);
    // The stored seed reproduces the fitted rhythm.
    EXPECT_EQ(NotesOf(*smooth, 2048), notes);
    // Unlike the searches above, this fit is expected to change the random state, because the note
    // count depends on it and the values alone would not bring the fitted rhythm back.
    EXPECT_NE(smooth->ParameterAt(0)->random_state, before);
    const float shortest = smooth->GetParamValue(0);
    const float longest = smooth->GetParamValue(1);
    // The two bounds may be equal or one step apart, so the check accepts either and does not fix
    // which trial won.
    EXPECT_TRUE(longest == shortest || longest == shortest + 1) << shortest << " " << longest;
    EXPECT_TRUE(smooth->GetParamValue(2) == 0.0f || smooth->GetParamValue(2) == 1.0f);
}

// Each row makes its own controller through a function, because some need more than a name. The
// renamed one shows that fitting compares names exactly, although creating a generator by name
// ignores letter case.
TEST_F(RhythmFittingTest, WhatCannotBeFittedIsLeftAlone)
{
    struct Case
    {
        const char* label;
        std::function<std::unique_ptr<PhraseController>()> make;
        int32_t length;
        int32_t count;
    };
    const Case cases[] = {
        {"no trial reaches the count", [] { return Fresh("Toggle Divisions"); }, 256, 1000},
        {"no notes fit in no time", [] { return Fresh("Polyrhythm"); }, 0, 4},
        {"a generator without a fitting", [] { return Fresh("Modern Rhythm"); }, 4096, 12},
        {"manual editing", [] { return CreateGeneratorByName("Manual Editing"); }, 4096, 12},
        {"the name in other letter case",
         []
         {
             auto generator = Fresh("Subdivision");
             generator->name = PString("subdivision");
             return generator;
         },
         4096, 12},
        {"no length for a rate", [] { return Fresh("Generic Rhythm"); }, 0, 12},
        {"negative length for a rate", [] { return Fresh("Probabilistic Rhythm"); }, -1024, 12},
    };
    for (const Case& c : cases)
    {
        auto generator = c.make();
        const std::vector<float> before = Values(*generator);
        FitRhythmGenerator(generator.get(), c.length, c.count);
        EXPECT_EQ(Values(*generator), before) << c.label;
    }
    // A null controller has nothing to compare; the call only has to return.
    FitRhythmGenerator(nullptr, 1024, 4);
}

TEST_F(RhythmFittingTest, FitRhythmUsesTheInstalledFitter)
{
    auto divisions = Fresh("Simple Divisions");
    // With 0 as the last argument the pattern length must stay at its default, which is read from
    // a second, untouched controller.
    divisions->FitRhythm(100, 4, 0); // four sixteenths over one quarter
    EXPECT_EQ(divisions->GetParamValue(0), 12.0f);
    EXPECT_EQ(divisions->rhythm_length, Fresh("Simple Divisions")->rhythm_length);

    // Eight notes over 2048 ticks are 8 * 1024 / 2048 = 4 in one 1024-tick pattern. That is the
    // same fit as four quarters over 1024 ticks in the direct table, hence value 6 again, and the
    // pattern length is stored as well.
    divisions->FitRhythm(2048, 8, 1024); // four quarters over the 1024-tick pattern
    EXPECT_EQ(divisions->GetParamValue(0), 6.0f);
    EXPECT_EQ(divisions->rhythm_length, 1024);
}
