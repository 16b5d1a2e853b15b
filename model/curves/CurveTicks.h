#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// Tick arithmetic of the curve edits is done in 64 bits and held within 32, so that a time edit near the
// end of the tick range pins points to the end instead of wrapping them to the start.
namespace curve_ticks
{
inline int32_t Saturate(int64_t tick)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(tick, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
inline int32_t Add(int32_t a, int64_t b)
{
    return Saturate(int64_t{a} + b);
}
} // namespace curve_ticks
