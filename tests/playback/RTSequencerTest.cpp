#include "playback/RTSequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

class ManualClock : public SequencerClock
{
public:
    int64_t NowMicros() override { return now.load(); }
    std::atomic<int64_t> now{1000000};
};

// A sequencer drained by the hub: no timer thread, sample positions on a clock the test moves.
struct HubSequencer
{
    HubSequencer()
    {
        auto owned = std::make_unique<ManualClock>();
        clock = owned.get();
        sequencer = std::make_unique<RTSequencer>(std::move(owned), false);
        sequencer->StopTimer();
        sequencer->LinkToHub(&position, &rate);
    }

    std::vector<SequencerSlot> Collect(int64_t until)
    {
        std::vector<SequencerSlot> out(RTSequencer::kSlots);
        out.resize(static_cast<size_t>(sequencer->CollectDue(until, out)));
        return out;
    }

    ManualClock* clock;
    std::atomic<int64_t> position{0};
    std::atomic<int32_t> rate{48000};
    std::unique_ptr<RTSequencer> sequencer;
};

struct Message
{
    uint8_t status, channel, data1;
    bool operator==(const Message&) const = default;
};

std::vector<Message> Messages(const std::vector<SequencerSlot>& slots)
{
    std::vector<Message> messages;
    for (const SequencerSlot& slot : slots)
        messages.push_back({slot.status, slot.channel, slot.data1});
    return messages;
}

TEST(RTSequencer, CollectsInTimeOrderAndEqualTimesInSchedulingOrder)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    EXPECT_FALSE(seq.IsActive());
    EXPECT_FALSE(seq.IsWallClock());
    hub.position = 1000;
    seq.Schedule(200, false, nullptr, 0x90, 0, 60, 100, 0); // 1200
    seq.Schedule(1100, true, nullptr, 0x90, 0, 61, 100, 0);
    seq.Schedule(1200, true, nullptr, 0x80, 0, 62, 0, 0);
    seq.Schedule(1100, true, nullptr, 0xB0, 0, 7, 90, 0);

    const auto first = hub.Collect(1200); // an event at exactly `until` waits for the next block
    EXPECT_EQ(Messages(first), (std::vector<Message>{{0x90, 0, 61}, {0xB0, 0, 7}}));
    EXPECT_EQ(first[0].time, 1100);
    const auto second = hub.Collect(1201);
    EXPECT_EQ(Messages(second), (std::vector<Message>{{0x90, 0, 60}, {0x80, 0, 62}}));
    EXPECT_EQ(seq.PendingCount(), 0);
}

TEST(RTSequencer, AllNotesOffReleasesExactlyTheSoundingNotesOnce)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    seq.Schedule(10, true, nullptr, 0x90, 3, 60, 100, 1);
    seq.Schedule(20, true, nullptr, 0x90, 3, 60, 100, 1); // the same note twice
    seq.Schedule(30, true, nullptr, 0x90, 3, 48, 100, 1);
    seq.Schedule(30, true, nullptr, 0x90, 4, 50, 100, 1); // another channel
    seq.Schedule(30, true, nullptr, 0x90, 3, 52, 100, 2); // another device
    hub.Collect(100);
    EXPECT_TRUE(seq.IsSounding(1, 3, 60));

    // Later events of that channel and device are dropped first; the others stay.
    seq.Schedule(500, true, nullptr, 0x80, 3, 60, 0, 1);
    seq.Schedule(500, true, nullptr, 0x80, 4, 50, 0, 1);
    seq.Schedule(500, true, nullptr, 0x80, 3, 52, 0, 2);
    seq.Schedule(200, true, nullptr, 0x90, 3, 40, 90, 1); // before the all-notes-off: stays
    seq.ScheduleAllNotesOff(300, nullptr, 3, 1);

    const auto released = hub.Collect(1000);
    EXPECT_EQ(Messages(released),
              (std::vector<Message>{
                  {0x90, 3, 40}, {0xB0, 3, 64}, {0x80, 3, 48}, {0x80, 3, 60}, {0x80, 4, 50}, {0x80, 3, 52}}));
    EXPECT_EQ(released[1].time, 300);
    EXPECT_EQ(released[1].data2, 0);
    EXPECT_FALSE(seq.IsSounding(1, 3, 60));
    EXPECT_TRUE(seq.IsSounding(1, 3, 40)) << "released after the all-notes-off was applied";

    // A second all-notes-off sends only what sounded since.
    seq.ScheduleAllNotesOff(2000, nullptr, 3, 1);
    EXPECT_EQ(Messages(hub.Collect(3000)), (std::vector<Message>{{0xB0, 3, 64}, {0x80, 3, 40}}));
    seq.ScheduleAllNotesOff(4000, nullptr, 3, 1);
    EXPECT_EQ(Messages(hub.Collect(5000)), (std::vector<Message>{{0xB0, 3, 64}}));
}

TEST(RTSequencer, DropAfterFreesLaterEvents)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    for (int i = 0; i < 5; ++i)
        seq.Schedule(100 * i, true, nullptr, 0x90, 0, static_cast<uint8_t>(i), 1, 0);
    seq.DropAfter(200);
    EXPECT_EQ(hub.Collect(10000).size(), 3u);
    EXPECT_EQ(seq.PendingCount(), 0);
}

TEST(RTSequencer, AFullSequencerDropsNewEventsAndKeepsThePendingOnes)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    for (int i = 0; i < RTSequencer::kSlots; ++i)
        ASSERT_TRUE(seq.Schedule(1000 + i, true, nullptr, 0x90, 0, 1, 1, 0));
    EXPECT_FALSE(seq.Schedule(0, true, nullptr, 0x90, 0, 2, 1, 0));
    EXPECT_EQ(seq.DroppedCount(), 1u);
    const auto all = hub.Collect(1000000);
    ASSERT_EQ(all.size(), static_cast<size_t>(RTSequencer::kSlots));
    EXPECT_EQ(all.front().time, 1000);
    EXPECT_TRUE(seq.Schedule(0, true, nullptr, 0x90, 0, 2, 1, 0)) << "slots come back once collected";
}

TEST(RTSequencer, CollectingIntoASmallArrayLeavesTheRestPending)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    for (int i = 0; i < 10; ++i)
        seq.Schedule(i, true, nullptr, 0x90, 0, static_cast<uint8_t>(i), 1, 0);
    std::array<SequencerSlot, 4> out{};
    EXPECT_EQ(seq.CollectDue(100, out), 4);
    EXPECT_EQ(out[3].data1, 3);
    EXPECT_EQ(seq.PendingCount(), 6);
}

// Wall-clock mode, as the standalone runs it: the timer releases events up to 300 µs early and never earlier.
struct TimerRecord
{
    static void Record(const SequencerSlot& slot)
    {
        static_cast<std::vector<int>*>(slot.user)->push_back(slot.data1);
    }
};

TEST(RTSequencer, TheTimerReleasesAtMost300MicrosecondsEarly)
{
    auto owned = std::make_unique<ManualClock>();
    ManualClock* clock = owned.get();
    RTSequencer seq(std::move(owned), false);
    EXPECT_TRUE(seq.IsWallClock());
    std::vector<int> released;
    seq.RunTimerPass(); // time 0 is the first pass
    const int64_t start = seq.StartTime();
    ASSERT_TRUE(seq.ScheduleCallback(10000, &TimerRecord::Record, &released, 0x90, 0, 1, 1, 0));
    ASSERT_TRUE(seq.ScheduleCallback(10000, &TimerRecord::Record, &released, 0x90, 0, 2, 1, 0));
    ASSERT_TRUE(seq.ScheduleCallback(20000, &TimerRecord::Record, &released, 0x90, 0, 3, 1, 0));

    clock->now = start + 10000 - 301;
    seq.RunTimerPass();
    EXPECT_TRUE(released.empty());
    clock->now = start + 10000 - 300;
    seq.RunTimerPass();
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    EXPECT_TRUE(seq.IsSounding(0, 0, 1)) << "released note-ons are remembered";

    // A flush marker frees everything still pending when its time comes.
    ASSERT_TRUE(seq.ScheduleCallback(15000, nullptr, nullptr, 0, 0, 0, 0, 0));
    clock->now = start + 30000;
    seq.RunTimerPass();
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    EXPECT_EQ(seq.PendingCount(), 0);
}

TEST(RTSequencer, WallClockSchedulingConvertsSamplesToMicroseconds)
{
    auto owned = std::make_unique<ManualClock>();
    ManualClock* clock = owned.get();
    RTSequencer seq(std::move(owned), false);
    std::atomic<int64_t> position{0};
    std::atomic<int32_t> rate{48000};
    seq.LinkToHub(&position, &rate);
    std::vector<int> released;
    seq.RunTimerPass();
    const int64_t start = seq.StartTime();
    // 4800 samples from now at 48 kHz: 100 ms.
    ASSERT_TRUE(seq.Schedule(4800, false, &released, 0x90, 0, 9, 1, 0));
    std::array<SequencerSlot, 4> out{};
    clock->now = start + 99000;
    EXPECT_EQ(seq.CollectDue(0, out), 0);
    // Collected with its time back in samples.
    EXPECT_EQ(seq.CollectDue(4801, out), 1);
    EXPECT_EQ(out[0].time, 4800);
}

// The real timer thread on the monotonic clock: an event scheduled a little ahead is released by it.
TEST(RTSequencer, TheTimerThreadReleasesDueEvents)
{
    struct Released
    {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
        static void Note(const SequencerSlot& slot)
        {
            auto* self = static_cast<Released*>(slot.user);
            std::lock_guard guard(self->lock);
            ++self->count;
            self->changed.notify_all();
        }
    } released;

    RTSequencer seq;
    EXPECT_EQ(seq.Status(), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(seq.ScheduleCallback(i * 2000, &Released::Note, &released, 0x90, 0, 1, 1, 0));
    std::unique_lock lock(released.lock);
    EXPECT_TRUE(
        released.changed.wait_for(lock, std::chrono::seconds(20), [&] { return released.count == 3; }));
    lock.unlock();
    seq.StopTimer();
    EXPECT_FALSE(seq.IsActive());
}

// Window threads schedule while the audio thread collects: every event arrives once, each block in time
// order (an event scheduled against a position the collector has passed comes with the next block).
TEST(RTSequencer, SchedulingThreadsAndACollectingThread)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    constexpr int kThreads = 3;
    constexpr int kPerThread = 3000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread;)
                {
                    if (seq.Schedule(64 + i % 100, false, nullptr, 0x90, static_cast<uint8_t>(t), 1, 1, 0))
                        ++i;
                    else
                        std::this_thread::yield();
                }
                ++finished;
            });
    std::vector<SequencerSlot> out(256);
    size_t collected = 0;
    bool ordered = true;
    while (finished.load() < kThreads || seq.PendingCount() > 0)
    {
        const int64_t until = hub.position.load() + 64;
        const int32_t n = seq.CollectDue(until, out);
        for (int32_t i = 1; i < n; ++i)
            ordered = ordered && out[static_cast<size_t>(i)].time >= out[static_cast<size_t>(i - 1)].time;
        collected += static_cast<size_t>(n);
        hub.position.store(until);
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(collected, static_cast<size_t>(kThreads * kPerThread));
    EXPECT_TRUE(ordered);
}

} // namespace

namespace
{

TEST(RTSequencer, TheActiveNoteDumpListsEachPortAndChannel)
{
    HubSequencer hub;
    RTSequencer& seq = *hub.sequencer;
    EXPECT_STREQ(seq.DumpActiveNotes().String(), "RTSequencer active notes:\n");
    seq.Schedule(10, true, nullptr, 0x90, 3, 127, 100, 1);
    seq.Schedule(10, true, nullptr, 0x90, 4, 0, 100, 2);
    seq.Schedule(10, true, nullptr, 0x90, 4, 64, 100, 2);
    hub.Collect(100);
    seq.ScheduleAllNotesOff(200, nullptr, 3, 1);
    seq.Schedule(300, true, nullptr, 0x90, 3, 127, 100, 1);
    hub.Collect(250);
    // Port 1's note was released by the all-notes-off; its entry stays, with nothing sounding.
    EXPECT_STREQ(seq.DumpActiveNotes().String(), "RTSequencer active notes:\n"
                                                 "  MIDI Port 1, Channel 3: none\n"
                                                 "  MIDI Port 2, Channel 4: 0 ,64 ,\n");
    hub.Collect(400);
    EXPECT_STREQ(seq.DumpActiveNotes().String(), "RTSequencer active notes:\n"
                                                 "  MIDI Port 1, Channel 3: 127 ,\n"
                                                 "  MIDI Port 2, Channel 4: 0 ,64 ,\n");
}

} // namespace
