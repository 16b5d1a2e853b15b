/*
 * Checks the conversion of Unix time to microseconds since 1601 against known dates, then the two
 * clocks against the system's and themselves.
 */
#include "platform/os/SystemTime.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace vq::os;

TEST(SystemTime, EpochOffsetMatchesKnownDates)
{
    // 1970-01-01 is 11644473600 s after 1601-01-01; 2000-01-01 (POSIX 946684800) has the Windows file time
    // 125911584000000000 (100 ns units).
    EXPECT_EQ(UnixTimeTo1601Micros(0, 0), 11644473600000000);
    EXPECT_EQ(UnixTimeTo1601Micros(946684800, 0) * 10, 125911584000000000);
    // Nanoseconds are cut, not rounded: 123456789 ns gives 123456 µs, where rounding would give
    // 123457.
    EXPECT_EQ(UnixTimeTo1601Micros(946684800, 123456789), 12591158400123456);
}

TEST(SystemTime, SystemTimeFollowsTheRealTimeClock)
{
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const int64_t now = SystemTimeMicros();
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(now, UnixTimeTo1601Micros(before.tv_sec, before.tv_nsec));
    EXPECT_LE(now, UnixTimeTo1601Micros(after.tv_sec, after.tv_nsec));
}

TEST(SystemTime, MonotonicClockNeverGoesBack)
{
    int64_t last = MonotonicMicros();
    for (int i = 0; i < 1000; ++i)
    {
        const int64_t now = MonotonicMicros();
        // Equal readings are allowed, since two calls can fall within the same microsecond.
        ASSERT_GE(now, last);
        last = now;
    }
}
