#include "model/curves/MIDICCCurve.h"

#include "model/curves/MIDICCDensity.h"
#include "model/curves/MIDICCShapes.h"

#include <algorithm>

namespace
{
std::atomic<uint8_t> gDefaultDensity{ccdensity::kAutomaticLow};

uint8_t DensityForController(uint8_t controller)
{
    if (controller == midicc::kLastGeneral) return ccdensity::kAutomaticHigh;
    if (controller == midicc::kNoteOnVelocity) return ccdensity::kFixedPositions;
    if (controller >= midicc::kHoldPedal && controller <= midicc::kHold2Pedal)
        return ccdensity::kIndividualEvents;
    return MIDICCCurve::DefaultDensity();
}

float DefaultValueForController(uint8_t controller)
{
    const bool centred =
        controller == midicc::kBalance || controller == midicc::kPan || controller == midicc::kPitchBend;
    return centred ? 0.5f : 1.0f;
}
} // namespace

uint8_t MIDICCCurve::DefaultDensity()
{
    return gDefaultDensity.load(std::memory_order_relaxed);
}

void MIDICCCurve::SetDefaultDensity(uint8_t density)
{
    gDefaultDensity.store(density, std::memory_order_relaxed);
}

MIDICCCurve::MIDICCCurve(uint8_t controller)
    : fController(controller), fDensity(DensityForController(controller)),
      fValue(DefaultValueForController(controller))
{
}

MIDICCCurve::MIDICCCurve(const MIDICCCurve& other) : fController(other.fController), fDensity(other.fDensity)
{
    CopyFrom(other);
}

MIDICCCurve& MIDICCCurve::operator=(const MIDICCCurve& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

MIDICCCurve::~MIDICCCurve() = default;

void MIDICCCurve::CopyFrom(const MIDICCCurve& other)
{
    fController = other.fController;
    fDensity = other.fDensity;
    fChannel = other.fChannel;
    fTool = other.fTool;
    fEditorTickOffset = other.fEditorTickOffset;
    fFlags = other.fFlags;
    fValue = other.fValue;
    // Stored with the curve, so a copy keeps it: a copied phrase must save what the original saves.
    fStoredSetting = other.fStoredSetting;
    fPoints = other.fPoints;
    fUnwarpedPoints.reset();
    fRenderCacheValid = false;
}

void MIDICCCurve::AddReference()
{
    fReferences.fetch_add(1, std::memory_order_relaxed);
}

void MIDICCCurve::ReleaseReference()
{
    if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void MIDICCCurve::SetDensity(uint8_t density)
{
    fDensity = density;
    fRenderCacheValid = false;
}

MIDICCPoint* MIDICCCurve::MutablePointAt(int index)
{
    fRenderCacheValid = false;
    return fPoints.ItemAt(index);
}

void MIDICCCurve::RemovePointAt(int index)
{
    fPoints.RemoveAt(index);
    fRenderCacheValid = false;
}

void MIDICCCurve::RemoveAllPoints()
{
    fPoints.MakeEmpty();
    fRenderCacheValid = false;
}

float MIDICCCurve::GetValueAt(int32_t tick) const
{
    // A single-value curve stands for its value alone, whatever points it keeps.
    if (IsSingleValue()) return fValue;
    const int count = fPoints.CountItems();
    if (count == 0) return 0.0f;
    const MIDICCPoint& first = *fPoints.ItemAt(0);
    if (tick < first.tick) return first.value;
    const MIDICCPoint& last = *fPoints.ItemAt(count - 1);
    if (tick > last.tick) return last.value;
    bool between = false;
    const int index = FindIndex(tick, &between);
    return between ? Interpolate(index, tick) : fPoints.ItemAt(index)->value;
}

float MIDICCCurve::Interpolate(int index, int32_t tick) const
{
    const MIDICCPoint& p = *fPoints.ItemAt(index);
    const MIDICCPoint& n = *fPoints.ItemAt(index + 1);
    return curveshape::SegmentValue(p, n, tick);
}

int MIDICCCurve::FindIndex(int32_t tick, bool* between) const
{
    if (between) *between = false;
    const int count = fPoints.CountItems();
    if (count == 0) return -1;
    const MIDICCPoint* points = fPoints.begin();
    if (tick < points[0].tick || tick > points[count - 1].tick) return -1;
    if (tick == points[0].tick) return 0;
    // The last point at or before the tick: among points that share a tick, the last one.
    const MIDICCPoint* after = std::upper_bound(points, points + count, tick,
                                                [](int32_t t, const MIDICCPoint& p) { return t < p.tick; });
    const int index = static_cast<int>(after - points) - 1;
    if (between) *between = points[index].tick != tick;
    return index;
}

int MIDICCCurve::FindSegment(int32_t tick, bool* between) const
{
    if (between) *between = false;
    const int count = fPoints.CountItems();
    if (count == 0) return -1;
    const MIDICCPoint* points = fPoints.begin();
    if (count == 1) return tick >= points[0].tick ? 1 : 0;
    if (tick < points[0].tick) return 0;
    if (tick > points[count - 1].tick) return count - 1;
    const MIDICCPoint* after = std::upper_bound(points, points + count, tick,
                                                [](int32_t t, const MIDICCPoint& p) { return t < p.tick; });
    const int index = static_cast<int>(after - points) - 1;
    if (between) *between = index != count - 1;
    return index;
}

int MIDICCCurve::InsertSorted(const MIDICCPoint& point)
{
    const MIDICCPoint* points = fPoints.begin();
    const int count = fPoints.CountItems();
    const MIDICCPoint* after = std::upper_bound(points, points + count, point.tick,
                                                [](int32_t t, const MIDICCPoint& p) { return t < p.tick; });
    const int index = static_cast<int>(after - points);
    fPoints.Insert(point, index);
    fRenderCacheValid = false;
    return index;
}

int MIDICCCurve::AddPoint(int32_t tick, float value, float tension, uint8_t shape)
{
    MIDICCPoint point;
    point.tick = tick;
    point.value = value;
    point.tension = tension;
    point.shape = shape;
    return InsertSorted(point);
}

int MIDICCCurve::AddNotePoint(int32_t tick, float value, bool selected, PhraseNoteList* noteList,
                              PhraseNoteEvent* note, int32_t noteTickOffset)
{
    MIDICCPoint point;
    point.tick = tick;
    point.value = value;
    point.flags = selected ? MIDICCPoint::kSelected : 0;
    point.noteList = noteList;
    point.note = note;
    point.noteTickOffset = noteTickOffset;
    return InsertSorted(point);
}

void MIDICCCurve::AppendPoint(const MIDICCPoint& point)
{
    fPoints.Add(point);
    fRenderCacheValid = false;
}

int MIDICCCurve::InsertPoint(const MIDICCPoint& point)
{
    return InsertSorted(point);
}

int32_t MIDICCCurve::GetLastTick() const
{
    return fPoints.IsEmpty() ? 0 : fPoints.ItemAt(fPoints.CountItems() - 1)->tick;
}

bool MIDICCCurve::Normalize()
{
    // Fixed positions are the user's exact events: they stay as placed.
    if (ccdensity::IsFixedPositions(fDensity)) return false;
    const bool individual = ccdensity::IsIndividual(fDensity);

    TArray<MIDICCPoint> kept;
    const int count = fPoints.CountItems();
    const MIDICCPoint* points = fPoints.begin();
    bool removed = false;
    for (int runStart = 0; runStart < count;)
    {
        int runEnd = runStart + 1;
        while (runEnd < count && points[runEnd].tick == points[runStart].tick)
            ++runEnd;
        const int runLength = runEnd - runStart;
        if (runLength == 1)
        {
            kept.Add(points[runStart]);
        }
        else if (individual)
        {
            // One event per tick: the loudest survives (the earliest of equals), selected when any of the
            // run was.
            int best = runStart;
            bool anySelected = false;
            for (int i = runStart; i < runEnd; ++i)
            {
                if (points[i].value > points[best].value) best = i;
                anySelected = anySelected || points[i].IsSelected();
            }
            MIDICCPoint survivor = points[best];
            if (anySelected && !survivor.IsSelected())
            {
                survivor.flags |= MIDICCPoint::kSelected;
                MarkBoundNotes(survivor, true);
            }
            kept.Add(survivor);
            removed = true;
        }
        else
        {
            // A run at one tick is a vertical step: only where it starts and where it ends matter.
            const MIDICCPoint& first = points[runStart];
            const MIDICCPoint& last = points[runEnd - 1];
            const bool step = last.value != first.value;
            kept.Add(first);
            if (step) kept.Add(last);
            removed = removed || runLength > (step ? 2 : 1);
        }
        runStart = runEnd;
    }
    if (!removed) return false;
    fPoints = std::move(kept);
    fRenderCacheValid = false;
    return true;
}
