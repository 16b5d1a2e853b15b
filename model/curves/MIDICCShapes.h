#pragma once

#include <cstdint>

struct MIDICCPoint;

namespace curveshape
{
// The value at tick inside the segment from p to n, by p's shape and tension. Equal ticks give p's value.
float SegmentValue(const MIDICCPoint& p, const MIDICCPoint& n, int32_t tick);

// The bell used by the smooth shapes: 1 at x = 0, falling symmetrically to 0 at x = +-1, 0 outside.
// Read from a table of 16,385 entries built on first use.
float Bell(float x);

} // namespace curveshape
