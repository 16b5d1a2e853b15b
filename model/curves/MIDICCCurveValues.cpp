#include "model/curves/CurveTicks.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/GridQuantisation.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
constexpr float kSnapTargets[] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f};

struct LineSpan
{
    int64_t s;
    float p;
    int64_t e;
    float q;

    float ValueAt(int64_t k) const
    {
        if (s == e) return p;
        return p + static_cast<float>(static_cast<double>(k - s) * (q - p) / static_cast<double>(e - s));
    }
};

LineSpan OrderedLine(int32_t s, float p, int32_t e, float q)
{
    if (e < s) return {e, q, s, p};
    return {s, p, e, q};
}
} // namespace

void MIDICCCurve::ValueChanged(const MIDICCPoint& point)
{
    fRenderCacheValid = false;
    if (fController == midicc::kNoteOnVelocity) ApplyToNoteVelocity(point);
}

void MIDICCCurve::OffsetSelectedValues(float delta, float boundA, float boundB, int link, bool snap,
                                       float tolerance)
{
    const float low = std::min(boundA, boundB);
    const float high = std::max(boundA, boundB);
    for (MIDICCPoint& point : fPoints)
    {
        if (!point.IsSelected()) continue;
        float value = point.savedValue + delta;
        if (snap)
            for (float target : kSnapTargets)
                if (value >= target - tolerance && value < target + tolerance)
                {
                    value = target;
                    break;
                }
        point.value = std::clamp(value, low, high);
        ValueChanged(point);
    }
    const int count = fPoints.CountItems();
    if (count == 0) return;
    MIDICCPoint& first = *fPoints.ItemAt(0);
    MIDICCPoint& last = *fPoints.ItemAt(count - 1);
    if (link == 1)
    {
        first.value = last.value;
        ValueChanged(first);
    }
    else if (link == 2)
    {
        last.value = first.value;
        ValueChanged(last);
    }
}

void MIDICCCurve::SetValuesAlongLine(int32_t s, float p, int32_t e, float q)
{
    const LineSpan line = OrderedLine(s, p, e, q);
    for (MIDICCPoint& point : fPoints)
    {
        const int64_t k = int64_t{point.tick} + fEditorTickOffset;
        if (k < line.s || k > line.e) continue;
        point.value = line.ValueAt(k);
        ValueChanged(point);
    }
}

void MIDICCCurve::DrawLinePoints(int32_t s, float p, int32_t e, float q, int32_t grid)
{
    DrawLine(s, p, e, q, grid, false);
}

void MIDICCCurve::DrawLineEvents(int32_t s, float p, int32_t e, float q, int32_t grid)
{
    DrawLine(s, p, e, q, grid, true);
}

void MIDICCCurve::DrawLine(int32_t s, float p, int32_t e, float q, int32_t grid, bool events)
{
    const LineSpan line = OrderedLine(s, p, e, q);
    const int64_t offset = fEditorTickOffset;
    auto editorTick = [&](const MIDICCPoint& point) { return int64_t{point.tick} + offset; };
    auto inSpan = [&](int64_t k) { return k >= line.s && k <= line.e; };
    // Without a grid every tick counts as on it: the points in the span keep their places.
    auto onGrid = [&](int64_t k)
    { return grid <= 0 || QuantizeTicksNearest(static_cast<int>(k), grid) == static_cast<int>(k); };

    RemovePointsWhere(
        [&](const MIDICCPoint& point)
        {
            const int64_t k = editorTick(point);
            return inSpan(k) && !onGrid(k);
        });
    for (MIDICCPoint& point : fPoints)
        if (inSpan(editorTick(point)))
        {
            point.value = line.ValueAt(editorTick(point));
            ValueChanged(point);
        }

    auto holdsPoint = [&](int64_t k)
    {
        const int64_t tick = k - offset;
        const MIDICCPoint* at =
            std::lower_bound(fPoints.begin(), fPoints.end(), tick,
                             [](const MIDICCPoint& pt, int64_t t) { return pt.tick < t; });
        return at != fPoints.end() && at->tick == tick;
    };
    auto fill = [&](int64_t k)
    {
        if (holdsPoint(k)) return;
        const int32_t tick = curve_ticks::Saturate(k - offset);
        if (events)
            AddNotePoint(tick, line.ValueAt(k), false, nullptr, nullptr, 0);
        else
            AddPoint(tick, line.ValueAt(k), 1.0f, 0);
    };
    if (grid <= 0)
    {
        // Stepping by a grid of 0 would never end; the line's two ends stand for it.
        fill(line.s);
        fill(line.e);
        return;
    }
    const int64_t last = QuantizeTicksDown(static_cast<int>(line.e), grid);
    // Each next grid tick is the first one after the last, which keeps the triplet grids on their own
    // rounded ticks where adding the spacing would drift off them.
    for (int64_t k = QuantizeTicksUp(static_cast<int>(line.s), grid); k <= last;
         k = QuantizeTicksUp(static_cast<int>(k + 1), grid))
    {
        fill(k);
        if (k >= std::numeric_limits<int32_t>::max()) break;
    }
}
