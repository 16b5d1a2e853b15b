#include "model/phrase/PhraseNoteListTimingTransforms.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "PitchResolutionTestSupport.h"
#include "framework/TList.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace phrase_note_list_timing_transforms_test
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

constexpr RandomState kSeed{0x243F6A8885A308D3ull, 0x13198A2E03707344ull};

TEST(PhraseNoteListTimingTransforms, QuantizeRotateScale)
{
    const PhraseNoteList offGrid = MakeList(1024, {Abs(100, 10, 60), Abs(130, 10, 62)});
    RunCases({
        {"eighth triplets, fully",
         offGrid,
         [](auto& l) { QuantizeTuplets(l, 7, 1.0f, false); },
         {Abs(85, 10, 60), Abs(170, 10, 62)}},
        {"eighth triplets, half way",
         MakeList(1024, {Abs(100, 10, 60)}),
         [](auto& l) { QuantizeTuplets(l, 7, 0.5f, false); },
         {Abs(93, 10, 60)}},
        {"straight eighths to the nearest point",
         offGrid,
         [](auto& l) { QuantizeTuplets(l, 1, 1.0f, false); },
         {Abs(128, 10, 60), Abs(128, 10, 62)}},
        {"quintuplets 5:4 count from the bar",
         MakeList(2048, {Abs(1024 + 210, 10, 60)}),
         [](auto& l) { QuantizeTuplets(l, 11, 1.0f, false); },
         {Abs(1024 + 204, 10, 60)}},
        {"selected only",
         MakeList(1024, {Abs(100, 10, 60), {.start = 100, .length = 10, .flags = kAbsNote | kSel}}),
         [](auto& l) { QuantizeTuplets(l, 0, 1.0f, true); },
         {Abs(100, 10, 60), {.start = 0, .length = 10, .flags = kAbsNote | kSel}}},
        {"an unknown grid changes nothing", offGrid, [](auto& l) { QuantizeTuplets(l, 14, 1.0f, false); },
         Notes(offGrid)},
        {"rotating wraps a note past the span",
         MakeList(1024, {Abs(0, 10, 60), Abs(960, 10, 62)}),
         [](auto& l) { RotateNotes(l, 128, 1024, 16); },
         {Abs(64, 10, 62), Abs(128, 10, 60)}},
        {"rotating back wraps from the front",
         MakeList(1024, {Abs(0, 10, 60), Abs(512, 10, 62)}),
         [](auto& l) { RotateNotes(l, -128, 1024, 16); },
         {Abs(384, 10, 62), Abs(896, 10, 60)}},
        {"a note lasting to the end of the tick range, turned later, ends there",
         MakeList(1024, {Abs(0, INT32_MAX, 60), Abs(512, INT32_MAX - 512, 62)}),
         [](auto& l) { RotateNotes(l, 256, 1024, 16); },
         {Abs(256, INT32_MAX - 256, 60), Abs(768, INT32_MAX - 768, 62)}},
        {"an offset rounding to 0, a span of 0 or no grid changes nothing", offGrid,
         [](auto& l)
         {
             RotateNotes(l, 5, 1024, 64);
             RotateNotes(l, 256, 0, 16);
             RotateNotes(l, 256, 1024, 0);
             RotateNotes(l, 256, 1024, -16);
         },
         Notes(offGrid)},
        {"halving, never shorter than 16",
         MakeList(1024, {Abs(300, 20, 60)}),
         [](auto& l) { ScaleTime(l, -2, -2, false); },
         {Abs(150, 16, 60)}},
        {"tripling and thirding",
         MakeList(1024, {Abs(100, 60, 60)}),
         [](auto& l) { ScaleTime(l, 3, -3, false); },
         {Abs(300, 20, 60)}},
        {"selected only counts from the first selected note",
         MakeList(2048, {Abs(0, 50, 60),
                         {.start = 256, .length = 50, .flags = kAbsNote | kSel},
                         {.start = 512, .length = 50, .flags = kAbsNote | kSel}}),
         [](auto& l) { ScaleTime(l, 2, 1, true); },
         {Abs(0, 50, 60),
          {.start = 256, .length = 50, .flags = kAbsNote | kSel},
          {.start = 768, .length = 50, .flags = kAbsNote | kSel}}},
    });
}

// Notes moved or lengthened toward the end of the tick range end at it, whatever the amounts.
TEST(PhraseNoteListTimingTransforms, HumanizeEndsNotesWithinTheTickRange)
{
    PhraseNoteList list = MakeList(4096, {});
    for (int i = 0; i < 16; ++i)
        list.AddEventCopy(MakeEvent(Abs(INT32_MAX - 4000 + i * 200, 4000 - i * 200, 60, 90)));
    for (const float amount : {100.0f, 1.0e4f})
    {
        PhraseNoteList humanized = list;
        Humanize(humanized, amount, amount, 0.0f, nullptr);
        for (const Event& e : humanized.events)
        {
            EXPECT_GE(e.length, 0);
            EXPECT_LE(PhraseNoteList::EndOf(e), int64_t{INT32_MAX}) << amount << " at " << e.start;
        }
    }
}

TEST(PhraseNoteListTimingTransforms, HumanizeRepeats)
{
    PhraseNoteList list = MakeList(4096, {});
    for (int i = 0; i < 16; ++i)
        list.AddEventCopy(MakeEvent(Abs(256 + i * 200, 180, 60, 90)));
    PhraseNoteList first = list;
    PhraseNoteList second = list;
    Humanize(first, 50.0f, 30.0f, 40.0f, nullptr);
    Humanize(second, 50.0f, 30.0f, 40.0f, nullptr);
    EXPECT_EQ(Notes(first), Notes(second)) << "without a state each pass starts from its fixed state";
    EXPECT_NE(Starts(first), Starts(list));
    for (int i = 0; i < first.CountEvents(); ++i)
    {
        const Event& e = first.EventAt(i);
        EXPECT_EQ(e.NominalStart(), list.EventAt(i).start) << "the nominal start stays on the grid";
        EXPECT_LE(std::abs(e.start - list.EventAt(i).start), 20);
        EXPECT_NEAR(e.length, 180, 28);
        EXPECT_NEAR(e.level, 90, 26);
    }

    RandomState state = kSeed;
    PhraseNoteList a = list;
    PhraseNoteList b = list;
    Humanize(a, 50.0f, 0.0f, 0.0f, &state);
    EXPECT_EQ(state, kSeed);
    Humanize(b, 50.0f, 0.0f, 0.0f, &state);
    EXPECT_EQ(Notes(a), Notes(b));
    EXPECT_EQ(Lengths(a), Lengths(list)) << "a zero amount skips its pass";

    PhraseNoteList early = MakeList(1024, {Abs(0, 100, 60)});
    Humanize(early, 1000.0f, 0.0f, 0.0f, &state);
    EXPECT_GE(early.EventAt(0).start, 0);
    EXPECT_EQ(early.EventAt(0).start, early.EventAt(0).start_offset) << "a start pushed below 0 resets both";
}

TEST(PhraseNoteListTimingTransforms, AddConnectionToNext)
{
    const Scale major = pitch_test::CMajor();
    const PhraseNoteList line = MakeList(1024, {Abs(0, 512, 60), Abs(512, 512, 64)});
    auto approach = [](int start, int steps, int oct = 0)
    {
        return N{.start = start,
                 .index = 0,
                 .flags = Event::kScaleDegree,
                 .steps = steps,
                 .oct = oct,
                 .level = -2,
                 .rendered = 0};
    };
    RunCases({
        {"one note from above towards a lower target, the line cut before it",
         line,
         [&](auto& l) { AddConnectionToNext(l, 1, 0, 128, nullptr, 60, major); },
         {Abs(0, 512, 60), Abs(512, 384, 64), approach(896, 1)}},
        {"the opposite side",
         line,
         [&](auto& l) { AddConnectionToNext(l, 1, 1, 128, nullptr, 60, major); },
         {Abs(0, 512, 60), Abs(512, 384, 64), approach(896, -1)}},
        {"nothing when the last note is the target already",
         line,
         [&](auto& l) { AddConnectionToNext(l, 1, 0, 128, nullptr, 64, major); },
         {Abs(0, 512, 60), Abs(512, 384, 64)}},
        {"two notes from below towards a higher target an octave up",
         line,
         [&](auto& l) { AddConnectionToNext(l, 2, 0, 128, nullptr, 72, major); },
         {Abs(0, 512, 60), Abs(512, 256, 64), approach(768, -2, 1), approach(896, -1, 1)}},
        {"other counts only sort", line,
         [&](auto& l) { AddConnectionToNext(l, 3, 0, 128, nullptr, 60, major); }, Notes(line)},
        {"an empty list stays empty",
         MakeList(1024, {}),
         [&](auto& l) { AddConnectionToNext(l, 1, 2, 128, nullptr, 60, major); },
         {}},
    });
}

TEST(PhraseNoteListTimingTransforms, LongGroups)
{
    PhraseNoteList list = MakeList(2048, {Abs(0, 100, 60),
                                          Abs(0, 100, 64),
                                          Abs(100, 50, 62),
                                          Abs(512, 100, 60),
                                          {.start = 1024, .length = 100, .rendered = Event::kSilentPitch},
                                          Abs(1536, 100, 67)});
    EXPECT_EQ(CountLongGroups(list, 256), 3);
    TList<PhraseNoteEvent*> events;
    int start = -1;
    EXPECT_EQ(GetLongGroup(list, 0, 256, &events, &start), 412);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(events.CountItems(), 1);
    EXPECT_EQ(GetLongGroup(list, 1, 256, &events, &start), 512) << "a silent group is passed over";
    EXPECT_EQ(start, 512);
    EXPECT_EQ(GetLongGroup(list, 2, 256, nullptr, &start), 512);
    EXPECT_EQ(start, 1536);
    EXPECT_EQ(GetLongGroup(list, 3, 256, nullptr, &start), 0);
    EXPECT_EQ(start, 0);
}

TEST(PhraseNoteListTimingTransforms, AddConnectingNotes)
{
    RunCases({
        {"one approach note from below into the next long group",
         MakeList(1024, {Abs(0, 512, 60), Abs(512, 512, 64)}),
         [](auto& l) { AddConnectingNotes(l, 3, 0, 128, nullptr); },
         {Abs(0, 384, 60), {.start = 384, .index = 64, .steps = -1, .rendered = 64}, Abs(512, 512, 64)}},
        {"an enclosure from above",
         MakeList(1024, {Abs(0, 512, 60), Abs(512, 512, 64)}),
         [](auto& l) { AddConnectingNotes(l, 1, 6, 64, nullptr); },
         {Abs(0, 384, 60),
          {.start = 384, .length = 64, .index = 64, .steps = 1, .rendered = 64},
          {.start = 448, .length = 64, .index = 64, .steps = -1, .rendered = 64},
          Abs(512, 512, 64)}},
        {"no two long groups: nothing",
         MakeList(1024, {Abs(0, 100, 60), Abs(100, 100, 64)}),
         [](auto& l) { AddConnectingNotes(l, 3, 0, 128, nullptr); },
         {Abs(0, 100, 60), Abs(100, 100, 64)}},
    });
}

TEST(PhraseNoteListTimingTransforms, BuildVariedRepetition)
{
    const PhraseNoteList motif = MakeList(300, {Abs(0, 100, 60), Abs(128, 100, 62)});
    RandomState state = kSeed;
    PhraseNoteList list = motif;
    // The second part drops one of its two notes.
    BuildVariedRepetition(list, 256, 1024, 0x10, 0x21, &state);
    EXPECT_EQ(state, kSeed);
    ASSERT_EQ(list.CountEvents(), 6);
    std::vector<int> perPart(4, 0);
    for (const Event& e : list.events)
        ++perPart[static_cast<size_t>(e.start / 256)];
    EXPECT_EQ(perPart, (std::vector<int>{2, 1, 2, 1})) << "P1, P2, P1, P2";
    EXPECT_EQ(list.length, 300) << "the caller sets the length";

    PhraseNoteList again = motif;
    BuildVariedRepetition(again, 256, 1024, 0x10, 0x21, &state);
    EXPECT_EQ(Notes(again), Notes(list));

    PhraseNoteList restart = motif;
    BuildVariedRepetition(restart, 256, 1024, 0x10, 0x2701, &state);
    std::vector<int> restartParts(4, 0);
    for (const Event& e : restart.events)
        ++restartParts[static_cast<size_t>(e.start / 256)];
    // Digits 1, then 0: not a part, so P1 and the order starts again from its first digit.
    EXPECT_EQ(restartParts, (std::vector<int>{2, 2, 2, 2}));

    PhraseNoteList untouched = motif;
    BuildVariedRepetition(untouched, 0, 1024, 0x10, 0x21, &state);
    EXPECT_EQ(Notes(untouched), Notes(motif));
}

} // namespace
} // namespace phrase_note_list_timing_transforms_test
