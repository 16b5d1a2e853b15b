#include "standalone/midi/PerformanceCounter.h"

#include "platform/os/SystemTime.h"

#include <gtest/gtest.h>

namespace
{

TEST(PerformanceCounter, CountsMicrosecondsOnTheMonotonicClock)
{
    ASSERT_EQ(ReadPerformanceFrequency(), 1000000);
    const int64_t before = vq::os::MonotonicMicros();
    const int64_t first = ReadPerformanceCounter();
    vq::os::SleepMicros(2000);
    const int64_t second = ReadPerformanceCounter();
    const int64_t after = vq::os::MonotonicMicros();
    EXPECT_GE(first, before);
    EXPECT_GE(second - first, 2000);
    EXPECT_LE(second, after);
}

} // namespace
