#include "platform/midi/MidiTimer.h"

#include "platform/os/SystemTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

TEST(MidiTimer, TheFirstTickComesAHundredMillisecondsAfterTheStartAndStopEndsTheTicks)
{
    vq::midi::MidiTimer timer;
    std::atomic<int64_t> first{0};
    std::atomic<int> ticks{0};
    const int64_t start = vq::os::MonotonicMicros();
    ASSERT_TRUE(timer.Start(
        [&]
        {
            if (ticks.fetch_add(1) == 0) first.store(vq::os::MonotonicMicros());
        }));
    EXPECT_FALSE(timer.Start([] {}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticks.load() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    timer.Stop();
    ASSERT_GE(ticks.load(), 20);
    EXPECT_GE(first.load() - start, 100000);
    const int after = ticks.load();
    EXPECT_EQ(timer.TickCount(), static_cast<uint64_t>(after));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), after);
    EXPECT_FALSE(timer.Running());
}

TEST(MidiTimer, AStopBeforeTheFirstTickRunsNoTick)
{
    vq::midi::MidiTimer timer;
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.Start([&] { ticks.fetch_add(1); }));
    timer.Stop();
    EXPECT_EQ(ticks.load(), 0);
    // A stopped timer starts again.
    EXPECT_TRUE(timer.Start([&] { ticks.fetch_add(1); }));
    timer.Stop();
    EXPECT_FALSE(vq::midi::MidiTimer().Start(nullptr));
}

} // namespace
