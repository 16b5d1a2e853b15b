#pragma once

#include <cstdint>

// The milliseconds that SleepMicroseconds sleeps: whole milliseconds only, so anything under 1000 µs is a
// zero-length sleep (it only yields). Negative times sleep zero.
constexpr int64_t SleepMillisecondsFor(int64_t micros)
{
    return micros > 0 ? micros / 1000 : 0;
}

// Sleeps SleepMillisecondsFor(micros) milliseconds. Always 0.
int32_t SleepMicroseconds(int64_t micros);

// The system time (UTC) in microseconds since 1 January 1601.
int64_t SystemTimeMicros();
