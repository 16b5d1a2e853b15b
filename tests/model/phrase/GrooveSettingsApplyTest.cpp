#include "model/controller/PhraseController.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/FeelTransforms.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
PhraseNoteList Notes(int32_t length, const std::vector<std::pair<int32_t, int32_t>>& notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const auto& [start, noteLength] : notes)
        list.AddEvent(PhraseNoteEvent(start, noteLength, 60, 100));
    return list;
}

const std::vector<std::pair<int32_t, int32_t>> kQuarters = {{0, 128}, {256, 128}, {512, 128}, {768, 128}};
} // namespace

TEST(PickRandomSubset, DistinctCandidatesInTheOrderDrawn)
{
    const TArray<int> candidates{10, 11, 12, 13, 14};
    TArray<int> none;
    PickRandomSubset(candidates, 0, none, nullptr);
    EXPECT_TRUE(none.IsEmpty());
    TArray<int> all;
    PickRandomSubset(candidates, 9, all, nullptr);
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{10, 11, 12, 13, 14}));

    // A fixed state gives the same draw twice.
    const RandomState seed{0x1234, 0x5678};
    RandomState a = seed;
    RandomState b = seed;
    TArray<int> first;
    TArray<int> second;
    PickRandomSubset(candidates, 3, first, &a);
    PickRandomSubset(candidates, 3, second, &b);
    EXPECT_EQ(std::vector<int>(first.begin(), first.end()), std::vector<int>(second.begin(), second.end()));
    std::vector<int> sorted(first.begin(), first.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted.size(), 3u);
}

TEST(GrooveSettingsApply, EachStageOnItsOwn)
{
    struct Case
    {
        const char* label;
        void (*set)(GrooveSettings&);
        int32_t length;
        std::vector<std::pair<int32_t, int32_t>> notes;
        std::vector<int32_t> starts;
        std::vector<int32_t> lengths;
    };
    const Case cases[] = {
        {"defaults move nothing",
         [](GrooveSettings&) {},
         1024,
         kQuarters,
         {0, 256, 512, 768},
         {128, 128, 128, 128}},
        // offset_max 1 always draws 1: 257 snaps back to 256, so one grid step further.
        {"offsets to the right on a grid",
         [](GrooveSettings& g)
         {
             g.offset_amount = 1.0f;
             g.offset_max = 1;
             g.offset_direction = 1;
             g.offset_snap = 32;
             g.shift_mode = 2;
         },
         1024,
         kQuarters,
         {0, 288, 544, 800},
         {128, 128, 128, 128}},
        {"offsets with the first group",
         [](GrooveSettings& g)
         {
             g.offset_amount = 1.0f;
             g.offset_max = 1;
             g.offset_direction = 1;
             g.offset_snap = 32;
             g.shift_mode = 2;
             g.include_first = 1;
         },
         1024,
         kQuarters,
         {32, 288, 544, 800},
         {128, 128, 128, 128}},
        {"a length of 16 ticks keeps 32",
         [](GrooveSettings& g)
         {
             g.length_amount = 1.0f;
             g.length_mode = 0;
             g.length_value = 16;
             g.length_snap = 0;
             g.keep_rests = 0;
         },
         2048,
         {{1000, 100}},
         {1000},
         {32}},
        {"legato",
         [](GrooveSettings& g)
         {
             g.length_amount = 1.0f;
             g.length_mode = 1;
         },
         1024,
         kQuarters,
         {0, 256, 512, 768},
         {256, 256, 256, 256}},
        {"swing 4/3 on eighths",
         [](GrooveSettings& g)
         {
             g.swing = 4.0f / 3.0f;
             g.swing_division = 128;
         },
         1024,
         {{0, 64}, {128, 64}, {256, 64}, {384, 64}},
         {0, 170, 256, 426},
         {64, 64, 64, 64}},
    };
    for (const Case& c : cases)
    {
        GrooveSettings settings;
        c.set(settings);
        PhraseNoteList list = Notes(c.length, c.notes);
        settings.Apply(list);
        EXPECT_EQ(Starts(list), c.starts) << c.label;
        EXPECT_EQ(Lengths(list), c.lengths) << c.label;
        EXPECT_EQ(list.length, c.length) << c.label;
    }
}

TEST(GrooveSettingsApply, AccentsBecomeVelocities)
{
    GrooveSettings settings;
    PhraseNoteList list = Notes(1024, {{0, 64}, {128, 64}, {64, 64}, {100, 64}});
    list.EventAt(0).level = -1;
    list.EventAt(1).level = -3;
    list.EventAt(2).level = 90;
    list.EventAt(3).level = -2;
    for (PhraseNoteEvent& note : list.events)
        note.expr = 0.5f;
    settings.Apply(list);
    std::vector<int> levels;
    for (const PhraseNoteEvent& note : list.events)
    {
        levels.push_back(note.level);
        EXPECT_EQ(note.expr, 1.0f);
    }
    EXPECT_EQ(levels, (std::vector<int>{127, 76, 90, 100}));

    // Factors by position: quarter, eighth, sixteenth, other.
    settings.accent_quarter = 1.0f;
    settings.accent_eighth = 0.5f;
    settings.accent_sixteenth = 0.25f;
    settings.accent_other = 2.0f;
    PhraseNoteList placed = Notes(1024, {{4, 10}, {130, 10}, {64, 10}, {100, 10}});
    for (PhraseNoteEvent& note : placed.events)
        note.level = 100;
    settings.Apply(placed);
    levels.clear();
    for (const PhraseNoteEvent& note : placed.events)
        levels.push_back(note.level);
    EXPECT_EQ(levels, (std::vector<int>{100, 50, 25, 127}));
}

TEST(GrooveSettingsApply, SplitsOnTheDivisionGrid)
{
    GrooveSettings settings;
    settings.split_amount = 0.5f;
    settings.split_division = 64;
    PhraseNoteList list = Notes(1024, {{0, 512}});
    settings.Apply(list);
    // Seven split points, half of them used: four notes that still cover the half note.
    ASSERT_EQ(list.CountEvents(), 4);
    int32_t covered = 0;
    for (const PhraseNoteEvent& note : list.events)
    {
        EXPECT_EQ(note.start % 64, 0);
        covered += note.length;
    }
    EXPECT_EQ(covered, 512);
    EXPECT_EQ(list.EventAt(0).start, 0);
}

TEST(GrooveSettingsApply, TheSameSettingsGiveTheSameResult)
{
    GrooveSettings settings;
    settings.offset_amount = 0.5f;
    settings.offset_direction = 2;
    settings.join_amount = 0.5f;
    settings.split_amount = 0.3f;
    settings.rest_amount = 0.5f;
    settings.rest_mode = 2;
    const GrooveSettings before = settings;
    PhraseNoteList a = Notes(2048, {{0, 100}, {250, 100}, {512, 300}, {900, 50}, {1024, 512}, {1600, 200}});
    PhraseNoteList b = a;
    settings.Apply(a);
    settings.Apply(b);
    EXPECT_EQ(Starts(a), Starts(b));
    EXPECT_EQ(Lengths(a), Lengths(b));
    EXPECT_TRUE(settings == before);
}

TEST(GrooveSettingsApply, RegenerationGivesTheRhythmItsFeel)
{
    PhraseDef def;
    def.name = "Swung";
    def.length = 1024;
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def.rhythm_generator = std::make_unique<PhraseController>();
    def.rhythm_generator->callback = [](PhraseController&, const RunTarget& target, RenderContext&)
    {
        PhraseNoteList& rhythm = target.instance->definition.rhythm;
        rhythm.Clear(1024);
        for (int i = 0; i < 8; ++i)
            rhythm.AddEvent(PhraseNoteEvent(i * 128, 64, 60, 100));
    };
    def.groove->swing = 4.0f / 3.0f;
    def.groove->swing_division = 128;
    PhraseInstance instance(&def);
    instance.RegenerateRhythm(nullptr, true);
    EXPECT_EQ(Starts(instance.definition.notes),
              (std::vector<int32_t>{0, 170, 256, 426, 512, 682, 768, 938}));
    instance.RegenerateRhythm(nullptr, false);
    EXPECT_EQ(Starts(instance.definition.notes),
              (std::vector<int32_t>{0, 128, 256, 384, 512, 640, 768, 896}));
}
