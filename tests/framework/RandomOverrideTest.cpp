#include "framework/PRandom.h"
#include "framework/SeedTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

constexpr RandomState kOverrideSeed{0xDEADBEEFCAFEF00Dull, 0x0123456789ABCDEFull};

} // namespace

TEST(RandomOverride, RedirectsEveryGlobalUseOnItsThreadAndNests)
{
    const RandomState shared = GetGlobalRandomState();
    RandomState own = kOverrideSeed;
    RandomState expected = kOverrideSeed;
    {
        ScopedRandomOverride scope(own);
        EXPECT_EQ(GetGlobalRandomState(), kOverrideSeed);
        EXPECT_EQ(RandomDouble(nullptr), RandomFraction31(RandomStep(expected)));
        EXPECT_EQ(RandomGlobalFraction15(), RandomFraction15(RandomStep(expected)));
        EXPECT_EQ(RandomIndex(1000, nullptr),
                  RandomIndexFromFraction(1000, RandomFraction15(RandomStep(expected))));
        RandomState seeded;
        RandomSeedAt(&seeded, 42);
        RandomStep(expected);
        RandomStep(expected);
        EXPECT_EQ(own, expected);
        {
            RandomState inner{1, 2};
            ScopedRandomOverride nested(inner);
            RandomDouble(nullptr);
            EXPECT_NE(inner, (RandomState{1, 2}));
            EXPECT_EQ(own, expected);
        }
        SetGlobalRandomState(RandomState{7, 8});
        EXPECT_EQ(own, (RandomState{7, 8}));
    }
    // The shared state never moved, and after the scope the draws are its own again.
    EXPECT_EQ(GetGlobalRandomState(), shared);
    RandomDouble(nullptr);
    EXPECT_NE(GetGlobalRandomState(), shared);
    EXPECT_EQ(own, (RandomState{7, 8}));
}

TEST(RandomOverride, OtherThreadsKeepDrawingFromTheSharedState)
{
    RandomState own = kOverrideSeed;
    ScopedRandomOverride scope(own);
    const RandomState before = own;
    std::atomic<bool> drawn{false};
    RandomState sharedSeen{};
    std::thread other(
        [&]
        {
            // This thread has no override: its draws go to the shared state, not to ours.
            sharedSeen = GetGlobalRandomState();
            for (int k = 0; k < 1000; ++k)
                RandomDouble(nullptr);
            drawn = true;
        });
    other.join();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(own, before);
    EXPECT_NE(sharedSeen, before);
}

// With its own state and a seed time, a run that seeds afresh (RandomSeed, as a generator's parameters are
// seeded before each run) repeats exactly; the time is its thread's only, nests, and the clock comes back.
TEST(RandomOverride, ASeedTimeMakesFreshSeedsRepeat)
{
    const auto seeded = []
    {
        RandomState own = kOverrideSeed;
        ScopedRandomOverride draws(own);
        ScopedSeedTime clock(1000);
        EXPECT_EQ(SeedTimeMicros(), 1000);
        RandomState seed;
        RandomSeed(&seed);
        return seed;
    };
    EXPECT_EQ(seeded(), seeded());
    {
        RandomState own = kOverrideSeed;
        ScopedRandomOverride draws(own);
        ScopedSeedTime clock(1000);
        RandomState seed;
        RandomSeed(&seed);
        RandomState alone = kOverrideSeed;
        RandomState expected;
        {
            ScopedRandomOverride same(alone);
            RandomSeedAt(&expected, 1000);
        }
        EXPECT_EQ(seed, expected);
        {
            ScopedSeedTime inner(5);
            EXPECT_EQ(SeedTimeMicros(), 5);
        }
        EXPECT_EQ(SeedTimeMicros(), 1000);
        int64_t elsewhere = -1;
        std::thread other([&] { elsewhere = SeedTimeMicros(); });
        other.join();
        EXPECT_GT(elsewhere, 1000) << "another thread keeps the clock";
    }
    EXPECT_GT(SeedTimeMicros(), 1000);
}
