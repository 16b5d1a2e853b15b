/*
 * Checks two rhythm generators, clave and Schillinger's interference of pulse trains, by running
 * each into a note list and comparing starts, levels and lengths in ticks with values worked out
 * in the tests. The helpers Clave and Schillinger hide the setup, and ClaveCells and CellsOfLevel
 * turn a clave rhythm back into grid cells. The level is what tells events apart: -1 marks a clave
 * note and -2 an added one, while for Schillinger it tells how many trains coincide. Random draws
 * start from a state stored in the first parameter, so a result can be repeated only if that state
 * is set beforehand.
 */
#include "generate/generators/AccentRhythms.h"

#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/generate/generators/RhythmGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>

namespace accent_rhythms_test
{

namespace
{
using namespace rhythm_generator_test;

// Fills length ticks with a clave rhythm drawn from state. With the default state nothing is
// really seeded, and the draws behave as in AZeroStateIsNotSeededAndDrawsZero, so tests that want
// varied results must pass a seed.
PhraseNoteList Clave(int32_t length, const Values& values, RandomState state = {})
{
    Generator g(&InitializeClaveRhythm, values);
    g.Seed(0, state);
    return g.Fill(&FillClaveRhythm, length);
}

// The eighth cells (0 to 15) of the events in the two-bar span starting at from, with their levels.
std::vector<std::pair<int, int>> ClaveCells(const PhraseNoteList& rhythm, int32_t from)
{
    // Cells count from the start of the span, not of the phrase, so spans can be compared
    // directly: start 2432 seen from 2048 is (2432 - 2048) / 128 = cell 3. The division rounds
    // down, so a start off the eighth grid would be reported as the cell it falls in.
    std::vector<std::pair<int, int>> cells;
    for (const PhraseNoteEvent& event : rhythm.events)
        if (event.start >= from && event.start < from + 2048)
            cells.emplace_back((event.start - from) / 128, event.level);
    return cells;
}

// Being a set, the result counts distinct cells. Two events of the same level on one cell would
// make it smaller, so the size checks in the tests also prove that no cell was chosen twice.
std::set<int> CellsOfLevel(const std::vector<std::pair<int, int>>& cells, int level)
{
    std::set<int> chosen;
    for (const auto& [cell, cellLevel] : cells)
        if (cellLevel == level) chosen.insert(cell);
    return chosen;
}

// A different state for each n. The n + 1 keeps the first word from being zero at n = 0, which
// matters because an all-zero state counts as unseeded.
RandomState NthSeed(uint64_t n)
{
    return {0x9E3779B97F4A7C15ull * (n + 1), 0xD1B54A32D192ED03ull ^ (n * 0x2545F4914F6CDD1Dull)};
}

// Takes no seed, as the expected values in these tests follow from the settings alone. The
// signature matters only where the length is taken from the bar.
PhraseNoteList Schillinger(int32_t length, const Values& values,
                           RenderContext::TimeSignature signature = {4, 4})
{
    Generator g(&InitializeSchillingersInterference, values);
    return g.Fill(&FillSchillingersInterference, length, signature);
}
} // namespace

TEST(ClaveRhythm, SonPositionsOnTheEighthGrid)
{
    struct Case
    {
        const char* label;
        int type;
        int32_t length;
        Ticks starts;
    };
    // Each start is a cell times 128: 2:3 uses cells 2, 4, 8, 11 and 14, so cell 11 gives 1408. A
    // start must lie before the length: the 768-tick case drops cell 6, which would start exactly
    // at 768.
    const Case cases[] = {
        {"2:3 over two bars", 0, 2048, {256, 512, 1024, 1408, 1792}},
        {"2:3 repeated over four bars", 0, 4096, {256, 512, 1024, 1408, 1792, 2304, 2560, 3072, 3456, 3840}},
        {"3:2 over two bars", 1, 2048, {0, 384, 768, 1280, 1536}},
        {"3:2 cut by a length that is not whole bars", 1, 1300, {0, 384, 768, 1280}},
        {"3:2 over one 3/4 bar", 1, 768, {0, 384}},
    };
    for (const Case& c : cases)
    {
        const PhraseNoteList rhythm = Clave(c.length, {{"type", float(c.type)}}, kSeedA);
        EXPECT_EQ(rhythm.length, c.length) << c.label;
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            // The length is not trimmed at the phrase end: in the 1300-tick case the note at 1280
            // still lasts 128 ticks and ends at 1408.
            EXPECT_EQ(event.length, 128) << c.label;
            EXPECT_EQ(event.level, -1) << c.label;
            EXPECT_EQ(event.flags, 0xC800u) << c.label;
            EXPECT_EQ(event.note_index, 60) << c.label;
        }
    }
}

TEST(ClaveRhythm, RemovalsAndAdditionsFollowTheirWeights)
{
    // Indexed by the "type" setting: 0 is 2:3 and 1 is 3:2.
    const std::set<int> claveCells[2] = {{2, 4, 8, 11, 14}, {0, 3, 6, 10, 12}};
    for (int type = 0; type < 2; ++type)
    {
        std::array<int, 16> addedAt{};
        std::array<int, 16> removedAt{};
        for (uint64_t n = 0; n < 1500; ++n)
        {
            const PhraseNoteList rhythm =
                Clave(2048, {{"type", float(type)}, {"remo", 2}, {"add", 3}}, NthSeed(n));
            const auto cells = ClaveCells(rhythm, 0);
            const std::set<int> kept = CellsOfLevel(cells, -1);
            const std::set<int> added = CellsOfLevel(cells, -2);
            // Five clave notes less two removals leave three; the three additions are counted
            // apart by their level.
            ASSERT_EQ(kept.size(), 3u);
            ASSERT_EQ(added.size(), 3u);
            for (int cell : kept)
                EXPECT_TRUE(claveCells[type].contains(cell)) << cell;
            // An addition may not land on a clave cell even when the note there was removed.
            // Otherwise a removal could be undone by an addition at another level.
            for (int cell : added)
            {
                EXPECT_FALSE(claveCells[type].contains(cell)) << cell;
                ++addedAt[cell];
            }
            // Removals leave no event behind, so they are counted as the clave cells missing from
            // the kept ones.
            for (int cell : claveCells[type])
                if (!kept.contains(cell)) ++removedAt[cell];
        }
        // The heaviest weights: removal of the bar-opening clave note, addition of cell 7 (2:3) or 15 (3:2).
        const int heavyRemoval = type == 0 ? 8 : 0;
        const int heavyAddition = type == 0 ? 7 : 15;
        // Compares how often cells were chosen over the 1500 seeds, not exact shares. The seeds
        // are fixed, so the counts come out the same in each run, but a change in the order or
        // number of draws in the generator can shift them.
        for (int cell : claveCells[type])
            EXPECT_TRUE(cell == heavyRemoval || removedAt[heavyRemoval] > removedAt[cell])
                << type << " " << cell;
        for (int cell = 0; cell < 16; ++cell)
        {
            if (claveCells[type].contains(cell))
            {
                EXPECT_EQ(addedAt[cell], 0) << type << " " << cell;
            }
            else if (cell != heavyAddition)
            {
                EXPECT_GT(addedAt[heavyAddition], addedAt[cell]) << type << " " << cell;
            }
        }
    }
}

TEST(ClaveRhythm, AZeroStateIsNotSeededAndDrawsZero)
{
    // No Seed call here. Type 2 and removal 5 leave the choice to the draw, which is why a zero
    // draw can give 2:3 with nothing removed, while "add" 1 asks for exactly one note.
    Generator g(&InitializeClaveRhythm, {{"type", 2}, {"remo", 5}, {"add", 1}});
    const PhraseNoteList rhythm = g.Fill(&FillClaveRhythm, 2048);
    EXPECT_EQ(g.controller.ParameterAt(0)->random_state, RandomState{});
    // u = 0 everywhere: type 2:3, no removal, the first cell of positive addition weight (cell 0).
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 256, 512, 1024, 1408, 1792}));
    EXPECT_EQ(Levels(rhythm), (Ticks{-2, -1, -1, -1, -1, -1}));
}

TEST(ClaveRhythm, MultiBarPatterns)
{
    for (uint64_t n = 0; n < 40; ++n)
    {
        SCOPED_TRACE(n);
        const RandomState seed = NthSeed(n);
        // "multi" is left unset here, and the default repeats the first two bars. The variants
        // below append it to the same settings and use the same seed.
        const Values settings = {{"type", 0}, {"remo", 2}, {"add", 2}};

        Values repeat = settings;
        const PhraseNoteList same = Clave(8192, repeat, seed);
        // Starts at the second span, since the first is the reference the other three are compared
        // with.
        for (int32_t span = 2048; span < 8192; span += 2048)
            EXPECT_EQ(ClaveCells(same, span), ClaveCells(same, 0));

        Values sameClave = settings;
        sameClave.push_back({"multi", 2});
        const PhraseNoteList clave = Clave(8192, sameClave, seed);
        Values sameAdded = settings;
        sameAdded.push_back({"multi", 3});
        const PhraseNoteList added = Clave(8192, sameAdded, seed);
        for (int32_t span = 2048; span < 8192; span += 2048)
        {
            // "multi" 2 holds the kept clave notes and 3 holds the additions. The part that is not
            // held may differ from span to span, so only its size is checked: two additions, or 5
            // - 2 = 3 clave notes.
            EXPECT_EQ(CellsOfLevel(ClaveCells(clave, span), -1), CellsOfLevel(ClaveCells(clave, 0), -1));
            EXPECT_EQ(CellsOfLevel(ClaveCells(added, span), -2), CellsOfLevel(ClaveCells(added, 0), -2));
            EXPECT_EQ(CellsOfLevel(ClaveCells(clave, span), -2).size(), 2u);
            EXPECT_EQ(CellsOfLevel(ClaveCells(added, span), -1).size(), 3u);
        }
    }

    // "Yes" with a random type draws the type again for each two bars.
    std::set<std::set<int>> typesSeen;
    for (uint64_t n = 0; n < 20; ++n)
    {
        const PhraseNoteList rhythm = Clave(8192, {{"type", 2}, {"multi", 1}}, NthSeed(n));
        std::set<std::set<int>> spans;
        for (int32_t span = 0; span < 8192; span += 2048)
            spans.insert(CellsOfLevel(ClaveCells(rhythm, span), -1));
        for (const std::set<int>& span : spans)
            EXPECT_TRUE((span == std::set<int>{2, 4, 8, 11, 14} || span == std::set<int>{0, 3, 6, 10, 12}));
        // Only phrases that changed type midway count. If the type were drawn once per phrase,
        // each phrase would hold a single pattern and typesSeen would stay empty, even though both
        // types turned up across the seeds.
        if (spans.size() > 1) typesSeen.insert(spans.begin(), spans.end());
    }
    EXPECT_EQ(typesSeen.size(), 2u);
}

TEST(ClaveRhythm, TableForAFixedSeedAndRepeatability)
{
    PhraseController controller;
    InitializeClaveRhythm(controller);
    controller.SetParamValueByKey("type", 2);
    controller.SetParamValueByKey("remo", 5);
    controller.SetParamValueByKey("add", 5);
    controller.SetParamValueByKey("multi", 1);
    controller.ParameterAt(0)->random_state = kSeedA;
    PhraseInstance instance;
    // Two whole spans of 2048 ticks and half of a third, so the table also covers a pattern cut
    // off in the middle.
    instance.length = 4096 + 1024;
    RenderContext context;
    controller.Run(&instance, context);
    const PhraseNoteList first = instance.definition.rhythm;
    // Span by span: 2:3 without cells 8 and 11, with 0, 1 and 12 added; 3:2 without 0 and 10; the first half
    // of a 2:3 span with 3 and 7 added.
    EXPECT_EQ(Starts(first), (Ticks{0, 128, 256, 512, 1536, 1792, 2432, 2816, 3584, 4352, 4480, 4608, 4992}));
    EXPECT_EQ(Levels(first), (Ticks{-2, -2, -1, -1, -2, -1, -1, -1, -1, -1, -2, -1, -2}));
    controller.Run(&instance, context);
    EXPECT_EQ(Starts(instance.definition.rhythm), Starts(first));
    EXPECT_EQ(Levels(instance.definition.rhythm), Levels(first));
    // Run leaves the stored state as it was, which is why the second run repeats the first.
    // PrepareForRun is what moves on to new draws, so this check has to come before it.
    EXPECT_EQ(controller.ParameterAt(0)->random_state, kSeedA);
    controller.PrepareForRun();
    controller.Run(&instance, context);
    EXPECT_NE(Starts(instance.definition.rhythm), Starts(first));
}

TEST(SchillingersInterference, AccentLevelCountsTheCoincidingTrains)
{
    struct Case
    {
        const char* label;
        Values values;
        std::array<int, 3> trains[3]; // duration, phase, active
        int32_t length;
    };
    // Accent choices 1, 2, 3 make the level minus the number of coinciding trains.
    const Values levels = {{"onep", 1}, {"twop", 2}, {"threep", 3}};
    // The trains are what the settings should amount to after defaults and switching off:
    // durations 3 and 2 need no settings. With 3, 4 and 5 and their phases, all three trains first
    // meet at n = 52, tick 3328, for a level of -3.
    const Case cases[] = {
        {"3 against 2", {}, {{3, 0, 1}, {2, 0, 1}, {0, 0, 0}}, 1024},
        {"3, 4 and 5 with phases",
         {{"duration1", 3}, {"phase1", 1}, {"duration2", 4}, {"duration3", 5}, {"phase3", 2}},
         {{3, 1, 1}, {4, 0, 1}, {5, 2, 1}},
         4096},
        {"the second train equal to the first is off",
         {{"duration1", 4}, {"duration2", 4}, {"duration3", 3}},
         {{4, 0, 1}, {4, 0, 0}, {3, 0, 1}},
         2048},
        {"the third train equal to the second is off",
         {{"duration3", 2}},
         {{3, 0, 1}, {2, 0, 1}, {2, 0, 0}},
         2048},
        {"a phase past the duration",
         {{"duration1", 2}, {"phase1", 5}, {"duration2", 7}, {"phase2", 16}},
         {{2, 5, 1}, {7, 16, 1}, {0, 0, 0}},
         3000},
    };
    for (const Case& c : cases)
    {
        Values values = levels;
        values.insert(values.end(), c.values.begin(), c.values.end());
        const PhraseNoteList rhythm = Schillinger(c.length, values);
        Ticks starts;
        Ticks expectedLevels;
        for (int n = 0; n * 64 < c.length; ++n)
        {
            // The activity test must come first, as unused trains have duration 0 and the
            // remainder would divide by zero. A phase delays nothing: with duration 2 and phase 5,
            // n = 1 gives -4 % 2 == 0, so the train already sounds before its phase.
            int k = 0;
            for (const auto& [duration, phase, active] : c.trains)
                if (active != 0 && (n - phase) % duration == 0) ++k;
            if (k == 0) continue;
            starts.push_back(n * 64);
            expectedLevels.push_back(-k);
        }
        EXPECT_EQ(Starts(rhythm), starts) << c.label;
        EXPECT_EQ(Levels(rhythm), expectedLevels) << c.label;
        for (int i = 0; i < rhythm.CountEvents(); ++i)
        {
            // An event lasts until the next one, and the last until the end of the phrase: in the
            // 3000-tick case the last start is 45 * 64 = 2880, leaving 120 ticks.
            const int32_t next = i + 1 < rhythm.CountEvents() ? rhythm.EventAt(i + 1).start : c.length;
            EXPECT_EQ(rhythm.EventAt(i).length, next - rhythm.EventAt(i).start) << c.label;
        }
    }
}

TEST(SchillingersInterference, DefaultsAndAccentChoices)
{
    const PhraseNoteList defaults = Schillinger(1024, {});
    EXPECT_EQ(Starts(defaults), (Ticks{0, 128, 192, 256, 384, 512, 576, 640, 768, 896, 960}));
    // By default a lone pulse gets -3 and a coincidence of two -2, the reverse of the accent
    // choices in the test above. Durations 3 and 2 coincide at every sixth grid point, 384 ticks
    // apart.
    EXPECT_EQ(Levels(defaults), (Ticks{-2, -3, -3, -3, -2, -3, -3, -3, -2, -3, -3}));
    EXPECT_EQ(Lengths(defaults), (Ticks{128, 64, 64, 128, 128, 64, 64, 128, 128, 64, 64}));

    // "No Event" for one pulse leaves only the coincidences.
    const PhraseNoteList coincidences = Schillinger(1024, {{"onep", 0}});
    EXPECT_EQ(Starts(coincidences), (Ticks{0, 384, 768}));
    // The time of the silenced pulses goes to the event before them, so no gaps appear.
    EXPECT_EQ(Lengths(coincidences), (Ticks{384, 384, 256}));

    // A 7/8 bar by the length setting.
    Generator bar(&InitializeSchillingersInterference, {{"pulsewidth", 1}});
    // A rhythm length of -1 means one bar of the signature: 7 eighths of 128 ticks make 896,
    // whatever length is passed to Fill.
    bar.controller.rhythm_length = -1;
    const PhraseNoteList sevenEight = bar.Fill(&FillSchillingersInterference, 4096, {7, 8});
    EXPECT_EQ(sevenEight.length, 896);
    EXPECT_EQ(Starts(sevenEight), (Ticks{0, 256, 384, 512, 768}));
}

TEST(SchillingersInterference, TripletGridsMeetEveryBeat)
{
    // Positions are not sums of a rounded step: for width 5, three steps of 170 would reach 510
    // and miss the beat at 512. For width 7 the six offsets 0 to 212 start afresh on each beat.
    // Duration 1 makes each grid point sound.
    const std::pair<int, Ticks> widths[] = {
        {5, {0, 170, 341, 512, 682, 853}},
        {6, {0, 85, 170, 256, 341, 426, 512, 597, 682, 768, 853, 938}},
        {7, {0, 42, 85, 128, 170, 212, 256, 298, 341, 384, 426, 468}},
    };
    for (const auto& [width, starts] : widths)
    {
        const PhraseNoteList rhythm = Schillinger(1024, {{"duration1", 1}, {"pulsewidth", float(width)}});
        const Ticks made = Starts(rhythm);
        // Must stop the test when too few events were made, because the next line would otherwise
        // read past the end of the list.
        ASSERT_GE(made.size(), starts.size()) << width;
        EXPECT_EQ(Ticks(made.begin(), made.begin() + static_cast<long>(starts.size())), starts) << width;
        // Over many bars every beat is still hit exactly.
        const PhraseNoteList longer = Schillinger(256 * 64, {{"duration1", 1}, {"pulsewidth", float(width)}});
        std::set<int> onBeat;
        for (const PhraseNoteEvent& event : longer.events)
            if (event.start % 256 == 0) onBeat.insert(event.start / 256);
        EXPECT_EQ(onBeat.size(), width == 5 ? 32u : 64u) << width; // quarter triplets meet every other beat
    }
}

TEST(SchillingersInterference, ValuesOnlyEnvelopesAndFilesReachAreHeld)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Written straight into the parameters, as a damaged file or an envelope would.
    for (const float value : {nan, -7.0f, 0.0f, 8.0f, 1e9f})
    {
        SCOPED_TRACE(value);
        Generator g(&InitializeSchillingersInterference);
        // Goes around SetParamValueByKey and gives each parameter the same bad value, so the
        // generator itself has to hold durations, phases, width and accent choices in range. Only
        // the bounds of the events are checked, not their number.
        for (int i = 0; i < g.controller.CountParameters(); ++i)
            g.controller.ParameterAt(i)->value = value;
        const PhraseNoteList rhythm = g.Fill(&FillSchillingersInterference, 2048);
        EXPECT_EQ(rhythm.length, 2048);
        for (const PhraseNoteEvent& event : rhythm.events)
        {
            EXPECT_GE(event.start, 0);
            EXPECT_LT(event.start, 2048);
            EXPECT_TRUE(event.level >= -3 && event.level <= -1);
        }
    }
    // A width index of 8 or more is the last width, "1/16T".
    Generator wide(&InitializeSchillingersInterference, {{"duration1", 1}});
    // Parameter 6 is the pulse width. The last width puts six grid points in a beat of 256 ticks,
    // hence six events.
    wide.controller.ParameterAt(6)->value = 12.0f;
    EXPECT_EQ(wide.Fill(&FillSchillingersInterference, 256).CountEvents(), 6);
    // NaN durations read as the minimum 1: every grid point sounds.
    Generator minimum(&InitializeSchillingersInterference, {{"pulsewidth", 0}});
    minimum.controller.ParameterAt(0)->value = nan;
    // Width 0 has a step of 256 ticks, giving four grid points. The default duration of 3 would
    // sound at only three of them, 0, 2 and 3, so four events show that the minimum was used.
    EXPECT_EQ(minimum.Fill(&FillSchillingersInterference, 1024).CountEvents(), 4);
    // A controller with fewer parameters reads the missing ones as 0: accent choice 0 is "No Event".
    Generator shortList(&InitializeSchillingersInterference, {{"pulsewidth", 0}});
    // Keeps parameters 0 to 6, so the pulse width survives and the accent choices are cut off.
    shortList.controller.parameters.resize(7);
    EXPECT_EQ(shortList.Fill(&FillSchillingersInterference, 1024).CountEvents(), 0);
    // An empty or negative length gives an empty rhythm.
    EXPECT_EQ(Schillinger(0, {}).CountEvents(), 0);
    EXPECT_EQ(Schillinger(-5, {}).CountEvents(), 0);
}
} // namespace accent_rhythms_test
