#pragma once

#include <cstdint>

// Byte order of stored samples, swapped in place.
void SwapSamples16(void* samples, int64_t count);
// Reverses each 3-byte group of count groups.
void ReverseSamples24(void* samples, int64_t count);
void SwapSamples32(void* samples, int64_t count);
