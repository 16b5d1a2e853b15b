#include "model/melody/NoteList.h"

#include "NoteListTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace note_list_groups_test
{

namespace
{

using namespace notelist_test;

std::vector<int32_t> Indices(const NoteList::event_info& info)
{
    return std::vector<int32_t>(info.noteIndices.begin(), info.noteIndices.end());
}

BasicNote Frozen(int32_t start, int32_t length)
{
    BasicNote note = Note(start, length);
    note.flags = kBasicNoteFrozen;
    return note;
}

TEST(NoteListGroups, NearStartsFormOneEventGroup)
{
    NoteList list = ListOf(1024, {Note(300, 10), Note(4, 600), Note(0, 100)});
    TObjectList<NoteList::event_info*> groups;
    list.BuildEventInfo(groups, 8, 0, true);
    ASSERT_EQ(groups.CountItems(), 2);

    const NoteList::event_info& a = *groups.ItemAt(0);
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.minStart, 0);
    EXPECT_EQ(a.maxStart, 4);
    EXPECT_EQ(a.length, 300);
    EXPECT_EQ(a.maxEnd, 604);
    EXPECT_EQ(a.prevLength, 0);
    EXPECT_TRUE(a.isFirst);
    EXPECT_FALSE(a.isLast);
    EXPECT_FALSE(a.prevHasFrozen);
    EXPECT_EQ(Indices(a), (std::vector<int32_t>{0, 1}));

    const NoteList::event_info& b = *groups.ItemAt(1);
    EXPECT_EQ(b.start, 300);
    EXPECT_EQ(b.length, 1024 - 300);
    EXPECT_EQ(b.prevLength, 300);
    EXPECT_FALSE(b.isFirst);
    EXPECT_TRUE(b.isLast);
    EXPECT_EQ(Indices(b), std::vector<int32_t>{2});
}

TEST(NoteListGroups, ToleranceIsInclusiveAndMeasuredFromTheGroupsFirstStart)
{
    const struct
    {
        const char* label;
        std::vector<int32_t> starts;
        int32_t tolerance;
        std::vector<int> sizes;
    } cases[] = {
        {"edge inside", {0, 8, 9}, 8, {2, 1}},
        {"no chaining", {0, 8, 16}, 8, {2, 1}},
        {"tolerance 0 groups equal starts", {0, 0, 1, 1, 1}, 0, {2, 3}},
        {"negative tolerance still one note per group", {0, 0, 5}, -1, {1, 1, 1}},
        {"wide tolerance", {0, 100, 200}, 1000, {3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList list(1024);
        for (int32_t start : c.starts)
            list.AddNote(Note(start, 1));
        TObjectList<NoteList::event_info*> groups;
        list.BuildEventInfo(groups, c.tolerance, 0, true);
        std::vector<int> sizes;
        for (const NoteList::event_info* info : groups)
            sizes.push_back(info->noteIndices.CountItems());
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(NoteListGroups, FrozenGroupIsSkippedButStillFeedsTheNextOne)
{
    NoteList list = ListOf(1024, {Frozen(0, 10), Note(256, 10), Note(512, 10)});
    TObjectList<NoteList::event_info*> groups;
    list.BuildEventInfo(groups, 8, 0, false);
    ASSERT_EQ(groups.CountItems(), 2);
    EXPECT_EQ(groups.ItemAt(0)->start, 256);
    EXPECT_EQ(groups.ItemAt(0)->prevLength, 256);
    EXPECT_TRUE(groups.ItemAt(0)->prevHasFrozen);
    EXPECT_FALSE(groups.ItemAt(0)->isFirst);
    EXPECT_FALSE(groups.ItemAt(1)->prevHasFrozen);

    TObjectList<NoteList::event_info*> all;
    list.BuildEventInfo(all, 8, 0, true);
    ASSERT_EQ(all.CountItems(), 3);
    EXPECT_TRUE(all.ItemAt(0)->hasFrozen);
    EXPECT_TRUE(all.ItemAt(0)->isFirst);
}

TEST(NoteListGroups, ShortGroupsAreDroppedAndOutputIsAppendedTo)
{
    NoteList list = ListOf(512, {Note(0, 10), Note(64, 10), Note(256, 10)});
    TObjectList<NoteList::event_info*> groups;
    groups.AddItem(new NoteList::event_info);
    list.BuildEventInfo(groups, 8, 128, true);
    ASSERT_EQ(groups.CountItems(), 3);
    EXPECT_EQ(groups.ItemAt(1)->start, 64);
    EXPECT_EQ(groups.ItemAt(1)->length, 192);
    EXPECT_EQ(groups.ItemAt(1)->prevLength, 64); // from the dropped group
    EXPECT_EQ(groups.ItemAt(2)->start, 256);
    EXPECT_EQ(groups.ItemAt(2)->length, 256);
}

TEST(NoteListGroups, AverageVelocityAndMaxEnd)
{
    BasicNote soft = Note(0, 100);
    soft.velocity = 0.2f;
    BasicNote loud = Note(3, 500);
    loud.velocity = 0.6f;
    BasicNote marked = Note(700, -50); // a removal mark must not pull maxEnd below the start
    NoteList list = ListOf(1024, {loud, soft, marked});
    TObjectList<NoteList::event_info*> groups;
    list.BuildEventInfo(groups, 8, 0, true);
    ASSERT_EQ(groups.CountItems(), 2);
    EXPECT_FLOAT_EQ(groups.ItemAt(0)->avgVelocity, 0.4f);
    EXPECT_EQ(groups.ItemAt(0)->maxEnd, 503);
    EXPECT_EQ(groups.ItemAt(1)->maxEnd, 700);
}

// Start groups of this list, in start order:
//   0: a rest alone at 0 (duration 128)
//   1: two notes at 128 (duration 128)
//   2: a rest and a note at 256 (duration 44)
//   3: one note at 300 (duration 468)
//   4: one note at 768 (duration 256)
NoteList GroupedList()
{
    return ListOf(1024, {Note(768, 10, 6), Note(128, 10, 1), Rest(256, 10, 3), Rest(0, 10, 0),
                         Note(300, 10, 5), Note(128, 20, 2), Note(256, 10, 4)});
}

TEST(NoteListGroups, CountStartGroups)
{
    NoteList list = GroupedList();
    EXPECT_EQ(list.CountStartGroups(), 5);
}

TEST(NoteListGroups, SoundingGroupsSkipRestOnlyAndShortGroups)
{
    const struct
    {
        int32_t minDuration;
        std::vector<int32_t> starts; // of the sounding groups
    } cases[] = {
        {0, {128, 256, 300, 768}},
        {44, {128, 256, 300, 768}},
        {45, {128, 300, 768}},
        {200, {300, 768}},
        {300, {300}},
        {469, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.minDuration);
        NoteList list = GroupedList();
        EXPECT_EQ(list.CountSoundingGroups(c.minDuration), static_cast<int>(c.starts.size()));
    }
}

TEST(NoteListGroups, LastGroupCountsWhenARestSortsBehindItsNote)
{
    // Short lists keep equal starts in insertion order, so the rest ends up the array's last note.
    NoteList list = ListOf(1024, {Note(0, 10), Note(512, 10), Rest(512, 10)});
    ASSERT_TRUE(list.notes.ItemAt(2)->IsRest());
    EXPECT_EQ(list.CountSoundingGroups(0), 2);
    EXPECT_EQ(list.CountSoundingGroups(513), 0);
    EXPECT_EQ(list.CountSoundingGroups(512), 2);

    NoteList onlyRests = ListOf(1024, {Rest(0, 10), Rest(512, 10)});
    EXPECT_EQ(onlyRests.CountSoundingGroups(0), 0);
    EXPECT_EQ(onlyRests.CountStartGroups(), 2);
}

TEST(NoteListGroups, ToRhythmMakesOnePlainNotePerEventGroup)
{
    BasicNote lead = Note(0, 100, 1, 5);
    lead.velocity = 0.2f;
    lead.semi = 3;
    lead.oct = -1;
    lead.flags = kBasicNoteSelected | kBasicNoteFrozen;
    BasicNote late = Note(9, 10, 4, 7);
    late.velocity = 0.9f;
    NoteList list = ListOf(1024, {late, Note(8, 50, 3), Note(5, 300, 2), lead});
    const NoteList rhythm = list.ToRhythm();
    EXPECT_EQ(rhythm.length, 1024);
    ASSERT_EQ(rhythm.CountNotes(), 2);
    EXPECT_EQ(*rhythm.notes.ItemAt(0),
              (BasicNote{.start = 0, .length = 300, .note = 60, .velocity = 0.2f, .source = 1, .flags = 0}));
    EXPECT_EQ(*rhythm.notes.ItemAt(1),
              (BasicNote{.start = 9, .length = 10, .note = 60, .velocity = 0.9f, .source = 4}));
}

} // namespace
} // namespace note_list_groups_test
