#include "model/phrase/PhraseNoteListTransforms.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "framework/PRandom.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace phrase_note_list_transforms_test
{

namespace
{
using namespace transform_test;
using Event = PhraseNoteEvent;

struct Case
{
    const char* label;
    PhraseNoteList before;
    std::function<void(PhraseNoteList&)> edit;
    std::vector<N> after;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.before;
        c.edit(list);
        EXPECT_EQ(Notes(list), c.after);
        EXPECT_EQ(list.length, c.before.length);
    }
}

constexpr uint32_t kChord = Event::kChordTone;
constexpr uint32_t kDegree = Event::kScaleDegree;

N Rel(uint32_t flags, int index, int oct = 0, int steps = 0, int semi = 0, int start = 0)
{
    return N{.start = start, .index = index, .flags = flags, .steps = steps, .semi = semi, .oct = oct};
}

TEST(PhraseNoteListTransforms, Transposition)
{
    const PhraseNoteList mixed = MakeList(
        1024, {Rel(kChord, 2), Abs(256, 128, 60), N{.start = 512, .flags = kAbsNote | Event::kLocked}});
    RunCases({
        {"an octave multiple moves relative notes by octaves",
         mixed,
         [](auto& l) { TransposeSemitones(l, 24); },
         {Rel(kChord, 2, 2),
          {.start = 256, .index = 84},
          N{.start = 512, .flags = kAbsNote | Event::kLocked}}},
        {"other amounts go to the semitone offset; locked absolute notes stay",
         mixed,
         [](auto& l) { TransposeSemitones(l, 5); },
         {Rel(kChord, 2, 0, 0, 5),
          {.start = 256, .index = 65},
          N{.start = 512, .flags = kAbsNote | Event::kLocked}}},
    });
}

TEST(PhraseNoteListTransforms, InvertPitches)
{
    RunCases({
        {"two absolute notes swap",
         MakeList(1024, {Abs(0, 128, 60), Abs(256, 128, 67)}),
         [](auto& l) { InvertPitches(l, false); },
         {{.index = 67, .rendered = 60}, {.start = 256, .index = 60, .rendered = 67}}},
        {"chord tones mirror index and octave, counted-from-top ones count from the other end",
         MakeList(1024, {Rel(kChord, 0, 0, 1), Rel(kChord, 2, 1), Rel(kChord | Event::kFromTop, -1)}),
         [](auto& l) { InvertPitches(l, false); },
         {Rel(kChord, 2, 1, -1), Rel(kChord, 0, 0), Rel(kChord | Event::kFromTop, 0, 1)}},
        {"scale degrees mirror in their own range",
         MakeList(1024, {Rel(kDegree, 0, 0, 0, 1), Rel(kDegree, 4)}),
         [](auto& l) { InvertPitches(l, false); },
         {Rel(kDegree, 4, 0, 0, -1), Rel(kDegree, 0)}},
        {"one selected event is not enough",
         MakeList(1024, {Abs(0, 128, 60), {.start = 256, .index = 67, .flags = kAbsNote | kSel}}),
         [](auto& l) { InvertPitches(l, true); },
         {Abs(0, 128, 60), {.start = 256, .index = 67, .flags = kAbsNote | kSel}}},
    });
}

TEST(PhraseNoteListTransforms, TimeOrder)
{
    const PhraseNoteList triad = MakeList(1024, {Abs(0, 100, 60), Abs(256, 200, 64), Abs(512, 300, 67)});
    RunCases({
        {"keeping starts reverses the notes over the same rhythm",
         triad,
         [](auto& l) { Reverse(l, true, false); },
         {Abs(0, 300, 67), Abs(256, 200, 64), Abs(512, 100, 60)}},
        {"a long note taking a late note's start still ends inside the tick range",
         MakeList(1024, {Abs(0, 2'000'000'000, 60), Abs(2'000'000'000, 10, 64)}),
         [](auto& l) { Reverse(l, true, false); },
         {Abs(0, 10, 64), Abs(2'000'000'000, 147'483'647, 60)}},
        {"without, every note is mirrored in the list",
         triad,
         [](auto& l) { Reverse(l, false, false); },
         {Abs(212, 300, 67), Abs(568, 200, 64), Abs(924, 100, 60)}},
        {"selected only mirrors the selection inside its own span, frozen or not",
         MakeList(1024, {{.start = 0, .length = 100, .flags = kAbsNote | kSel},
                         Abs(100, 50, 62),
                         {.start = 300, .length = 100, .flags = kAbsNote | kSel | kFrozen}}),
         [](auto& l) { Reverse(l, false, true); },
         {{.start = 0, .length = 100, .flags = kAbsNote | kSel | kFrozen},
          Abs(100, 50, 62),
          {.start = 300, .length = 100, .flags = kAbsNote | kSel}}},
        {"mirroring leaves frozen notes where they are",
         MakeList(1024, {Abs(0, 100, 60), {.start = 500, .length = 100, .flags = kAbsNote | kFrozen}}),
         [](auto& l) { MirrorTime(l, false); },
         {{.start = 500, .length = 100, .flags = kAbsNote | kFrozen}, Abs(924, 100, 60)}},
        {"a selection of frozen notes only is no span",
         MakeList(1024, {{.start = 0, .flags = kAbsNote | kSel | kFrozen}}),
         [](auto& l) { MirrorTime(l, true); },
         {{.start = 0, .flags = kAbsNote | kSel | kFrozen}}},
    });
}

TEST(PhraseNoteListTransforms, Lengths)
{
    const PhraseNoteList three = MakeList(1024, {Abs(0, 10, 60), Abs(256, 10, 62), Abs(900, 10, 64)});
    RunCases({
        {"legato to the next start and the last to the end",
         three,
         [](auto& l) { LegatoAll(l); },
         {Abs(0, 256, 60), Abs(256, 644, 62), Abs(900, 124, 64)}},
        {"one length for all, cut at the end",
         three,
         [](auto& l) { SetAllLengths(l, 512, false); },
         {Abs(0, 512, 60), Abs(256, 512, 62), Abs(900, 124, 64)}},
        {"one length for all without overlaps",
         three,
         [](auto& l) { SetAllLengths(l, 512, true); },
         {Abs(0, 256, 60), Abs(256, 512, 62), Abs(900, 124, 64)}},
        {"set lengths on selected unfrozen events",
         MakeList(1024, {{.start = 0, .flags = kAbsNote | kSel},
                         Abs(256, 128, 62),
                         {.start = 512, .flags = kAbsNote | kSel | kFrozen}}),
         [](auto& l) { SetLengths(l, 64, true); },
         {{.start = 0, .length = 64, .flags = kAbsNote | kSel},
          Abs(256, 128, 62),
          {.start = 512, .flags = kAbsNote | kSel | kFrozen}}},
        {"adjusting never goes below 32 ticks",
         three,
         [](auto& l) { AdjustLengths(l, -1000, false); },
         {Abs(0, 32, 60), Abs(256, 32, 62), Abs(900, 32, 64)}},
        {"a random unit of 0 changes nothing",
         three,
         [](auto& l) { RandomLengths(l, 0, nullptr); },
         {Abs(0, 10, 60), Abs(256, 10, 62), Abs(900, 10, 64)}},
    });
}

TEST(PhraseNoteListTransforms, RandomLengthsRepeatWithAFixedState)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 4096;
    for (int i = 0; i < 16; ++i)
        list.AddEventCopy(PhraseNoteEvent(i * 256, 10, 60, -1));
    const RandomState seed{0x1234, 0x5678ABCDEF};
    RandomState state = seed;
    PhraseNoteList first = list;
    RandomLengths(first, 64, &state);
    EXPECT_EQ(state, seed);
    PhraseNoteList second = list;
    RandomLengths(second, 64, &state);
    EXPECT_EQ(Notes(first), Notes(second));
    std::vector<int> seen;
    for (const Event& e : first.events)
    {
        EXPECT_TRUE(e.length == 64 || e.length == 128 || e.length == 192) << e.length;
        seen.push_back(e.length);
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), 16);
}

TEST(PhraseNoteListTransforms, Velocities)
{
    const PhraseNoteList levels =
        MakeList(1024, {Abs(0, 1, 60, 100),
                        Abs(1, 1, 60, -1),
                        Abs(2, 1, 60, -3),
                        {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = -2}});
    RunCases({
        {"scaling reads accents as velocities",
         levels,
         [](auto& l) { ScaleVelocities(l, 0.5f); },
         {Abs(0, 1, 60, 50),
          Abs(1, 1, 60, 63),
          Abs(2, 1, 60, 38),
          {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = 50}}},
        {"scaling is clamped",
         levels,
         [](auto& l) { ScaleVelocities(l, 3.0f); },
         {Abs(0, 1, 60, 127),
          Abs(1, 1, 60, 127),
          Abs(2, 1, 60, 127),
          {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = 127}}},
        {"set is clamped to 127",
         levels,
         [](auto& l) { SetVelocities(l, 300, false); },
         {Abs(0, 1, 60, 127),
          Abs(1, 1, 60, 127),
          Abs(2, 1, 60, 127),
          {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = -2}}},
        {"set below 0 gives 0",
         levels,
         [](auto& l) { SetVelocities(l, -5, false); },
         {Abs(0, 1, 60, 0),
          Abs(1, 1, 60, 0),
          Abs(2, 1, 60, 0),
          {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = -2}}},
        {"adjusting never goes below 8",
         levels,
         [](auto& l) { AdjustVelocities(l, -120, false); },
         {Abs(0, 1, 60, 8),
          Abs(1, 1, 60, 8),
          Abs(2, 1, 60, 8),
          {.start = 3, .length = 1, .flags = kAbsNote | kFrozen, .level = -2}}},
    });
}

TEST(PhraseNoteListTransforms, BeatAlignment)
{
    struct CostCase
    {
        int start;
        int offset;
        float cost;
    };
    for (const CostCase& c : std::vector<CostCase>{{128, 0, 1024.0f},
                                                   {0, 0, 0.0f},
                                                   {192, 0, 4096.0f},
                                                   {64, 0, 4096.0f},
                                                   {96, 0, 1792.0f},
                                                   {10, -10, 0.0f},
                                                   {250, 0, 36.0f},
                                                   {-6, 0, 36.0f},
                                                   {0, 300, 1936.0f}})
    {
        const PhraseNoteList list = MakeList(1024, {Abs(c.start, 10, 60)});
        EXPECT_FLOAT_EQ(BeatAlignmentCost(list, c.offset), c.cost) << c.start << " + " << c.offset;
    }
    EXPECT_FLOAT_EQ(BeatAlignmentCost(MakeList(1024, {Abs(0, 1, 60), Abs(128, 1, 60)}), 0), 512.0f);
    EXPECT_EQ(BeatAlignmentCost(MakeList(1024, {}), 0), kNoAlignmentCost);

    struct ShiftCase
    {
        const char* label;
        std::vector<N> before;
        int offset;
        int correction;
        std::vector<int> starts;
    };
    for (const ShiftCase& c : std::vector<ShiftCase>{
             {"moved before 0: a quarter later", {Abs(100, 1, 60), Abs(300, 1, 60)}, -200, -256, {156, 356}},
             {"inside the first quarter: no correction", {Abs(100, 1, 60)}, 100, 0, {200}},
             {"past the first quarter: a quarter earlier",
              {Abs(300, 1, 60), Abs(400, 1, 60)},
              0,
              256,
              {44, 144}},
             {"no events", {}, 50, 0, {}}})
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = MakeList(1024, {});
        for (const N& n : c.before)
            list.AddEventCopy(MakeEvent(n));
        EXPECT_EQ(ShiftByOffset(list, c.offset), c.correction);
        EXPECT_EQ(Starts(list), c.starts);
    }
}

TEST(PhraseNoteListTransforms, ScaleToDominantBeat)
{
    RunCases({
        {"onsets every 200 ticks become quarters",
         MakeList(1024, {Abs(0, 100, 60), Abs(200, 100, 62), Abs(400, 100, 64), Abs(600, 100, 65)}),
         [](auto& l) { ScaleToDominantBeat(l, false); },
         {Abs(0, 128, 60), Abs(256, 128, 62), Abs(512, 128, 64), Abs(768, 128, 65)}},
        {"a beat of 1024 folds to 512: time halves",
         MakeList(4096, {Abs(0, 200, 60), Abs(1024, 200, 62), Abs(2048, 200, 64), Abs(3072, 200, 65)}),
         [](auto& l) { ScaleToDominantBeat(l, false); },
         {Abs(0, 100, 60), Abs(512, 100, 62), Abs(1024, 100, 64), Abs(1536, 100, 65)}},
        {"chord notes within 64 ticks are one onset; two distances alike are needed",
         MakeList(1024, {Abs(0, 100, 60), Abs(10, 100, 64), Abs(300, 100, 62), Abs(700, 100, 64)}),
         [](auto& l) { ScaleToDominantBeat(l, false); },
         {Abs(0, 100, 60), Abs(10, 100, 64), Abs(300, 100, 62), Abs(700, 100, 64)}},
        {"selected only: two selected notes are not enough",
         MakeList(1024, {{.start = 0, .flags = kAbsNote | kSel},
                         {.start = 200, .flags = kAbsNote | kSel},
                         Abs(400, 128, 60)}),
         [](auto& l) { ScaleToDominantBeat(l, true); },
         {{.start = 0, .flags = kAbsNote | kSel},
          {.start = 200, .flags = kAbsNote | kSel},
          Abs(400, 128, 60)}},
        {"selected only scales the selection from its first note",
         MakeList(2048, {Abs(0, 128, 50),
                         {.start = 100, .length = 100, .flags = kAbsNote | kSel},
                         {.start = 300, .length = 100, .flags = kAbsNote | kSel},
                         {.start = 500, .length = 100, .flags = kAbsNote | kSel}}),
         [](auto& l) { ScaleToDominantBeat(l, true); },
         {Abs(0, 128, 50),
          {.start = 100, .length = 128, .flags = kAbsNote | kSel},
          {.start = 356, .length = 128, .flags = kAbsNote | kSel},
          {.start = 612, .length = 128, .flags = kAbsNote | kSel}}},
    });
}

} // namespace
} // namespace phrase_note_list_transforms_test
