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
    list.ShiftStartsNear(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(list.length, big);
}

} // namespace
} // namespace note_list_time_test
