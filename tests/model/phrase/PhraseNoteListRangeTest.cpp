#include "model/phrase/PhraseNoteListRange.h"

#include "model/phrase/PhraseNoteList.h"
#include "tests/model/phrase/PhraseNoteListTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <vector>

namespace phrase_note_list_range_test
{

using namespace phrase_note_list_test;

namespace
{
constexpr int kUnresolved = PhraseNoteEvent::kSilentPitch;

struct N
{
    int start;
    int length;
    int pitch;
    bool operator==(const N&) const = default;
};

std::ostream& operator<<(std::ostream& os, const N& n)
{
    return os << "{" << n.start << ", " << n.length << ", " << n.pitch << "}";
}

std::vector<N> Notes(const PhraseNoteList& list)
{
    std::vector<N> out;
    for (const PhraseNoteEvent& event : list.events)
        out.push_back({event.start, event.length, event.IsDeleted() ? kDeleted : event.note_rendered});
    return out;
}

PhraseNoteList Selected(PhraseNoteList list, std::initializer_list<int> indexes)
{
    for (int i : indexes)
        list.EventAt(i).flags |= PhraseNoteEvent::kSelected;
    return list;
}

bool IsSelectedAt(const PhraseNoteList& list, int i)
{
    return (list.EventAt(i).flags & PhraseNoteEvent::kSelected) != 0;
}

// A list of the notes; a deleted slot keeps pitch 60, so that only its deletion keeps it out of joins.
PhraseNoteList Build(const std::vector<Ev>& notes, int length = 4096)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Ev& ev : notes)
    {
        PhraseNoteEvent event = MakeEvent(ev);
        if (event.IsDeleted()) event.note_rendered = 60;
        list.AddEvent(event);
    }
    return list;
}

// Notes around the range [256, 512): before it, ending inside, spanning it, inside, starting inside and
// ending after, after it; plus an unresolved note and a deleted slot.
PhraseNoteList RangeFixture()
{
    return MakeList({{0, 128, 60},
                     {128, 200, 62},
                     {192, 512, 64},
                     {300, 100, 65},
                     {400, 300, 67},
                     {600, 100, 69},
                     {700, 50, kUnresolved},
                     {800, 10, kDeleted}},
                    1024);
}
} // namespace

// ---- cutting by position

TEST(PhraseNoteListRange, CuttingByPosition)
{
    const struct
    {
        const char* label;
        void (*edit)(PhraseNoteList&);
        std::vector<N> expected;
    } cases[] = {
        {"truncate at 512",
         [](PhraseNoteList& l) { TruncateAt(l, 512); },
         {{0, 128, 60}, {128, 200, 62}, {192, 320, 64}, {300, 100, 65}, {400, 112, 67}, {800, 10, kDeleted}}},
        {"truncate before every note", [](PhraseNoteList& l) { TruncateAt(l, -5); }, {{800, 10, kDeleted}}},
        {"truncate where a note ends leaves it",
         [](PhraseNoteList& l) { TruncateAt(l, 128); },
         {{0, 128, 60}, {800, 10, kDeleted}}},
        {"trim before 300",
         [](PhraseNoteList& l) { TrimBefore(l, 300); },
         {{300, 28, 62},
          {300, 404, 64},
          {300, 100, 65},
          {400, 300, 67},
          {600, 100, 69},
          {800, 10, kDeleted}}},
        {"trim before a note's end drops it",
         [](PhraseNoteList& l) { TrimBefore(l, 328); },
         {{328, 376, 64}, {328, 72, 65}, {400, 300, 67}, {600, 100, 69}, {800, 10, kDeleted}}},
        {"remove events from 400 keeps the earlier lengths",
         [](PhraseNoteList& l) { RemoveEventsFrom(l, 400); },
         {{0, 128, 60}, {128, 200, 62}, {192, 512, 64}, {300, 100, 65}, {800, 10, kDeleted}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = RangeFixture();
        c.edit(list);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListRange, UnresolvedNoteBeforeTheCutIsPurgedToo)
{
    PhraseNoteList list = MakeList({{0, 64, kUnresolved}, {64, 64, 60}, {128, 64, 300}});
    TruncateAt(list, 1000);
    EXPECT_EQ(Notes(list), (std::vector<N>{{64, 64, 60}}));
}

// ---- inserting and removing time

TEST(PhraseNoteListRange, InsertTime)
{
    const struct
    {
        const char* label;
        int at;
        int amount;
        int listLength;
        std::vector<Ev> notes;
        std::vector<N> expected;
    } cases[] = {
        {"a note starting at the point grows", 256, 128, 2048, {{256, 128, 60}}, {{256, 256, 60}}},
        {"later notes move, a note ending at the point stays",
         256,
         128,
         2048,
         {{128, 128, 60}, {300, 64, 62}},
         {{128, 128, 60}, {428, 64, 62}}},
        {"a note across the point grows", 256, 64, 2048, {{200, 100, 60}}, {{200, 164, 60}}},
        {"moved past the list length goes, one reaching it is cut",
         256,
         512,
         1024,
         {{100, 200, 60}, {300, 64, 62}, {500, 100, 66}, {600, 64, 64}},
         {{100, 712, 60}, {812, 64, 62}, {1012, 12, 66}}},
        {"a note ending at the list length keeps its length", 0, 0, 1024, {{512, 512, 60}}, {{512, 512, 60}}},
        {"a deleted slot is left as it is",
         0,
         100,
         1024,
         {{5000, 10, kDeleted}, {10, 10, 60}},
         {{5000, 10, kDeleted}, {110, 10, 60}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = c.listLength;
        for (const Ev& ev : c.notes)
            list.AddEvent(MakeEvent(ev));
        InsertTime(list, c.at, c.amount);
        EXPECT_EQ(Notes(list), c.expected);
        EXPECT_EQ(list.length, c.listLength);
    }
}

TEST(PhraseNoteListRange, RemoveTime)
{
    // Removes [256, 512) from the range fixture (no clipping to the list length, unresolved notes stay).
    PhraseNoteList list = RangeFixture();
    RemoveTime(list, 256, 256);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 128, 60},
                                           {128, 128, 62},
                                           {192, 256, 64},
                                           {256, 188, 67},
                                           {344, 100, 69},
                                           {444, 50, kUnresolved},
                                           {800, 10, kDeleted}}));

    PhraseNoteList inside = MakeList({{0, 1024, 60}});
    RemoveTime(inside, 300, 100);
    EXPECT_EQ(Notes(inside), (std::vector<N>{{0, 924, 60}}));

    for (int amount : {0, -100})
    {
        PhraseNoteList unchanged = RangeFixture();
        RemoveTime(unchanged, 256, amount);
        EXPECT_EQ(Notes(unchanged), Notes(RangeFixture()));
    }
}

TEST(PhraseNoteListRange, RemoveNegativeLengthsKeepsDeletedSlots)
{
    PhraseNoteList list = MakeList({{0, -1, 60}, {10, 0, 62}, {20, -5, kDeleted}});
    RemoveNegativeLengths(list);
    EXPECT_EQ(Notes(list), (std::vector<N>{{10, 0, 62}, {20, -5, kDeleted}}));
}

// ---- splitting

TEST(PhraseNoteListRange, SplitNote)
{
    PhraseNoteList list = Selected(MakeList({{0, 256, 60}, {256, 256, 62}}), {0, 1});
    for (int t : {0, 256, -10, 600})
        SplitNote(list, 0, t, true);
    EXPECT_EQ(list.CountEvents(), 2);

    SplitNote(list, 0, 100, true);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 100, 60}, {100, 156, 60}, {256, 256, 62}}));
    EXPECT_FALSE(IsSelectedAt(list, 0));
    EXPECT_TRUE(IsSelectedAt(list, 1));

    // The last event (an index past the end is clamped to it): the second part is appended.
    SplitNote(list, 99, 300, false);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 100, 60}, {100, 156, 60}, {256, 44, 62}, {300, 212, 62}}));
    EXPECT_TRUE(IsSelectedAt(list, 2));
    EXPECT_TRUE(IsSelectedAt(list, 3));

    PhraseNoteList empty(PhraseNoteList::kEmpty);
    SplitNote(empty, 0, 10, false);
    EXPECT_EQ(empty.CountEvents(), 0);
}

TEST(PhraseNoteListRange, SplitAtThenJoinTouchingRoundTrips)
{
    const std::vector<N> original = {{0, 512, 60}, {100, 100, 62}, {300, 400, 64}, {600, 64, 65}};
    PhraseNoteList list = MakeList({{0, 512, 60}, {100, 100, 62}, {300, 400, 64}, {600, 64, 65}});
    SplitAt(list, 400, false);
    EXPECT_EQ(
        Notes(list),
        (std::vector<N>{
            {0, 400, 60}, {400, 112, 60}, {100, 100, 62}, {300, 100, 64}, {400, 300, 64}, {600, 64, 65}}));
    list.SortEvents();
    JoinTouching(list, false, 0);
    list.SortEvents();
    EXPECT_EQ(Notes(list), original);
}

TEST(PhraseNoteListRange, SplitAtSelectedOnly)
{
    PhraseNoteList list = Selected(MakeList({{0, 512, 60}, {0, 512, 62}, {800, 10, kDeleted}}), {1});
    SplitAt(list, 256, true);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 512, 60}, {0, 256, 62}, {256, 256, 62}, {800, 10, kDeleted}}));
}

// ---- joining

TEST(PhraseNoteListRange, CanJoinAndJoinNote)
{
    const struct
    {
        const char* label;
        std::vector<Ev> notes;
        int index;
        bool backward;
        bool canJoin;
        std::vector<N> joined;
    } cases[] = {
        {"forward, touching", {{0, 100, 60}, {100, 100, 60}}, 0, false, true, {{0, 200, 60}}},
        {"forward, a bar apart: joined, though CanJoin says no",
         {{0, 100, 60}, {1124, 100, 60}},
         0,
         false,
         false,
         {{0, 1224, 60}}},
        {"forward, 256 apart", {{0, 100, 60}, {356, 100, 60}}, 0, false, true, {{0, 456, 60}}},
        {"forward, the nearest of the same pitch",
         {{0, 100, 60}, {120, 10, 62}, {300, 10, 60}, {150, 10, 60}},
         0,
         false,
         true,
         {{0, 160, 60}, {120, 10, 62}, {300, 10, 60}}},
        {"forward, an overlapping note is no candidate",
         {{0, 100, 60}, {50, 100, 60}},
         0,
         false,
         false,
         {{0, 100, 60}, {50, 100, 60}}},
        {"backward within 256", {{0, 100, 60}, {356, 100, 60}}, 1, true, true, {{0, 456, 60}}},
        {"backward beyond 256",
         {{0, 100, 60}, {357, 100, 60}},
         1,
         true,
         false,
         {{0, 100, 60}, {357, 100, 60}}},
        {"backward, the smallest gap, first on ties",
         {{0, 200, 60}, {100, 100, 60}, {150, 10, 60}, {250, 10, 60}},
         3,
         true,
         true,
         {{100, 100, 60}, {150, 10, 60}, {0, 260, 60}}},
        {"other pitches do not join",
         {{0, 100, 60}, {100, 100, 61}},
         0,
         false,
         false,
         {{0, 100, 60}, {100, 100, 61}}},
        {"deleted slots are no candidates",
         {{0, 100, 60}, {100, 100, kDeleted}},
         0,
         false,
         false,
         {{0, 100, 60}, {100, 100, kDeleted}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = Build(c.notes);
        EXPECT_EQ(CanJoin(list, c.index, c.backward), c.canJoin);
        JoinNote(list, c.index, c.backward);
        EXPECT_EQ(Notes(list), c.joined);
    }
}

TEST(PhraseNoteListRange, SplitNoteThenJoinNoteRoundTrips)
{
    for (bool backward : {false, true})
    {
        PhraseNoteList list = MakeList({{0, 64, 50}, {100, 500, 60}, {200, 64, 70}});
        SplitNote(list, 1, 333, false);
        JoinNote(list, backward ? 2 : 1, backward);
        EXPECT_EQ(Notes(list), (std::vector<N>{{0, 64, 50}, {100, 500, 60}, {200, 64, 70}}));
    }
}

TEST(PhraseNoteListRange, JoinTouching)
{
    const struct
    {
        const char* label;
        std::vector<Ev> notes;
        std::vector<int> selected;
        bool selectedOnly;
        int tolerance;
        std::vector<N> expected;
    } cases[] = {
        {"a chain collapses in one pass",
         {{0, 100, 60}, {100, 100, 60}, {200, 100, 60}, {300, 10, 62}},
         {},
         false,
         0,
         {{0, 300, 60}, {300, 10, 62}}},
        {"tolerance 0 needs exact meeting",
         {{0, 100, 60}, {101, 100, 60}},
         {},
         false,
         0,
         {{0, 100, 60}, {101, 100, 60}}},
        {"within tolerance", {{0, 100, 60}, {95, 10, 60}, {110, 100, 60}}, {}, false, 10, {{0, 210, 60}}},
        {"nominal positions decide", {{10, 100, 60, 10}, {100, 100, 60}}, {}, false, 0, {{10, 200, 60}}},
        {"a later note ending earlier is absorbed",
         {{0, 200, 60}, {200, 0, 60}, {190, 5, 60}},
         {},
         false,
         10,
         {{0, 200, 60}}},
        {"selected only",
         {{0, 100, 60}, {100, 100, 60}, {200, 100, 60}},
         {0, 1},
         true,
         0,
         {{0, 200, 60}, {200, 100, 60}}},
        {"deleted slots are skipped",
         {{0, 100, 60}, {100, 100, kDeleted}, {100, 100, 60}},
         {},
         false,
         0,
         {{0, 200, 60}, {100, 100, kDeleted}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = Build(c.notes);
        for (int i : c.selected)
            list.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        JoinTouching(list, c.selectedOnly, c.tolerance);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListRange, JoinTouchingComparesDescriptionsOfNotesWithoutPitch)
{
    PhraseNoteList list = MakeList({{0, 100, 0}, {100, 100, 0}, {200, 100, 0}});
    list.EventAt(2).steps = 1;
    JoinTouching(list, false, 0);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 200, 0}, {200, 100, 0}}));
}

TEST(PhraseNoteListRange, JoinTouchingExcept)
{
    const TArray<int> excluded{200};
    PhraseNoteList list = MakeList({{0, 100, 60},
                                    {100, 100, 60},
                                    {200, 100, 60},
                                    {400, 100, kUnresolved},
                                    {500, 100, kUnresolved},
                                    {600, 100, 0},
                                    {700, 100, 0}});
    JoinTouchingExcept(list, excluded, 0);
    EXPECT_EQ(
        Notes(list),
        (std::vector<N>{
            {0, 200, 60}, {200, 100, 60}, {400, 100, kUnresolved}, {500, 100, kUnresolved}, {600, 200, 0}}));
}

// ---- duplicating, selecting and freezing

TEST(PhraseNoteListRange, DuplicateSelected)
{
    PhraseNoteList list = Selected(MakeList({{0, 100, 60}, {100, 100, 62}, {200, 100, 64}}), {0, 2});
    DuplicateSelected(list);
    EXPECT_EQ(Notes(list),
              (std::vector<N>{{0, 100, 60}, {0, 100, 60}, {100, 100, 62}, {200, 100, 64}, {200, 100, 64}}));
    const std::vector<bool> selected = {false, true, false, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(IsSelectedAt(list, i), selected[static_cast<size_t>(i)]) << i;

    PhraseNoteList none = MakeList({{0, 100, 60}, {100, 10, kDeleted}});
    DuplicateSelected(none);
    EXPECT_EQ(none.CountEvents(), 2);
}

TEST(PhraseNoteListRange, DeselectingLeavesDeletedSlotsDeleted)
{
    PhraseNoteList list = Selected(MakeList({{0, 100, 60}, {100, 100, 62}, {200, 10, kDeleted}}), {1});
    EXPECT_TRUE(DeselectAll(list));
    EXPECT_FALSE(IsSelectedAt(list, 1));
    EXPECT_FALSE(DeselectAll(list));
    EXPECT_TRUE(list.EventAt(2).IsDeleted());
}

TEST(PhraseNoteListRange, MergeFromAndInsertShifted)
{
    PhraseNoteList list = MakeList({{0, 100, 60}, {300, 100, 62}});
    const PhraseNoteList other = MakeList({{200, 50, 70}, {250, 10, kDeleted}, {500, 50, 71}});
    MergeFrom(list, other);
    EXPECT_EQ(Notes(list), (std::vector<N>{{0, 100, 60}, {200, 50, 70}, {300, 100, 62}, {500, 50, 71}}));

    MergeFrom(list, list);
    EXPECT_EQ(list.CountEvents(), 8);

    const struct
    {
        int limit;
        std::vector<N> expected;
    } cases[] = {
        {-1, {{0, 100, 60}, {100, 50, 70}, {300, 100, 62}, {400, 50, 71}}},
        {300, {{0, 100, 60}, {100, 50, 70}, {300, 100, 62}}},
        {0, {{0, 100, 60}, {300, 100, 62}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        PhraseNoteList target = MakeList({{0, 100, 60}, {300, 100, 62}});
        InsertShifted(target, other.events, -100, c.limit);
        EXPECT_EQ(Notes(target), c.expected);
    }
}

TEST(PhraseNoteListRange, TrimToContent)
{
    const struct
    {
        const char* label;
        std::vector<Ev> notes;
        int removed;
        int length;
        std::vector<int> starts;
    } cases[] = {
        {"300 to 700", {{300, 100, 60}, {400, 300, 62}}, 256, 512, {44, 144}},
        {"on quarter boundaries", {{256, 256, 60}}, 256, 256, {0}},
        {"negative starts move later", {{-100, 50, 60}, {0, 10, 62}}, -256, 512, {156, 256}},
        {"the last end decides, first in array order starts",
         {{512, 1000, 60}, {100, 10, 62}},
         512,
         1024,
         {0, -412}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (const Ev& ev : c.notes)
            list.AddEvent(MakeEvent(ev));
        EXPECT_EQ(TrimToContent(list), c.removed);
        EXPECT_EQ(list.length, c.length);
        EXPECT_EQ(Starts(list), c.starts);
    }

    PhraseNoteList empty(PhraseNoteList::kEmpty);
    empty.length = 777;
    EXPECT_EQ(TrimToContent(empty), 0);
    EXPECT_EQ(empty.length, 777);
}

TEST(PhraseNoteListRange, ExtremeTicksDoNotWrap)
{
    PhraseNoteList list = MakeList({{INT_MAX - 10, 5, 60}}, INT_MAX);
    InsertTime(list, 0, INT_MAX);
    EXPECT_TRUE(list.events.IsEmpty()); // moved to the end of the range, past the list length

    PhraseNoteList wide = MakeList({{INT_MIN, INT_MAX, 60}});
    RemoveTime(wide, INT_MAX - 1, INT_MAX);
    SplitAt(wide, -5, false);
    EXPECT_EQ(Notes(wide), (std::vector<N>{{INT_MIN, INT_MAX - 4, 60}, {-5, 4, 60}}));
}
} // namespace phrase_note_list_range_test
