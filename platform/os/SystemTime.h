#pragma once

#include <cstdint>

// Clocks of the operating system. System time is counted as the file formats and logs count it: UTC
// microseconds since 1 January 1601, so the numbers match those written by the Windows build.
namespace vq::os
{

// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap years.
inline constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// A POSIX time (seconds and nanoseconds since 1970) in microseconds since 1601.
constexpr int64_t UnixTimeTo1601Micros(int64_t seconds, int64_t nanoseconds)
{
    return (seconds + kSecondsFrom1601To1970) * 1000000 + nanoseconds / 1000;
}

// The system time (CLOCK_REALTIME): UTC microseconds since 1601. It jumps when the clock is set.
int64_t SystemTimeMicros();

// A clock that never goes back (CLOCK_MONOTONIC), in microseconds from an unspecified start. For intervals
// and deadlines.
int64_t MonotonicMicros();

// Sleeps at least the given microseconds; zero or less only yields the processor.
void SleepMicros(int64_t micros);

} // namespace vq::os
