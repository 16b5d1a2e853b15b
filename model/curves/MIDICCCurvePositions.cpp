#include "model/curves/CurveTicks.h"
#include "model/curves/MIDICCCurve.h"

#include <algorithm>

void MIDICCCurve::MoveSelectedPoints(int32_t delta, int32_t rangeStart, int32_t rangeEnd, int32_t firstTick,
                                     int32_t lastTick, bool keepOrder)
{
    const int count = fPoints.CountItems();
    if (count == 0) return;
    const int64_t upper = std::max<int64_t>(0, int64_t{rangeEnd} - rangeStart);
    MIDICCPoint* points = fPoints.begin();
    for (int i = 0; i < count; ++i)
    {
        if (!points[i].IsSelected()) continue;
        int64_t tick = int64_t{points[i].savedTick} + delta;
        if (i == 0 && firstTick != -1) tick = firstTick;
        if (i == count - 1 && lastTick != -1) tick = lastTick;
        points[i].tick = static_cast<int32_t>(std::clamp<int64_t>(tick, 0, upper));
    }
    fRenderCacheValid = false;
    if (!keepOrder) return;
    for (int i = 0; i < count; ++i)
    {
        if (!points[i].IsSelected()) continue;
        const int32_t tick = points[i].tick;
        for (int j = 0; j < i; ++j)
            if (points[j].tick > tick) points[j].tick = tick;
        for (int j = i + 1; j < count; ++j)
            if (points[j].tick < tick) points[j].tick = tick;
    }
}

void MIDICCCurve::DeletePointsBetween(int32_t from, int32_t to)
{
    RemovePointsWhere([&](const MIDICCPoint& p) { return p.tick >= from && p.tick <= to; });
}

void MIDICCCurve::DeleteBetweenPoints(int& i, int& j)
{
    const int count = fPoints.CountItems();
    if (i < 0 || i >= count || j < 0 || j >= count) return;
    const int32_t low = std::min(fPoints.ItemAt(i)->tick, fPoints.ItemAt(j)->tick);
    const int32_t high = std::max(fPoints.ItemAt(i)->tick, fPoints.ItemAt(j)->tick);
    TArray<MIDICCPoint> kept;
    int newI = i;
    int newJ = j;
    for (int k = 0; k < count; ++k)
    {
        const MIDICCPoint& point = *fPoints.ItemAt(k);
        if (k == i) newI = kept.CountItems();
        if (k == j) newJ = kept.CountItems();
        if (k != i && k != j && point.tick >= low && point.tick <= high) continue;
        kept.Add(point);
    }
    if (kept.CountItems() != count)
    {
        fPoints = std::move(kept);
        fRenderCacheValid = false;
    }
    i = newI;
    j = newJ;
}
