#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace timed_event_list_test
{

namespace
{
// (status, tick, data1) of every event, in list order.
using Row = std::tuple<int, int, int>;

std::vector<Row> Rows(const TimedEventList& list)
{
    std::vector<Row> rows;
    for (const TimedEvent& e : list.events)
        rows.emplace_back(e.status, e.tick, e.data1);
    return rows;
}

void Insert(TimedEventList& list, int status, int tick, int data1 = 60, int data2 = 100)
{
    list.InsertEvent(tick, status == 0x90 ? 256 : 0, status, data2, data1, 100, 7);
}
} // namespace

TEST(TimedEventList, NewListIsEmptyWithRoomForTheFirstEvents)
{
    TimedEventList list;
    EXPECT_EQ(list.CountEvents(), 0);
    EXPECT_GE(list.events.Capacity(), TimedEventList::kInitialCapacity);
}

TEST(TimedEventList, InsertStoresEveryFieldAndZeroesTheMarker)
{
    TimedEventList list;
    list.InsertEvent(/*tick*/ 300, /*length*/ 128, /*status*/ 0x90, /*data2*/ 90, /*data1*/ 64,
                     /*extra*/ 0x12345,
                     /*source*/ 4);
    ASSERT_EQ(list.CountEvents(), 1);
    const TimedEvent& e = *list.events.ItemAt(0);
    EXPECT_EQ(e.status, 0x90);
    EXPECT_EQ(e.data1, 64);
    EXPECT_EQ(e.data2, 90);
    EXPECT_EQ(e.tick, 300);
    EXPECT_EQ(e.length, 128);
    EXPECT_EQ(e.extra, 0x12345);
    EXPECT_EQ(e.source, 4);
    EXPECT_EQ(e.start, 0);
    EXPECT_EQ(e.end, 0);
    EXPECT_EQ(e.reserved, 0);
}

TEST(TimedEventList, InsertKeepsTickOrderAndReleasesBeforeStarting)
{
    struct Case
    {
        std::string name;
        std::vector<Row> before; // inserted first, in this order
        Row inserted;
        std::vector<Row> expected;
    };
    const std::vector<Case> cases = {
        {"note off after a note on at the same tick, appended at the end",
         {{0x90, 512, 60}},
         {0x80, 512, 61},
         {{0x80, 512, 61}, {0x90, 512, 60}}},
        {"before every event goes first",
         {{0x90, 100, 60}, {0xB0, 200, 7}},
         {0xB0, 50, 1},
         {{0xB0, 50, 1}, {0x90, 100, 60}, {0xB0, 200, 7}}},
        {"other events go after those of the same tick",
         {{0x90, 100, 60}, {0x90, 100, 64}, {0x90, 300, 67}},
         {0xB0, 100, 7},
         {{0x90, 100, 60}, {0x90, 100, 64}, {0xB0, 100, 7}, {0x90, 300, 67}}},
        {"a note off in the middle goes before every event of its tick",
         {{0x90, 100, 60}, {0x90, 200, 62}, {0xB0, 200, 7}, {0x90, 300, 64}},
         {0x80, 200, 60},
         {{0x90, 100, 60}, {0x80, 200, 60}, {0x90, 200, 62}, {0xB0, 200, 7}, {0x90, 300, 64}}},
        {"between ticks",
         {{0x90, 100, 60}, {0x90, 300, 64}},
         {0xE0, 200, 0},
         {{0x90, 100, 60}, {0xE0, 200, 0}, {0x90, 300, 64}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimedEventList list;
        for (const auto& [status, tick, data1] : c.before)
            Insert(list, status, tick, data1);
        Insert(list, std::get<0>(c.inserted), std::get<1>(c.inserted), std::get<2>(c.inserted));
        EXPECT_EQ(Rows(list), c.expected);
    }
}

TEST(TimedEventList, GrowsPastItsFirstStorage)
{
    TimedEventList list;
    for (int i = 1500; i > 0; --i)
        Insert(list, 0x90, i);
    ASSERT_EQ(list.CountEvents(), 1500);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(list.events.ItemAt(i)->tick, i + 1);
}

TEST(TimedEventList, ARefusedInsertWaitsAsideUntilTheListIsFree)
{
    TimedEventList list;
    Insert(list, 0x90, 128, 62); // the next window's own note, already in when the late ones join
    list.lock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    Insert(list, 0x90, 100, 60);
    Insert(list, 0xB0, 90, 64);
    list.InsertEvent(110, 0, 0x80, 0, 60, 100, 7);
    list.InsertEvent(110, 0, 0x80, 0, 62, 100, 7); // a release of the pitch that starts again at 128
    Insert(list, 0x90, 200, 67);                   // due inside the next window: keeps its tick
    EXPECT_EQ(list.CountEvents(), 1);
    EXPECT_EQ(list.DeferredCount(), 5);

    // Still held: the events wait on.
    list.TakeDeferred(128);
    EXPECT_EQ(list.DeferredCount(), 5);

    list.lock.SetBlockingThread(0);
    list.TakeDeferred(128);
    EXPECT_EQ(list.DeferredCount(), 0);
    // Late, in their own order and before the window's first events: the pedal before the note it holds,
    // each note's release after its start, the release of 62 before 62 starts again.
    EXPECT_EQ(Rows(list), (std::vector<Row>{{0xB0, 128, 64},
                                            {0x90, 128, 60},
                                            {0x80, 128, 60},
                                            {0x80, 128, 62},
                                            {0x90, 128, 62},
                                            {0x90, 200, 67}}));
    EXPECT_EQ(list.LostCount(), 0u);
}

TEST(TimedEventList, OnlyWhatDoesNotFitAsideIsCountedLost)
{
    TimedEventList list;
    list.lock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    for (int i = 0; i <= TimedEventList::kMaxDeferred; ++i)
        Insert(list, 0xB0, i, 1);
    EXPECT_EQ(list.DeferredCount(), TimedEventList::kMaxDeferred);
    EXPECT_EQ(list.LostCount(), 1u);
    list.lock.SetBlockingThread(0);
    list.TakeDeferred(0);
    EXPECT_EQ(list.CountEvents(), TimedEventList::kMaxDeferred);
}

TEST(TimedEventList, RemoveEventsTakesOneKindWithinTheInclusiveRange)
{
    // One of each kind at 0, 1024 and just outside the range at 1025.
    auto fill = [](TimedEventList& list)
    {
        for (int tick : {0, 1024, 1025})
        {
            Insert(list, 0xB0, tick, 7);
            Insert(list, 0xB0, tick, 10);
            Insert(list, 0xE0, tick, 0);
            Insert(list, 0xD0, tick, 0);
            Insert(list, 0xA0, tick, 60);
            Insert(list, 0x90, tick, 7);
        }
    };
    struct Case
    {
        uint8_t kind;
        int status; // the events that go
        int data1;  // for controllers
    };
    const Case cases[] = {
        {timed_event_kind::kPitchBend, 0xE0, -1},
        {7, 0xB0, 7},
        {timed_event_kind::kChannelPressure, 0xD0, -1},
        {timed_event_kind::kPolyPressure, 0xA0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TimedEventList list;
        fill(list);
        list.RemoveEvents(c.kind, 0, 1024);
        std::vector<Row> expected;
        TimedEventList reference;
        fill(reference);
        for (const TimedEvent& e : reference.events)
        {
            const bool goes = e.tick <= 1024 && e.status == c.status && (c.data1 < 0 || e.data1 == c.data1);
            if (!goes) expected.emplace_back(e.status, e.tick, e.data1);
        }
        EXPECT_EQ(Rows(list), expected);
        EXPECT_EQ(list.CountEvents(), 18 - 2);
    }
}

TEST(TimedEventList, RemoveEventsWithAnUnknownKindOrAnEmptyRangeKeepsEverything)
{
    TimedEventList list;
    Insert(list, 0xB0, 10, 7);
    Insert(list, 0xE0, 20, 0);
    const auto before = Rows(list);
    list.RemoveEvents(129, 0, 100);
    list.RemoveEvents(timed_event_kind::kPitchBend, 21, 100);
    list.RemoveEvents(7, 100, 0);
    EXPECT_EQ(Rows(list), before);
}

TEST(TimedEventList, ResetSoundingNotesClearsEveryPitch)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track.soundingNotes[0] = 2;
    track.soundingNotes[127] = 1;
    track.ResetSoundingNotes();
    for (uint8_t count : track.soundingNotes)
        EXPECT_EQ(count, 0);
}
} // namespace timed_event_list_test
