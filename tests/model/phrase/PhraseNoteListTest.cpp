#include "model/phrase/PhraseNoteList.h"

#include "tests/model/phrase/PhraseNoteListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <vector>

namespace phrase_note_list_test
{

using namespace phrase_note_list_test;

namespace
{
constexpr int D = kDeleted;
} // namespace

TEST(PhraseNoteList, DefaultIsOneBarOfEighthNotes)
{
    const PhraseNoteList list;
    EXPECT_EQ(list.length, 1024);
    EXPECT_EQ(Starts(list), (std::vector<int>{0, 128, 256, 384, 512, 640, 768, 896}));
    for (const PhraseNoteEvent& e : list.events)
    {
        EXPECT_EQ(e.length, 128);
        EXPECT_EQ(e.flags, 0x4010u);
        EXPECT_EQ(e.note_index, 60);
        EXPECT_EQ(e.note_rendered, 60);
        EXPECT_EQ(e.note_fixed, 60);
        EXPECT_EQ(e.level, -1);
        EXPECT_FLOAT_EQ(e.expr, 1.0f);
        EXPECT_EQ(e.start_offset, 0);
        EXPECT_EQ(e.articulation, -1);
    }
    const PhraseNoteList empty(PhraseNoteList::kEmpty);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.CountEvents(), 0);
}

TEST(PhraseNoteList, ClearKeepsLengthOnlyForNegativeArgument)
{
    const struct
    {
        int argument;
        int length;
    } cases[] = {{-1, 1024}, {-500, 1024}, {0, 0}, {2048, 2048}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argument);
        PhraseNoteList list;
        list.Clear(c.argument);
        EXPECT_EQ(list.length, c.length);
        EXPECT_EQ(list.CountEvents(), 0);
    }
}

TEST(PhraseNoteList, CopiesAreIndependent)
{
    PhraseNoteList original;
    PhraseNoteList copy(original);
    copy.EventAt(0).start = 5;
    copy.length = 7;
    EXPECT_EQ(original.EventAt(0).start, 0);
    EXPECT_EQ(original.length, 1024);

    PhraseNoteList assigned(PhraseNoteList::kEmpty);
    assigned = original;
    assigned.EventAt(7).note_rendered = 10;
    EXPECT_EQ(assigned.CountEvents(), 8);
    EXPECT_EQ(original.EventAt(7).note_rendered, 60);
}

TEST(PhraseNoteList, AddingAppendsWithoutOrdering)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    PhraseNoteEvent& fresh = list.AddEvent();
    EXPECT_EQ(fresh.start, 0);
    EXPECT_EQ(fresh.length, 0);
    EXPECT_EQ(fresh.level, -1);
    EXPECT_FLOAT_EQ(fresh.expr, 1.0f);
    fresh.start = 500;
    EXPECT_EQ(list.AddEvent(MakeEvent({100})), 1);
    list.AddEventCopy(MakeEvent({50}));
    EXPECT_EQ(Starts(list), (std::vector<int>{500, 100, 50}));
}

TEST(PhraseNoteList, InsertEventSortedPlacesAndReusesSlots)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        Ev inserted;
        bool replace;
        int index;
        std::vector<int> starts;
        std::vector<int> lengths;
        std::vector<int> pitches;
    } cases[] = {
        {"into an empty list", MakeList({}), {100, 10, 70}, false, 0, {100}, {10}, {70}},
        {"between two",
         MakeList({{0}, {512}}),
         {256, 10, 70},
         false,
         1,
         {0, 256, 512},
         {128, 10, 128},
         {60, 70, 60}},
        {"after equal starts",
         MakeList({{0}, {256, 128, 61}, {256, 128, 62}, {512}}),
         {256, 128, 70},
         false,
         3,
         {0, 256, 256, 256, 512},
         {128, 128, 128, 128, 128},
         {60, 61, 62, 70, 60}},
        {"before the first",
         MakeList({{100}, {200}}),
         {0, 10, 70},
         false,
         0,
         {0, 100, 200},
         {10, 128, 128},
         {70, 60, 60}},
        {"into the deleted slot before the stop",
         MakeList({{0}, {9999, 1, D}, {512}}),
         {256, 10, 70},
         false,
         1,
         {0, 256, 512},
         {128, 10, 128},
         {60, 70, 60}},
        {"past the end, slot left alone",
         MakeList({{0}, {9999, 1, D}, {512}}),
         {600, 10, 70},
         false,
         3,
         {0, 9999, 512, 600},
         {128, 1, 128, 10},
         {60, D, 60, 70}},
        {"a live event ends the run",
         MakeList({{0}, {0, 1, D}, {100}, {0, 1, D}, {0, 1, D}, {512}}),
         {300, 10, 70},
         false,
         3,
         {0, 0, 100, 300, 0, 512},
         {128, 1, 128, 10, 1, 128},
         {60, D, 60, 70, D, 60}},
        {"run at the front",
         MakeList({{0, 1, D}, {0, 1, D}, {512}}),
         {100, 10, 70},
         false,
         0,
         {100, 0, 512},
         {10, 1, 128},
         {70, D, 60}},
        {"trailing run",
         MakeList({{0}, {0, 1, D}, {0, 1, D}}),
         {50, 10, 70},
         false,
         1,
         {0, 50, 0},
         {128, 10, 1},
         {60, 70, D}},
        {"stops at the first later start of an unsorted list",
         MakeList({{500}, {100}}),
         {300, 10, 70},
         false,
         0,
         {300, 500, 100},
         {10, 128, 128},
         {70, 60, 60}},
        {"replace overwrites an equal start",
         MakeList({{0, 512}, {0, 1, D}, {512}}),
         {0, 10, 70},
         true,
         0,
         {0, 0, 512},
         {10, 1, 128},
         {70, D, 60}},
        {"replace cuts the note before",
         MakeList({{0, 512}}),
         {300, 10, 70},
         true,
         1,
         {0, 300},
         {300, 10},
         {60, 70}},
        {"replace leaves a note that ended",
         MakeList({{0, 100}}),
         {300, 10, 70},
         true,
         1,
         {0, 300},
         {100, 10},
         {60, 70}},
        {"replace cuts before a reused slot",
         MakeList({{0, 512}, {0, 1, D}, {512}}),
         {256, 10, 70},
         true,
         1,
         {0, 256, 512},
         {256, 10, 128},
         {60, 70, 60}},
        {"without replace nothing is cut",
         MakeList({{0, 512}}),
         {300, 10, 70},
         false,
         1,
         {0, 300},
         {512, 10},
         {60, 70}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        EXPECT_EQ(list.InsertEventSorted(MakeEvent(c.inserted), c.replace), c.index);
        EXPECT_EQ(Starts(list), c.starts);
        EXPECT_EQ(Lengths(list), c.lengths);
        EXPECT_EQ(Pitches(list), c.pitches);
    }
}

TEST(PhraseNoteList, InsertEventSortedOfItsOwnEvent)
{
    PhraseNoteList list = MakeList({{0}, {256}});
    EXPECT_EQ(list.InsertEventSorted(list.EventAt(0), false), 1);
    EXPECT_EQ(Starts(list), (std::vector<int>{0, 0, 256}));
}

TEST(PhraseNoteList, SortEventsOnlyWhenAStartIsOutOfOrder)
{
    const auto withIndex = [](int start, int noteIndex, int steps, int semi, int oct, int tag)
    {
        PhraseNoteEvent e = MakeEvent({start, 128, tag});
        e.note_index = static_cast<int8_t>(noteIndex);
        e.steps = static_cast<int8_t>(steps);
        e.semi = static_cast<int8_t>(semi);
        e.oct = static_cast<int8_t>(oct);
        return e;
    };
    const struct
    {
        const char* label;
        std::vector<PhraseNoteEvent> events;
        bool sorted;
        std::vector<int> tags;
    } cases[] = {
        {"empty", {}, false, {}},
        {"one event", {withIndex(5, 0, 0, 0, 0, 1)}, false, {1}},
        {"ascending starts stay, ties unordered",
         {withIndex(10, 3, 0, 0, 0, 1), withIndex(10, 1, 0, 0, 0, 2)},
         false,
         {1, 2}},
        {"descending", {withIndex(20, 0, 0, 0, 0, 1), withIndex(10, 0, 0, 0, 0, 2)}, true, {2, 1}},
        {"note_index breaks ties",
         {withIndex(512, 0, 0, 0, 0, 1), withIndex(0, 5, 0, 0, 0, 2), withIndex(0, -2, 0, 0, 0, 3)},
         true,
         {3, 2, 1}},
        {"then steps",
         {withIndex(100, 0, 0, 0, 0, 1), withIndex(0, 0, 1, 0, 0, 2), withIndex(0, 0, -1, 0, 0, 3)},
         true,
         {3, 2, 1}},
        {"semi when neither has steps",
         {withIndex(100, 0, 0, 0, 0, 1), withIndex(0, 0, 0, 4, 0, 2), withIndex(0, 0, 0, -2, 0, 3)},
         true,
         {3, 2, 1}},
        {"steps against no steps ignores semi",
         {withIndex(100, 0, 0, 0, 0, 1), withIndex(0, 0, 1, -5, 0, 2), withIndex(0, 0, 0, 7, 0, 3)},
         true,
         {3, 2, 1}},
        {"then oct",
         {withIndex(100, 0, 0, 0, 0, 1), withIndex(0, 0, 0, 0, 1, 2), withIndex(0, 0, 0, 0, -1, 3)},
         true,
         {3, 2, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (const PhraseNoteEvent& e : c.events)
            list.AddEventCopy(e);
        EXPECT_EQ(list.SortEvents(), c.sorted);
        EXPECT_EQ(Pitches(list), c.tags);
    }
}

TEST(PhraseNoteList, InsertCopiesShiftedStopsAtTheFirstCopyPastTheLimit)
{
    PhraseNoteList list = MakeList({{100, 128, 50}});
    const PhraseNoteList source = MakeList({{0, 64, 61}, {256, 64, 62}, {512, 64, 63}, {768, 64, 64}});
    list.InsertCopiesShifted(source, 128, 700);
    EXPECT_EQ(Starts(list), (std::vector<int>{100, 128, 384, 640}));
    EXPECT_EQ(Pitches(list), (std::vector<int>{50, 61, 62, 63}));

    // Source order decides: a later, earlier-starting copy is not reached.
    PhraseNoteList other = MakeList({});
    other.InsertCopiesShifted(MakeList({{0}, {900}, {100}}), 0, 500);
    EXPECT_EQ(Starts(other), (std::vector<int>{0}));

    // The list as its own source.
    PhraseNoteList twice = MakeList({{0}, {512}});
    twice.InsertCopiesShifted(twice, 1024, 4096);
    EXPECT_EQ(Starts(twice), (std::vector<int>{0, 512, 1024, 1536}));
}

// Copies go in as InsertEventSorted puts them one at a time, whatever the list holds: in order or not,
// with deleted slots to reuse or without, from a source in order or not.
TEST(PhraseNoteList, InsertCopiesShiftedPlacesEachCopyAsASortedInsertWould)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        PhraseNoteList source;
        int offset;
        int limit;
    } cases[] = {
        {"ties go behind the list's notes and earlier copies",
         MakeList({{0, 64, 40}, {128, 64, 41}, {128, 64, 42}, {512, 64, 43}}),
         MakeList({{0, 64, 60}, {0, 64, 61}, {384, 64, 62}, {384, 64, 63}, {900, 64, 64}}), 128, 2000},
        {"source out of order", MakeList({{0, 64, 40}, {256, 64, 41}}),
         MakeList({{512, 64, 60}, {0, 64, 61}, {256, 64, 62}, {0, 64, 63}}), 0, 2000},
        {"empty list", MakeList({}), MakeList({{300, 64, 60}, {100, 64, 61}, {100, 64, 62}}), 0, 2000},
        {"list out of order", MakeList({{512, 64, 40}, {0, 64, 41}, {256, 64, 42}}),
         MakeList({{100, 64, 60}, {600, 64, 61}}), 0, 2000},
        {"deleted slots are reused", MakeList({{0, 64, 40}, {100, 1, D}, {200, 1, D}, {512, 64, 41}}),
         MakeList({{256, 64, 60}, {300, 64, 61}}), 0, 2000},
    };
    for (const auto& c : cases)
    {
        PhraseNoteList expected = c.list;
        for (const PhraseNoteEvent& original : c.source.events)
        {
            if (int64_t{original.start} + c.offset >= c.limit) break;
            PhraseNoteEvent copy(original);
            copy.start += c.offset;
            expected.InsertEventSorted(copy, false);
        }
        PhraseNoteList list = c.list;
        list.InsertCopiesShifted(c.source, c.offset, c.limit);
        EXPECT_EQ(Starts(list), Starts(expected)) << c.label;
        EXPECT_EQ(Pitches(list), Pitches(expected)) << c.label;
    }
}

// The sort orders by start, note index and offsets only; events equal in those may differ in every other
// field, and they end in the very order that sorting the events themselves gives.
TEST(PhraseNoteList, SortEventsMatchesSortingTheEventsThemselves)
{
    PhraseNoteList list = MakeList({});
    uint32_t state = 12345;
    const auto next = [&state](uint32_t n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % n);
    };
    for (int i = 0; i < 700; ++i)
    {
        PhraseNoteEvent e(64 * next(12), 10 + i, 30 + next(70), 90);
        e.note_index = static_cast<int8_t>(next(3));
        e.steps = static_cast<int8_t>(next(3) - 1);
        e.semi = static_cast<int8_t>(next(2));
        e.oct = static_cast<int8_t>(next(2));
        list.AddEventCopy(e);
    }
    TArray<PhraseNoteEvent> expected = list.events;
    std::sort(expected.begin(), expected.end(),
              [](const PhraseNoteEvent& a, const PhraseNoteEvent& b)
              {
                  if (a.start != b.start) return a.start < b.start;
                  if (a.note_index != b.note_index) return a.note_index < b.note_index;
                  if (a.steps == 0 && b.steps == 0)
                  {
                      if (a.semi != b.semi) return a.semi < b.semi;
                  }
                  else if (a.steps != b.steps)
                  {
                      return a.steps < b.steps;
                  }
                  return a.oct < b.oct;
              });
    ASSERT_TRUE(list.SortEvents());
    ASSERT_EQ(list.CountEvents(), expected.CountItems());
    for (int i = 0; i < list.CountEvents(); ++i)
        ASSERT_EQ(list.EventAt(i).length, expected.ItemAt(i)->length) << "at " << i;
}

TEST(PhraseNoteList, MarkThenPurge)
{
    PhraseNoteList list =
        MakeList({{0, 128, 60}, {100, 128, 61}, {200, 128, 62}, {300, 128, 63}, {400, 128, 64}});
    EXPECT_EQ(list.MarkEventsDeleted(100, 300), 5) << "the list's count, slots included";
    EXPECT_EQ(Pitches(list), (std::vector<int>{60, D, D, 63, 64}));
    list.PurgeDeletedEvents();
    EXPECT_EQ(Pitches(list), (std::vector<int>{60, 63, 64}));

    PhraseNoteList allGone = MakeList({{0}, {1}});
    allGone.MarkEventsDeleted(-10, 10);
    allGone.PurgeDeletedEvents();
    EXPECT_EQ(allGone.CountEvents(), 0);
}

TEST(PhraseNoteList, RemovingHiddenAndUnrenderedKeepsOrder)
{
    PhraseNoteList hidden = MakeList({{0, 128, 60}, {1, 128, 61}, {2, 128, D}, {3, 128, 63}});
    hidden.EventAt(1).flags |= PhraseNoteEvent::kHidden;
    hidden.RemoveHiddenEvents();
    EXPECT_EQ(Pitches(hidden), (std::vector<int>{60, 63}));

    PhraseNoteList rendered =
        MakeList({{0, 1, -1000}, {1, 1, 0}, {2, 1, 128}, {3, 1, 127}, {4, 1, -1}, {5, 1, 129}});
    rendered.RemoveUnrenderedEvents();
    EXPECT_EQ(Starts(rendered), (std::vector<int>{1, 3}));
}

TEST(PhraseNoteList, MoveAndScaleTimes)
{
    PhraseNoteList moved = MakeList({{0}, {100}});
    moved.MoveEvents(-50);
    EXPECT_EQ(Starts(moved), (std::vector<int>{-50, 50}));

    const struct
    {
        int from, to;
        std::vector<int> starts;
        std::vector<int> lengths;
    } cases[] = {
        {2, 3, {150, -151, 0}, {75, 192, 1}},
        {3, 1, {33, -33, 0}, {16, 42, 0}},
        {1, 1, {100, -101, 0}, {50, 128, 1}},
        {0, 5, {100, -101, 0}, {50, 128, 1}}, // no factor from 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        PhraseNoteList list = MakeList({{100, 50}, {-101, 128}, {0, 1}});
        list.ScaleTimes(c.from, c.to);
        EXPECT_EQ(Starts(list), c.starts);
        EXPECT_EQ(Lengths(list), c.lengths);
    }

    PhraseNoteList huge = MakeList({{2'000'000'000, 2'000'000'000}});
    huge.ScaleTimes(1, 4);
    EXPECT_EQ(huge.EventAt(0).start, 2147483647) << "held within 32 bits";
}

TEST(PhraseNoteList, ClearingPerNoteFields)
{
    PhraseNoteList list = MakeList({{0}, {100}});
    for (PhraseNoteEvent& e : list.events)
    {
        e.semi = 5;
        e.articulation = 0x01020304;
        e.articulation_hash = 77;
        e.articulation2 = 0x05060708;
        e.articulation2_hash = 88;
        e.controller_set = 3;
        e.articulation_set = 4;
    }
    list.ClearSemitoneOffsets();
    list.ClearArticulation();
    for (const PhraseNoteEvent& e : list.events)
    {
        EXPECT_EQ(e.semi, 0);
        EXPECT_EQ(e.articulation, -1);
        EXPECT_EQ(e.articulation_hash, 0);
        EXPECT_EQ(e.controller_set, 0);
        EXPECT_EQ(e.articulation_set, 0);
        EXPECT_EQ(e.articulation2, 0x05060708);
        EXPECT_EQ(e.articulation2_hash, 88);
    }
}
} // namespace phrase_note_list_test
