#pragma once

#include <algorithm>
#include <cmath>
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

// Layout coordinates stay within this many pixels either side of zero, so that sums of a few of them still
// fit an int32.
inline constexpr float kMaxPixelCoordinate = 1 << 28;

// A float measure or coordinate as whole pixels, floored and clamped to ±kMaxPixelCoordinate (NaN is 0).
// Sizes and scales come from markup and files; a float outside the int range would convert to undefined
// behaviour.
inline int32_t ClampedPixel(float x)
{
    if (std::isnan(x)) return 0;
    return static_cast<int32_t>(std::floor(std::clamp(x, -kMaxPixelCoordinate, kMaxPixelCoordinate)));
}
