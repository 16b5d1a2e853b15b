#pragma once

#include <cstdint>

// The layout code's floor. It goes through a 32-bit integer, so values that do not fit one (and NaN)
// come back unchanged; at that magnitude a float has no fraction left anyway.
inline float FloorToInt(float x)
{
    if (!(x > -2147483648.0f && x < 2147483648.0f)) return x;
    int32_t i = static_cast<int32_t>(x);
    if (static_cast<float>(i) > x) --i;
    return static_cast<float>(i);
}
