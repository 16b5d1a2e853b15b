// The synthesisers' helper threads: kept at hand through a block they spin for further work until it ends;
// told not to stay (a render to a file, whose blocks follow at once), each looks once when woken and sleeps
// again, however long the block lasts.
#include "playback/RosterWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr int32_t kThreads = 3;

// Waits until the count reaches at least the goal, waking the threads again now and then (a loaded machine
// may keep a woken thread from its core past its stay).
bool Reaches(RosterWorkers& workers, const std::atomic<int>& calls, int goal, bool wakeAgain)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls.load() < goal)
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
        if (wakeAgain) workers.Begin();
    }
    return true;
}
} // namespace

TEST(RosterWorkers, AThreadStaysAtHandThroughABlockUnlessToldNotTo)
{
    std::atomic<int> calls{0};
    RosterWorkers workers(kThreads, [&](int32_t) { calls.fetch_add(1); });

    workers.Begin();
    ASSERT_TRUE(Reaches(workers, calls, 100 * kThreads, true)) << calls.load();
    workers.End();

    workers.SetStayingAtHand(false);
    // Calls still under way from the stay end within its half millisecond.
    std::this_thread::sleep_for(50ms);
    const int before = calls.load();
    workers.Begin();
    ASSERT_TRUE(Reaches(workers, calls, before + kThreads, false));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), before + kThreads) << "each woken thread looks once, the block still going on";
    workers.Begin();
    ASSERT_TRUE(Reaches(workers, calls, before + 2 * kThreads, false));
    workers.End();
}
