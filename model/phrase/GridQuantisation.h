#pragma once

#include <cstdint>

// Snapping tick positions (256 per quarter) to a rhythmic grid given as its spacing in ticks.
//
// Three spacings are codes for triplet grids, whose points cannot be exact in ticks and so sit at fixed
// rounded offsets inside each cell: 42 (sixteenth triplets, a quarter-note cell), 85 (eighth triplets, a
// quarter-note cell) and 170 (quarter triplets, a half-note cell). The dotted spacings 96, 192, 384 and 768
// and every other spacing are plain multiples of the spacing from tick 0, also for negative positions.
//
// A grid of 0 or below has no points: every function then returns the position unchanged. Results are held
// within 32 bits.

// The grid values the editors offer ("Off" is 0: callers holding it do not snap).
namespace grid
{
inline constexpr int kSixteenthTriplet = 42;
inline constexpr int kEighthTriplet = 85;
inline constexpr int kQuarterTriplet = 170;
} // namespace grid

// The nearest grid point. Triplet grids use fixed thresholds; straight and dotted grids send a tie up, except
// straight grids below tick 0, where a tie goes away from zero.
int QuantizeTicksNearest(int position, int grid);
// The grid point at or before the position.
int QuantizeTicksDown(int position, int grid);
// The grid point at or after the position.
int QuantizeTicksUp(int position, int grid);
