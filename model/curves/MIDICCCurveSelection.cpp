#include "model/curves/MIDICCCurve.h"

#include <algorithm>

namespace
{
// A drag that did not move selects what lies exactly under the pointer.
bool TickInSpan(int32_t tick, int32_t start, int32_t end)
{
    return start == end ? tick == start : tick >= start && tick < end;
}

bool ValueInSpan(float value, float low, float high)
{
    return low == high ? value == low : value >= low && value < high;
}
} // namespace

void MIDICCCurve::SetPointSelected(MIDICCPoint& point, bool selected)
{
    if (selected)
        point.flags |= MIDICCPoint::kSelected;
    else
        point.flags &= static_cast<uint8_t>(~(MIDICCPoint::kSelected | MIDICCPoint::kMarked));
    MarkBoundNotes(point, selected);
}

void MIDICCCurve::ClearSelection()
{
    for (MIDICCPoint& point : fPoints)
        SetPointSelected(point, false);
}

void MIDICCCurve::SelectIndexRange(int i, int j)
{
    const int count = fPoints.CountItems();
    if (count == 0) return;
    const int first = std::clamp(std::min(i, j), 0, count - 1);
    const int last = std::clamp(std::max(i, j), 0, count - 1);
    for (int k = first; k <= last; ++k)
        SetPointSelected(*fPoints.ItemAt(k), true);
}

bool MIDICCCurve::SelectPointInRect(int index, const SelectRect& rect)
{
    if (index < 0 || index >= fPoints.CountItems()) return false;
    MIDICCPoint& point = *fPoints.ItemAt(index);
    const bool inside =
        rect.tickEnd < rect.tickStart || (TickInSpan(point.tick, rect.tickStart, rect.tickEnd) &&
                                          ValueInSpan(point.value, rect.valueLow, rect.valueHigh));
    if (inside)
        SetPointSelected(point, true);
    else if (rect.deselectOutside)
        SetPointSelected(point, false);
    return inside;
}

void MIDICCCurve::SelectEventBars(const SelectRect& rect)
{
    const bool all = rect.tickEnd < rect.tickStart;
    const float floor = std::min(rect.valueLow, rect.valueHigh);
    for (MIDICCPoint& point : fPoints)
    {
        const bool inside =
            all || (point.tick >= rect.tickStart && point.tick < rect.tickEnd && point.value > floor);
        if (inside)
            SetPointSelected(point, true);
        else if (rect.deselectOutside)
            SetPointSelected(point, false);
    }
}

void MIDICCCurve::RemoveSelected()
{
    RemovePointsWhere([](const MIDICCPoint& p) { return p.IsSelected(); });
}
