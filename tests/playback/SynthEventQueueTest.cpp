#include "playback/SynthEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Records what the queue plays, with the frame of the dispatch that played it.
class RecordingSink : public SynthEventSink
{
public:
    struct Played
    {
        int64_t dispatchFrame;
        SynthEvent event;
    };
    void PlayQueuedEvent(const SynthEvent& event) override { played.push_back({frame, event}); }
    void ResetQueuedChannel(int32_t channel) override { resets.push_back({frame, channel}); }

    // The data bytes of everything played, in order.
    std::vector<int> Notes() const
    {
        std::vector<int> notes;
        for (const Played& p : played)
            notes.push_back(p.event.data1);
        return notes;
    }

    int64_t frame = 0;
    std::vector<Played> played;
    std::vector<std::pair<int64_t, int32_t>> resets;
};

void Dispatch(SynthEventQueue& queue, RecordingSink& sink, int64_t frame)
{
    sink.frame = frame;
    queue.DispatchDueEvents(frame, sink);
}

TEST(SynthEventQueue, EventsPlayInTimeOrderAndEqualTimesInQueueOrder)
{
    SynthEventQueue queue;
    RecordingSink sink;
    queue.QueueEvent(128, 0x90, 0, 1, 100);
    queue.QueueEvent(64, 0x90, 0, 2, 100);
    queue.QueueEvent(128, 0x80, 0, 3, 0);
    queue.QueueEvent(64, 0xB0, 0, 4, 0);
    queue.QueueEvent(0, 0x90, 1, 5, 100);

    Dispatch(queue, sink, 0);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{5}));
    Dispatch(queue, sink, 64); // due at the step's start frame: played now
    EXPECT_EQ(sink.Notes(), (std::vector<int>{5, 2, 4}));
    Dispatch(queue, sink, 128);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{5, 2, 4, 1, 3}));
    EXPECT_EQ(queue.WaitingCount(), 0);
}

TEST(SynthEventQueue, AnEventForAnEarlierFramePlaysAtTheNextDispatch)
{
    SynthEventQueue queue;
    RecordingSink sink;
    Dispatch(queue, sink, 6400);
    queue.QueueEvent(100, 0x90, 0, 60, 90);
    queue.QueueEvent(6465, 0x90, 0, 61, 90);
    Dispatch(queue, sink, 6464);
    ASSERT_EQ(sink.played.size(), 1u);
    EXPECT_EQ(sink.played[0].event.data1, 60);
    Dispatch(queue, sink, 6528);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{60, 61}));
}

TEST(SynthEventQueue, AFullQueueDropsTheNewcomerAndKeepsTheWaiting)
{
    SynthEventQueue queue;
    RecordingSink sink;
    for (int i = 0; i < SynthEventQueue::kMaxWaiting; ++i)
        ASSERT_TRUE(queue.QueueEvent(1000 + i, 0x90, 0, static_cast<uint8_t>(i % 128), 1));
    EXPECT_FALSE(queue.QueueEvent(0, 0x90, 0, 127, 1));
    EXPECT_EQ(queue.DroppedCount(), 1u);
    EXPECT_EQ(queue.WaitingCount(), SynthEventQueue::kMaxWaiting);

    Dispatch(queue, sink, 1000000);
    ASSERT_EQ(sink.played.size(), static_cast<size_t>(SynthEventQueue::kMaxWaiting));
    EXPECT_EQ(sink.played.front().event.time, 1000);
    EXPECT_EQ(sink.played.back().event.time, 1000 + SynthEventQueue::kMaxWaiting - 1);
    EXPECT_TRUE(queue.QueueEvent(0, 0x90, 0, 1, 1)) << "room again once played";
}

TEST(SynthEventQueue, DropAndClearAffectOnlyWhatWasQueuedBeforeThem)
{
    SynthEventQueue queue;
    RecordingSink sink;
    queue.QueueEvent(100, 0x90, 0, 1, 1);
    queue.QueueEvent(200, 0x90, 0, 2, 1);
    queue.QueueEvent(300, 0x90, 0, 3, 1);
    queue.DropLaterEvents(200); // 200 stays: only later ones go
    queue.QueueEvent(400, 0x90, 0, 4, 1);
    Dispatch(queue, sink, 1000);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{1, 2, 4}));

    sink.played.clear();
    queue.QueueEvent(2000, 0x90, 0, 5, 1);
    queue.Clear();
    queue.QueueEvent(2000, 0x90, 0, 6, 1);
    queue.ResetChannel(7);
    Dispatch(queue, sink, 2000);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{6}));
    ASSERT_EQ(sink.resets.size(), 1u);
    EXPECT_EQ(sink.resets[0].second, 7);
    EXPECT_EQ(queue.WaitingCount(), 0);
}

TEST(SynthEventQueue, InsertionKeepsTimeOrderWhenTheWaitingEventsWrapPastTheRingsEnd)
{
    SynthEventQueue queue;
    RecordingSink sink;
    // Move the ring's read position close to its end.
    for (int i = 0; i < 1000; ++i)
        queue.QueueEvent(i, 0x90, 0, 0, 1);
    Dispatch(queue, sink, 999);
    sink.played.clear();

    // Forty events from frame 2000 on, every other frame, so that the run crosses entry 1023.
    for (int i = 0; i < 40; ++i)
        queue.QueueEvent(2000 + 2 * i, 0x90, 0, static_cast<uint8_t>(i), 1);
    // Newcomers that belong before, inside and after the run, queued out of order.
    queue.QueueEvent(2079, 0x90, 0, 100, 1);
    queue.QueueEvent(2001, 0x90, 0, 101, 1);
    queue.QueueEvent(1500, 0x90, 0, 102, 1);
    queue.QueueEvent(2041, 0x90, 0, 103, 1);
    Dispatch(queue, sink, 5000);
    ASSERT_EQ(sink.played.size(), 44u);
    for (size_t i = 1; i < sink.played.size(); ++i)
        EXPECT_LE(sink.played[i - 1].event.time, sink.played[i].event.time) << "at " << i;
    EXPECT_EQ(sink.played.front().event.data1, 102);
    EXPECT_EQ(sink.played.back().event.data1, 100);
}

TEST(SynthEventQueue, FramesBeyond32BitsDoNotWrap)
{
    SynthEventQueue queue;
    RecordingSink sink;
    const int64_t late = (int64_t{1} << 32) + 64;
    queue.QueueEvent(late, 0x90, 0, 1, 1);
    queue.QueueEvent(64, 0x90, 0, 2, 1);
    Dispatch(queue, sink, 64);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{2}));
    Dispatch(queue, sink, late);
    EXPECT_EQ(sink.Notes(), (std::vector<int>{2, 1}));
}

// Several producers queue while the render thread dispatches (retrying while the queue is full): every
// accepted event plays, none before its frame.
TEST(SynthEventQueue, ProducersOnManyThreadsAndOneDispatcher)
{
    SynthEventQueue queue;
    RecordingSink sink;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::atomic<int64_t> renderFrame{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer;)
                {
                    // Always ahead of the dispatcher, so that each event's own time decides when it plays.
                    const int64_t time = renderFrame.load() + 64 + i % 256;
                    if (queue.QueueEvent(time, 0x90, static_cast<uint8_t>(p), static_cast<uint8_t>(i % 128),
                                         1))
                        ++i;
                    else
                        std::this_thread::yield();
                }
                ++finished;
            });
    int64_t frame = 0;
    while (finished.load() < kProducers || queue.WaitingCount() > 0)
    {
        Dispatch(queue, sink, frame);
        frame += 64;
        renderFrame.store(frame);
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(sink.played.size(), static_cast<size_t>(kProducers * kPerProducer));
    for (const RecordingSink::Played& p : sink.played)
        EXPECT_LE(p.event.time, p.dispatchFrame);
}

} // namespace
