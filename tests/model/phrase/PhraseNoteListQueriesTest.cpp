#include "model/phrase/PhraseNoteList.h"

#include "framework/TList.h"
#include "tests/model/phrase/PhraseNoteListTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace phrase_note_list_queries_test
{

using namespace phrase_note_list_test;

namespace
{
// start, length, rendered pitch, start_offset
//   0: 0..256     sounding 60
//   1: 0..128     sounding 64
//   2: 260..512   sounding 67, nominal start 256
//   3: 256..512   silent
//   4: 512..1024  sounding 72
//   5: 768, length 0, pitch 130 (does not sound)
PhraseNoteList Fixture()
{
    return MakeList(
        {{0, 256, 60}, {0, 128, 64}, {260, 252, 67, 4}, {256, 256, -1000}, {512, 512, 72}, {768, 0, 130}},
        1024);
}

struct Row
{
    const char* label;
    std::function<int(const PhraseNoteList&, TArray<int>&)> query; // returns the query's result, or 0
    std::vector<int> indices;
    int result = 0;
};
} // namespace

TEST(PhraseNoteListQueries, CollectingQueries)
{
    using L = const PhraseNoteList&;
    using A = TArray<int>&;
    const Row rows[] = {
        {"chord 0",
         [](L l, A a)
         {
             l.GetChordIndices(a, 0);
             return 0;
         },
         {0, 1}},
        {"chord 1 by nominal start",
         [](L l, A a)
         {
             l.GetChordIndices(a, 1);
             return 0;
         },
         {2, 3}},
        {"chord -1 is the last group",
         [](L l, A a)
         {
             l.GetChordIndices(a, -1);
             return 0;
         },
         {5}},
        {"chord -4 is the first",
         [](L l, A a)
         {
             l.GetChordIndices(a, -4);
             return 0;
         },
         {0, 1}},
        {"chord past the end",
         [](L l, A a)
         {
             l.GetChordIndices(a, 4);
             return 0;
         },
         {}},
        {"chord before the start",
         [](L l, A a)
         {
             l.GetChordIndices(a, -5);
             return 0;
         },
         {}},
        {"pitch 64",
         [](L l, A a)
         {
             l.FindEventsWithPitch(a, 64);
             return 0;
         },
         {1}},
        {"silent pitch",
         [](L l, A a)
         {
             l.FindEventsWithPitch(a, -1000);
             return 0;
         },
         {3}},
        {"pitch compared as int16",
         [](L l, A a)
         {
             l.FindEventsWithPitch(a, 64 + 65536);
             return 0;
         },
         {1}},
        {"starting near 256 by 4",
         [](L l, A a)
         {
             l.FindEventsStartingNear(a, 256, 4);
             return 0;
         },
         {2, 3}},
        {"starting near 256 by 3",
         [](L l, A a)
         {
             l.FindEventsStartingNear(a, 256, 3);
             return 0;
         },
         {3}},
        {"ending near 512",
         [](L l, A a)
         {
             l.FindEventsEndingNear(a, 512, 0);
             return 0;
         },
         {2, 3}},
        {"ending near 130 by 2",
         [](L l, A a)
         {
             l.FindEventsEndingNear(a, 130, 2);
             return 0;
         },
         {1}},
        {"ending in 128..256 inclusive",
         [](L l, A a)
         {
             l.FindEventsEndingIn(a, 128, 256);
             return 0;
         },
         {0, 1}},
        {"within 0..512",
         [](L l, A a)
         {
             l.FindEventsWithin(a, 0, 512);
             return 0;
         },
         {0, 1, 2, 3}},
        {"within 256..1024",
         [](L l, A a)
         {
             l.FindEventsWithin(a, 256, 1024);
             return 0;
         },
         {2, 3, 4, 5}},
        {"within from 257: nominal start counts",
         [](L l, A a)
         {
             l.FindEventsWithin(a, 257, 1024);
             return 0;
         },
         {4, 5}},
        {"starting at 256 (nominal)",
         [](L l, A a)
         {
             l.FindEventsStartingAt(256, a);
             return 0;
         },
         {2, 3}},
        {"starting at 260 (not nominal)",
         [](L l, A a)
         {
             l.FindEventsStartingAt(260, a);
             return 0;
         },
         {}},
        {"starting in 256..512", [](L l, A a) { return l.FindEventsStartingIn(a, 256, 512); }, {2, 3}, 512},
        {"starting in 0..1", [](L l, A a) { return l.FindEventsStartingIn(a, 0, 1); }, {0, 1}, 256},
        {"starting in an empty window",
         [](L l, A a) { return l.FindEventsStartingIn(a, 1000, 2000); },
         {},
         0},
        {"window end is exclusive", [](L l, A a) { return l.FindEventsStartingIn(a, 0, 256); }, {0, 1}, 256},
        {"sounding in 300..600",
         [](L l, A a) { return l.FindEventsSoundingIn(a, 300, 600); },
         {2, 3, 4},
         1024},
        {"sounding on from earlier only",
         [](L l, A a) { return l.FindEventsSoundingIn(a, 600, 700); },
         {4},
         0},
        {"sounding: an end at from does not sound",
         [](L l, A a) { return l.FindEventsSoundingIn(a, 256, 257); },
         {2, 3},
         512},
        {"shortest",
         [](L l, A a)
         {
             l.FindShortestEvents(a);
             return 0;
         },
         {5}},
        {"longest",
         [](L l, A a)
         {
             l.FindLongestEvents(a);
             return 0;
         },
         {4}},
    };
    const PhraseNoteList list = Fixture();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        TArray<int> found{99}; // collected indices are appended, not replacing
        EXPECT_EQ(row.query(list, found), row.result);
        std::vector<int> expected{99};
        expected.insert(expected.end(), row.indices.begin(), row.indices.end());
        EXPECT_EQ(ToVector(found), expected);
    }
}

TEST(PhraseNoteListQueries, ChordGroupsFollowIndexOrder)
{
    const PhraseNoteList spec = MakeList({{0}, {0}, {256}, {256}, {512}});
    TArray<int> last;
    spec.GetChordIndices(last, -1);
    EXPECT_EQ(ToVector(last), (std::vector<int>{4}));

    // A start that comes back later begins a group of its own, but selecting it collects every event at it.
    const PhraseNoteList back = MakeList({{0}, {256}, {0}});
    for (const int chord : {0, 2, -1})
    {
        SCOPED_TRACE(chord);
        TArray<int> found;
        back.GetChordIndices(found, chord);
        EXPECT_EQ(ToVector(found), (std::vector<int>{0, 2}));
    }
}

TEST(PhraseNoteListQueries, Pitches)
{
    const PhraseNoteList list = Fixture();
    EXPECT_EQ(list.GetHighestPitch(), 72);
    EXPECT_EQ(list.GetLowestPitch(), 60);
    const PhraseNoteList silent = MakeList({{0, 1, -1000}, {1, 1, 128}});
    const PhraseNoteList empty = MakeList({});
    for (const PhraseNoteList* l : {&silent, &empty})
    {
        EXPECT_EQ(l->GetHighestPitch(), 0);
        EXPECT_EQ(l->GetLowestPitch(), 127);
        EXPECT_EQ(l->GetHighestPitchIn(0, 10), 0);
    }

    const struct
    {
        const char* label;
        PhraseNoteList list;
        int from, length;
        int highest;
    } cases[] = {
        {"window of the fixture", Fixture(), 0, 300, 67},
        {"window end exclusive", Fixture(), 0, 260, 64},
        {"stops at a start past the window", MakeList({{0, 1, 60}, {400, 1, 70}, {100, 1, 80}}), 0, 300, 60},
        {"a start at the window's end does not stop", MakeList({{0, 1, 60}, {300, 1, 90}, {100, 1, 80}}), 0,
         300, 80},
        {"before the window", MakeList({{0, 1, 90}, {200, 1, 60}}), 100, 300, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.list.GetHighestPitchIn(c.from, c.length), c.highest);
    }
}

TEST(PhraseNoteListQueries, SmallestStartDistance)
{
    EXPECT_EQ(MakeList({{0}, {0}, {100}, {250}}).GetSmallestStartDistance(), 100);
    EXPECT_EQ(MakeList({{0}, {0}}).GetSmallestStartDistance(), 10'000'000);
    EXPECT_EQ(MakeList({{5}}).GetSmallestStartDistance(), 10'000'000);
    EXPECT_EQ(MakeList({}).GetSmallestStartDistance(), 10'000'000);
    // Only neighbours count.
    EXPECT_EQ(MakeList({{0}, {100}, {0}}).GetSmallestStartDistance(), -100);
}

TEST(PhraseNoteListQueries, Monophony)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        bool monophonic;
    } cases[] = {
        {"empty", MakeList({}), true},
        {"touching", MakeList({{0, 128}, {128, 128}}), true},
        {"overlapping", MakeList({{0, 128}, {64, 128}}), false},
        {"equal starts", MakeList({{0, 128}, {0, 64}}), false},
        {"a point before a note", MakeList({{0, 0}, {0, 128}}), true},
        {"a point inside a note", MakeList({{0, 128}, {0, 0}}), false},
        {"an earlier note across a point", MakeList({{100, 0}, {50, 100}}), false},
        {"an earlier note ending at a point", MakeList({{100, 0}, {50, 50}}), true},
        {"an earlier note across a note's start", MakeList({{100, 50}, {50, 100}}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.list.IsMonophonic(), c.monophonic);
    }
}

TEST(PhraseNoteListQueries, PositionQueries)
{
    const PhraseNoteList unsorted = MakeList({{512}, {256}, {256}, {0}});
    EXPECT_EQ(unsorted.FindFirstStartAtOrAfter(200), 1);
    EXPECT_EQ(unsorted.FindFirstStartAtOrAfter(0), 3);
    EXPECT_EQ(unsorted.FindFirstStartAtOrAfter(513), -1);
    EXPECT_EQ(MakeList({}).FindFirstStartAtOrAfter(0), -1);

    EXPECT_EQ(Fixture().GetLastNoteEnd(), 1024);
    EXPECT_EQ(MakeList({}).GetLastNoteEnd(), 0);
    EXPECT_EQ(MakeList({{0, 5000, -1000}}).GetLastNoteEnd(), -10'000'000);

    int first = 5;
    int last = 5;
    MakeList({{100, 200}, {0, 300}, {0, 100}}).GetFirstAndLastNote(&first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 0);
    MakeList({}).GetFirstAndLastNote(&first, &last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}
} // namespace phrase_note_list_queries_test
