#include "model/melody/NoteList.h"

#include "NoteListTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace note_list_time_test
{

namespace
{

using namespace notelist_test;

struct TimeCase
{
    const char* label;
    NoteList before;
    std::function<void(NoteList&)> edit;
    Spans after;                       // array order
    std::vector<int32_t> sources = {}; // array order; empty: not checked
    int32_t length = 1024;
};

void RunCases(const std::vector<TimeCase>& cases)
{
    for (const TimeCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList list = c.before;
        c.edit(list);
        EXPECT_EQ(SpansOf(list), c.after);
        if (!c.sources.empty())
        {
            EXPECT_EQ(SourcesOf(list), c.sources);
        }
        EXPECT_EQ(list.length, c.length);
    }
}

TEST(NoteListTime, SplitAt)
{
    RunCases({
        {"across the tick: head kept, tail appended and sorted in",
         ListOf(1024, {Note(0, 512, 1), Note(300, 100, 2)}),
         [](NoteList& l) { l.SplitAt(256); },
         {{0, 256}, {256, 256}, {300, 100}},
         {1, 1, 2}},
        {"ending at or starting at the tick is not cut",
         ListOf(1024, {Note(0, 256, 1), Note(256, 256, 2)}),
         [](NoteList& l) { l.SplitAt(256); },
         {{0, 256}, {256, 256}},
         {1, 2}},
        {"unsorted input comes out sorted",
         ListOf(1024, {Note(600, 10, 1), Note(100, 10, 2)}),
         [](NoteList& l) { l.SplitAt(900); },
         {{100, 10}, {600, 10}},
         {2, 1}},
    });
}

TEST(NoteListTime, LegatoAt)
{
    const NoteList chords =
        ListOf(1024, {Note(0, 10, 1), Note(0, 20, 2), Note(256, 10, 3), Note(256, 5, 4), Note(600, 10, 5)});
    RunCases({
        {"a chord reaches the next start",
         chords,
         [](NoteList& l) { l.LegatoAt(0); },
         {{0, 256}, {0, 256}, {256, 10}, {256, 5}, {600, 10}}},
        {"from the middle of a chord only the notes from index on",
         chords,
         [](NoteList& l) { l.LegatoAt(3); },
         {{0, 10}, {0, 20}, {256, 10}, {256, 344}, {600, 10}}},
        {"the last note reaches the list's end",
         chords,
         [](NoteList& l) { l.LegatoAt(4); },
         {{0, 10}, {0, 20}, {256, 10}, {256, 5}, {600, 424}}},
        {"an index past the end is clamped to the last note",
         chords,
         [](NoteList& l) { l.LegatoAt(40); },
         {{0, 10}, {0, 20}, {256, 10}, {256, 5}, {600, 424}}},
        {"a negative index is clamped to the first note",
         chords,
         [](NoteList& l) { l.LegatoAt(-3); },
         {{0, 256}, {0, 256}, {256, 10}, {256, 5}, {600, 10}}},
    });
}

TEST(NoteListTime, RepeatToCount)
{
    const NoteList two = ListOf(1024, {Note(0, 100, 1), Note(200, 100, 2)});
    RunCases({
        {"period from the last end rounded up to a quarter, stops mid-pass",
         two,
         [](NoteList& l) { l.RepeatToCount(5, 0); },
         {{0, 100}, {200, 100}, {512, 100}, {712, 100}, {1024, 100}},
         {1, 2, 1, 2, 1}},
        {"given period",
         two,
         [](NoteList& l) { l.RepeatToCount(4, 300); },
         {{0, 100}, {200, 100}, {300, 100}, {500, 100}}},
        {"count already reached", two, [](NoteList& l) { l.RepeatToCount(2, 0); }, {{0, 100}, {200, 100}}},
        {"an end on a quarter is kept",
         ListOf(1024, {Note(0, 256, 1)}),
         [](NoteList& l) { l.RepeatToCount(3, -5); },
         {{0, 256}, {256, 256}, {512, 256}}},
        {"the last note in array order sets the period",
         ListOf(1024, {Note(500, 100, 1), Note(0, 10, 2)}),
         [](NoteList& l) { l.RepeatToCount(3, 0); },
         {{500, 100}, {0, 10}, {756, 100}}},
        {"a non-positive end rounds towards zero",
         ListOf(1024, {Note(-300, 10, 1)}),
         [](NoteList& l) { l.RepeatToCount(3, 0); },
         {{-300, 10}, {-556, 10}, {-812, 10}}},
    });
}

TEST(NoteListTime, InsertListAt)
{
    const NoteList inserted = ListOf(256, {Note(0, 64, 9), Note(128, 200, 8)});
    RunCases({
        {"opens the other's length at the tick",
         ListOf(1024, {Note(0, 100, 1), Note(512, 100, 2)}),
         [&](NoteList& l) { l.InsertListAt(inserted, 256); },
         {{0, 100}, {256, 64}, {384, 200}, {768, 100}},
         {1, 9, 8, 2},
         1280},
        {"a note across the tick is neither cut nor moved",
         ListOf(1024, {Note(200, 300, 1)}),
         [&](NoteList& l) { l.InsertListAt(inserted, 256); },
         {{200, 300}, {256, 64}, {384, 200}},
         {1, 9, 8},
         1280},
        {"notes pushed past the new end are dropped or cut",
         ListOf(512, {Note(256, 100, 1), Note(400, 200, 2), Note(600, 10, 3)}),
         [&](NoteList& l) { l.InsertListAt(ListOf(256, {}), 0); },
         {{512, 100}, {656, 112}},
         {1, 2},
         768},
        {"a rest is purged on the way",
         ListOf(1024, {Rest(0, 10, 1), Note(10, 10, 2)}),
         [&](NoteList& l) { l.InsertListAt(NoteList(0), 0); },
         {{10, 10}},
         {2},
         1024},
        {"inserting a list into itself",
         ListOf(512, {Note(0, 128, 1)}),
         [](NoteList& l) { l.InsertListAt(l, 0); },
         {{0, 128}, {512, 128}},
         {1, 1},
         1024},
    });
}

TEST(NoteListTime, RemoveTime)
{
    const NoteList across = ListOf(1024, {Note(200, 400, 1), Note(300, 300, 2)});
    RunCases({
        {"keepTails: both notes keep what lies outside the range",
         across,
         [](NoteList& l) { l.RemoveTime(256, 128, true); },
         {{200, 272}, {256, 216}},
         {1, 2}},
        {"without keepTails the note inside disappears",
         across,
         [](NoteList& l) { l.RemoveTime(256, 128, false); },
         {{200, 272}},
         {1}},
        {"every kind of note",
         ListOf(1024,
                {Note(0, 100, 1), Note(100, 200, 2), Note(260, 60, 3), Note(400, 50, 4), Note(384, 10, 5)}),
         [](NoteList& l) { l.RemoveTime(256, 128, true); },
         // before; ending inside (cut to from); inside without tail (gone); after (moved); at the range end
         {{0, 100}, {100, 156}, {272, 50}, {256, 10}},
         {1, 2, 4, 5}},
        {"a note ending at from is untouched",
         ListOf(1024, {Note(0, 256, 1)}),
         [](NoteList& l) { l.RemoveTime(256, 128, false); },
         {{0, 256}}},
        {"amount 0 changes nothing",
         across,
         [](NoteList& l) { l.RemoveTime(256, 0, false); },
         {{200, 400}, {300, 300}}},
        {"a negative amount changes nothing",
         across,
         [](NoteList& l) { l.RemoveTime(256, -64, false); },
         {{200, 400}, {300, 300}}},
    });
}

TEST(NoteListTime, ClearRange)
{
    RunCases({
        {"keepOutside: a note across the range leaves a tail at the end of the array",
         ListOf(1024, {Note(200, 400, 1), Note(700, 10, 2)}),
         [](NoteList& l) { l.ClearRange(256, 128, true); },
         {{200, 56}, {700, 10}, {384, 216}},
         {1, 2, 1}},
        {"without keepOutside the note across is cut at from",
         ListOf(1024, {Note(200, 400, 1)}),
         [](NoteList& l) { l.ClearRange(256, 128, false); },
         {{200, 56}}},
        {"a note starting inside keeps its part behind the range",
         ListOf(1024, {Note(300, 300, 1)}),
         [](NoteList& l) { l.ClearRange(256, 128, true); },
         {{384, 216}}},
        {"a note starting inside goes without keepOutside",
         ListOf(1024, {Note(300, 300, 1)}),
         [](NoteList& l) { l.ClearRange(256, 128, false); },
         {}},
        {"a note within the range goes either way",
         ListOf(1024, {Note(260, 60, 1)}),
         [](NoteList& l) { l.ClearRange(256, 128, true); },
         {}},
        {"ending inside or at the end is cut to from; later notes do not move",
         ListOf(1024, {Note(100, 200, 1), Note(128, 256, 2), Note(384, 10, 3), Note(0, 50, 4)}),
         [](NoteList& l) { l.ClearRange(256, 128, true); },
         {{100, 156}, {128, 128}, {384, 10}, {0, 50}}},
        {"amount 0 changes nothing",
         ListOf(1024, {Note(200, 400, 1)}),
         [](NoteList& l) { l.ClearRange(256, 0, true); },
         {{200, 400}}},
        {"a negative amount changes nothing",
         ListOf(1024, {Note(0, 100, 1)}),
         [](NoteList& l) { l.ClearRange(200, -150, true); },
         {{0, 100}}},
    });
}

TEST(NoteListTime, ShiftStartsNear)
{
    RunCases({
        {"notes near the tick move, notes leading into it absorb",
         ListOf(1024, {Note(0, 256, 1), Note(256, 256, 2), Note(224, 10, 3), Note(288, 10, 4),
                       Note(100, 92, 5), Note(100, 91, 6), Note(600, 10, 7)}),
         [](NoteList& l) { l.ShiftStartsNear(256, -32); },
         {{0, 224}, {224, 288}, {192, 42}, {256, 42}, {100, 60}, {100, 91}, {600, 10}}},
        {"a note shortened below zero is purged",
         ListOf(1024, {Note(256, 16, 1), Note(0, 256, 2)}),
         [](NoteList& l) { l.ShiftStartsNear(256, 32); },
         {{0, 288}},
         {2}},
    });
}

TEST(NoteListTime, DelayNotes)
{
    RunCases({
        {"listed notes move, notes ending 63 ticks or less before the tick absorb",
         ListOf(1024,
                {Note(0, 256, 1), Note(256, 256, 2), Note(100, 93, 3), Note(100, 92, 4), Note(300, 10, 5)}),
         [](NoteList& l)
         {
             TArray<int32_t> indices{1, 1, 7, -2};
             l.DelayNotes(256, 16, indices);
             EXPECT_TRUE(indices.IsEmpty());
         },
         {{0, 272}, {272, 240}, {100, 109}, {100, 92}, {300, 10}}},
        {"a listed note shortened below zero is purged",
         ListOf(1024, {Note(0, 256, 1), Note(256, 8, 2)}),
         [](NoteList& l)
         {
             TArray<int32_t> indices{1};
             l.DelayNotes(256, 16, indices);
         },
         {{0, 272}},
         {1}},
    });
}

TEST(NoteListTime, ExtremeTicksSaturateInsteadOfWrapping)
{
    const int32_t big = 0x7FFFFF00;
    NoteList list = ListOf(big, {Note(big - 10, 0x7FFFFFFF, 1)});
    list.SplitAt(big);
    ASSERT_EQ(list.CountNotes(), 2);
    EXPECT_EQ(list.notes.ItemAt(1)->length, 0x7FFFFFFF - 10);
    list.RepeatToCount(4, 0x7FFFFFFF);
    EXPECT_EQ(list.notes.ItemAt(3)->start, 0x7FFFFFFF);
    list.LegatoAt(0);
    list.ShiftStartsNear(0x7FFFFFFF, 0x7FFFFFFF);
    NoteList other(0x7FFFFFFF);
    list.InsertListAt(other, 0);
    EXPECT_EQ(list.length, 0x7FFFFFFF);
}

} // namespace
} // namespace note_list_time_test
