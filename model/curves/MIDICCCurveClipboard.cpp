#include "model/curves/CurveTicks.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"

#include <mutex>

namespace
{
// One clipboard for every curve editor of the process. Editors of several windows may run on several
// threads, so it is only touched under its lock, and pasting works on a copy.
std::mutex gClipboardMutex;
TArray<MIDICCPoint> gCurveClipboard;

// The first and last selected index; false when nothing is selected.
bool SelectedSpan(std::span<const MIDICCPoint> points, int& first, int& last)
{
    first = -1;
    last = -1;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (points[static_cast<size_t>(i)].IsSelected())
        {
            if (first < 0) first = i;
            last = i;
        }
    return first >= 0;
}
} // namespace

void MIDICCCurve::CopySelection() const
{
    int first = 0;
    int last = 0;
    if (!SelectedSpan(Points(), first, last)) return;
    const int32_t origin = fPoints.ItemAt(first)->tick;
    TArray<MIDICCPoint> copied;
    for (int i = first; i <= last; ++i)
    {
        MIDICCPoint point = *fPoints.ItemAt(i);
        point.tick = curve_ticks::Add(point.tick, -int64_t{origin});
        copied.Add(point);
    }
    std::lock_guard guard(gClipboardMutex);
    gCurveClipboard = std::move(copied);
}

TArray<MIDICCPoint> MIDICCCurve::ClipboardPoints()
{
    std::lock_guard guard(gClipboardMutex);
    return gCurveClipboard;
}

void MIDICCCurve::ClearClipboard()
{
    std::lock_guard guard(gClipboardMutex);
    gCurveClipboard.MakeEmpty();
}

void MIDICCCurve::PastePoints(int32_t tick, const TArray<MIDICCPoint>& points)
{
    if (points.IsEmpty()) return;
    const int32_t spanEnd = curve_ticks::Add(tick, points.ItemAt(points.CountItems() - 1)->tick);
    DeletePointsBetween(tick, spanEnd);
    for (const MIDICCPoint& point : points)
        AddPoint(curve_ticks::Add(tick, point.tick), point.value, point.tension, point.shape);
}

void MIDICCCurve::PasteClipboard(int32_t tick)
{
    PastePoints(tick, ClipboardPoints());
}

void MIDICCCurve::PasteCurve(int32_t tick, const MIDICCCurve& other)
{
    // A curve pasted into itself reads from a copy.
    const TArray<MIDICCPoint> points = other.fPoints;
    PastePoints(tick, points);
}

std::unique_ptr<MIDICCCurve> MIDICCCurve::CopySelectionAsCurve() const
{
    int first = 0;
    int last = 0;
    if (!SelectedSpan(Points(), first, last)) return nullptr;
    auto curve = std::make_unique<MIDICCCurve>(fController);
    curve->fDensity = fDensity;
    curve->fChannel = fChannel;
    curve->fFlags = fFlags;
    const int32_t origin = fPoints.ItemAt(first)->tick;
    for (int i = first; i <= last; ++i)
    {
        MIDICCPoint point = *fPoints.ItemAt(i);
        point.tick = curve_ticks::Add(point.tick, -int64_t{origin});
        point.savedTick = point.tick;
        point.savedValue = point.value;
        // A preset outlives the notes; it keeps no binding to them.
        point.noteList = nullptr;
        point.note = nullptr;
        point.noteTickOffset = 0;
        curve->fPoints.Add(point);
    }
    return curve;
}

bool MIDICCCurve::SaveSelectionAsPreset(const char* name, const char* group, float viewLow,
                                        float viewHigh) const
{
    MIDICCCurvePresetDB* library = GetMIDICCCurvePresetDB();
    if (library == nullptr) return false;
    std::unique_ptr<MIDICCCurve> selection = CopySelectionAsCurve();
    if (!selection) return false;
    auto preset = std::make_unique<MIDICCCurvePreset>();
    preset->rangeLow = preset->workingLow = viewLow;
    preset->rangeHigh = preset->workingHigh = viewHigh;
    preset->curve = *selection;
    return library->AddPreset(preset.release(), group, name) >= 0;
}
