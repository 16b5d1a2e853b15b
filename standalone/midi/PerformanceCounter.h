#pragma once

#include <cstdint>

// The high-resolution counter the MIDI and playback timing reads: counts of ReadPerformanceFrequency a
// second on a clock that never goes back (the monotonic clock, in microseconds).
int64_t ReadPerformanceCounter();
int64_t ReadPerformanceFrequency();
