#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// Tick sums of stored notes can leave the 32-bit range (a start near the limit plus a length); they are
// computed wide and brought back saturated, so a broken list stays broken but never wraps.
constexpr int32_t SaturateTicks(int64_t ticks)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
