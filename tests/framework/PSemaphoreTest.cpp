#include "framework/PSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(PSemaphore, CountsReleasesThatNobodyWaitedFor)
{
    PSemaphore semaphore;
    EXPECT_EQ(semaphore.Count(), 0);
    semaphore.Release();
    semaphore.Release();
    EXPECT_EQ(semaphore.Count(), 2);
    semaphore.Acquire();
    EXPECT_EQ(semaphore.Count(), 1);
}

TEST(PSemaphore, EachReleaseLetsOneWaiterThrough)
{
    PSemaphore semaphore;
    PSemaphore passed;
    std::atomic<int> through{0};
    std::thread waiter(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                semaphore.Acquire();
                through.fetch_add(1);
                passed.Release();
            }
        });
    for (int i = 1; i <= 3; ++i)
    {
        semaphore.Release();
        passed.Acquire();
        EXPECT_EQ(through.load(), i);
    }
    waiter.join();
    EXPECT_EQ(semaphore.Count(), 0);
}

TEST(PSemaphore, ATimedWaitEndsAtItsTimeOrAtARelease)
{
    PSemaphore semaphore;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.AcquireFor(20000));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_FALSE(semaphore.AcquireFor(0));
    EXPECT_FALSE(semaphore.AcquireFor(-5));

    semaphore.Release();
    EXPECT_TRUE(semaphore.AcquireFor(0)); // a counted release is taken at once
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            semaphore.Release();
        });
    EXPECT_TRUE(semaphore.AcquireFor(10'000'000));
    releaser.join();
    EXPECT_EQ(semaphore.Count(), 0);
}
