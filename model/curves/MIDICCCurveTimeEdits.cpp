#include "model/curves/CurveTicks.h"
#include "model/curves/MIDICCCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Where a tick inside [a, b) lands in [c, d): scaled in single precision and truncated, as the warp has
// always placed points.
int64_t WarpInto(int64_t t, int64_t a, int64_t b, int64_t c, int64_t d)
{
    if (a == b) return c;
    const float fraction = static_cast<float>(t - a) / static_cast<float>(b - a);
    return c + static_cast<int64_t>(std::trunc(fraction * static_cast<float>(d - c)));
}

int64_t WarpTick(int64_t t, std::span<const MIDICCCurve::WarpPair> map)
{
    if (t < 0) return t;
    if (t < map.front().source) return WarpInto(t, 0, map.front().source, 0, map.front().target);
    for (size_t i = 0; i + 1 < map.size(); ++i)
        if (t >= map[i].source && t < map[i + 1].source)
            return WarpInto(t, map[i].source, map[i + 1].source, map[i].target, map[i + 1].target);
    if (t >= map.back().source) return t + (int64_t{map.back().target} - map.back().source);
    return t; // between the pairs of a map that runs backwards: no segment holds it
}
} // namespace

void MIDICCCurve::InsertTime(int32_t at, int32_t length)
{
    bool moved = false;
    for (MIDICCPoint& point : fPoints)
        if (point.tick > at)
        {
            point.tick = curve_ticks::Add(point.tick, length);
            moved = true;
        }
    if (moved) fRenderCacheValid = false;
}

void MIDICCCurve::DeleteRange(int32_t at, int32_t length)
{
    const int32_t end = curve_ticks::Add(at, length);
    RemovePointsWhere([&](const MIDICCPoint& p) { return p.tick > at && p.tick <= end; });
    for (MIDICCPoint& point : fPoints)
        if (point.tick > end)
        {
            point.tick = curve_ticks::Add(point.tick, -int64_t{length});
            fRenderCacheValid = false;
        }
}

void MIDICCCurve::TruncateAfter(int32_t tick)
{
    RemovePointsWhere([&](const MIDICCPoint& p) { return p.tick > tick; });
}

void MIDICCCurve::CopyRange(int32_t source, int32_t length, int32_t destination)
{
    const int64_t end = int64_t{source} + length;
    std::vector<MIDICCPoint> copies;
    for (const MIDICCPoint& point : fPoints)
        if (point.tick >= source && point.tick < end) copies.push_back(point);
    for (MIDICCPoint& copy : copies)
    {
        copy.tick = curve_ticks::Saturate(int64_t{destination} + (int64_t{copy.tick} - source));
        InsertPoint(copy);
    }
}

std::vector<MIDICCPoint> MIDICCCurve::CopyTimeRange(int32_t from, int32_t length) const
{
    std::vector<MIDICCPoint> copies;
    if (length <= 0) return copies;
    const int64_t end = int64_t{from} + length;
    for (const MIDICCPoint& point : fPoints)
    {
        if (point.tick <= from || point.tick > end) continue;
        // Bindings name notes, phrases and lines where the points were; wherever they land, they name none.
        MIDICCPoint copy;
        copy.tick = static_cast<int32_t>(int64_t{point.tick} - from);
        copy.value = point.value;
        copy.tension = point.tension;
        copy.shape = point.shape;
        copy.savedTick = copy.tick;
        copy.savedValue = point.value;
        copies.push_back(copy);
    }
    return copies;
}

void MIDICCCurve::PlaceTimeRange(int32_t at, int32_t length, std::span<const MIDICCPoint> points)
{
    if (points.empty()) return;
    const int64_t end = int64_t{at} + std::max(length, 0);
    RemovePointsWhere([&](const MIDICCPoint& p) { return p.tick > at && p.tick <= end; });
    for (MIDICCPoint point : points)
    {
        point.tick = curve_ticks::Add(at, point.tick);
        point.savedTick = point.tick;
        InsertSorted(point);
    }
    fRenderCacheValid = false;
}

void MIDICCCurve::WarpTimes(std::span<const WarpPair> map)
{
    if (fUnwarpedPoints)
        fPoints = *fUnwarpedPoints;
    else
        fUnwarpedPoints = std::make_unique<TArray<MIDICCPoint>>(fPoints);
    fRenderCacheValid = false;
    if (fPoints.IsEmpty() || map.empty()) return;
    for (MIDICCPoint& point : fPoints)
        point.tick = curve_ticks::Saturate(WarpTick(point.tick, map));
    // A map that runs backwards somewhere could reorder points; every lookup relies on their order.
    std::stable_sort(fPoints.begin(), fPoints.end(),
                     [](const MIDICCPoint& a, const MIDICCPoint& b) { return a.tick < b.tick; });
}

void MIDICCCurve::RestoreUnwarpedPoints()
{
    if (!fUnwarpedPoints) return;
    fPoints = std::move(*fUnwarpedPoints);
    fUnwarpedPoints.reset();
    fRenderCacheValid = false;
}
