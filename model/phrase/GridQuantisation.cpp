#include "model/phrase/GridQuantisation.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
enum class Direction
{
    kNearest,
    kDown,
    kUp
};

int SaturateGrid(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t FloorMod(int64_t value, int64_t cell)
{
    const int64_t r = value % cell;
    return r < 0 ? r + cell : r;
}

// A triplet grid: its cell and the points inside it. The nearest thresholds are fixed values, not the
// midpoints between the points; a remainder below nearest[k] goes to points[k], one at or above the last
// threshold to the next cell's start.
struct TripletGrid
{
    int code;
    int64_t cell;
    std::array<int, 6> points; // unused tail entries repeat the last point
    int pointCount;
    std::array<int, 6> nearest;
};

constexpr std::array<TripletGrid, 3> kTripletGrids{{
    {grid::kSixteenthTriplet, 256, {0, 43, 85, 128, 171, 213}, 6, {21, 63, 105, 147, 189, 235}},
    {grid::kEighthTriplet, 256, {0, 85, 170, 170, 170, 170}, 3, {42, 128, 214, 0, 0, 0}},
    {grid::kQuarterTriplet, 512, {0, 170, 340, 340, 340, 340}, 3, {85, 256, 427, 0, 0, 0}},
}};

const TripletGrid* FindTripletGrid(int grid)
{
    for (const TripletGrid& triplet : kTripletGrids)
        if (triplet.code == grid) return &triplet;
    return nullptr;
}

int64_t TripletOffset(const TripletGrid& triplet, int64_t r, Direction direction)
{
    switch (direction)
    {
    case Direction::kNearest:
        for (int k = 0; k < triplet.pointCount; ++k)
            if (r < triplet.nearest[static_cast<size_t>(k)]) return triplet.points[static_cast<size_t>(k)];
        return triplet.cell;
    case Direction::kDown:
        for (int k = triplet.pointCount - 1; k > 0; --k)
            if (r >= triplet.points[static_cast<size_t>(k)]) return triplet.points[static_cast<size_t>(k)];
        return 0;
    case Direction::kUp:
        for (int k = 0; k < triplet.pointCount; ++k)
            if (r <= triplet.points[static_cast<size_t>(k)]) return triplet.points[static_cast<size_t>(k)];
        return triplet.cell;
    }
    return 0;
}

bool IsDotted(int grid)
{
    return grid == 96 || grid == 192 || grid == 384 || grid == 768;
}

int Quantize(int position, int grid, Direction direction)
{
    if (grid <= 0) return position;
    const int64_t p = position;

    if (const TripletGrid* triplet = FindTripletGrid(grid))
    {
        const int64_t r = FloorMod(p, triplet->cell);
        return SaturateGrid(p - r + TripletOffset(*triplet, r, direction));
    }

    const int64_t g = grid;
    const int64_t r = FloorMod(p, g);
    const int64_t base = p - r;
    switch (direction)
    {
    case Direction::kDown:
        return SaturateGrid(base);
    case Direction::kUp:
        return SaturateGrid(r == 0 ? p : base + g);
    case Direction::kNearest:
        if (IsDotted(grid) || p >= 0) return SaturateGrid(r < g - g / 2 ? base : base + g);
        {
            // Below zero a straight grid's tie goes away from zero.
            const int64_t q = p - g / 2;
            return SaturateGrid(q - q % g);
        }
    }
    return position;
}
} // namespace

int QuantizeTicksNearest(int position, int grid)
{
    return Quantize(position, grid, Direction::kNearest);
}

int QuantizeTicksDown(int position, int grid)
{
    return Quantize(position, grid, Direction::kDown);
}

int QuantizeTicksUp(int position, int grid)
{
    return Quantize(position, grid, Direction::kUp);
}
