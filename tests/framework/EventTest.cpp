/*
 * Checks that PEvent counts its signals instead of merging them: each Signal lets one wait pass,
 * whether it comes before or after that wait begins. WaitFor returns false where Wait would block,
 * which lets the tests prove that no signal is left over.
 */
#include "framework/PEvent.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(PEvent, EverySignalLetsExactlyOneWaitPass)
{
    PEvent event;
    event.Signal();
    event.Signal();
    event.Signal();
    EXPECT_EQ(event.Wait(), 0);
    EXPECT_EQ(event.Wait(), 0);
    EXPECT_EQ(event.Wait(), 0);
    // A fourth Wait would block.
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(PEvent, SignalWakesAWaitingThread)
{
    PEvent request, reply;
    std::thread waiter(
        [&]
        {
            request.Wait();
            reply.Signal();
        });
    // This may run before the waiter reaches its Wait; the signal is kept, so either order ends
    // with a reply.
    request.Signal();
    reply.Wait();
    waiter.join();
}

TEST(PEvent, NSignalsReleaseNWaiters)
{
    constexpr int kWaiters = 8;
    PEvent event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back(
            [&]
            {
                event.Wait();
                ++released;
            });
    for (int i = 0; i < kWaiters; ++i)
        event.Signal();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, kWaiters);
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(PEvent, WaitForConsumesASignalOrGivesUp)
{
    PEvent event;
    EXPECT_FALSE(event.WaitFor(1000));
    EXPECT_FALSE(event.WaitFor(-5));
    event.Signal();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0));
}
