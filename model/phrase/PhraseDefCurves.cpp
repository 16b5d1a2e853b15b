#include "model/phrase/PhraseDef.h"

#include "framework/PLock.h"
#include "framework/TList.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Map points closer than this to a kept point add nothing but jitter to the curves.
constexpr int64_t kTimeMapResolution = 128;

// The velocity a negative (accent) level stands for on the velocity curve.
float PointValueOf(int level)
{
    int velocity = level;
    if (level < 0)
    {
        if (level == PhraseNoteEvent::kStrongAccent)
            velocity = 127;
        else if (level == PhraseNoteEvent::kWeakAccent)
            velocity = 76;
        else
            velocity = 100;
    }
    return static_cast<float>(velocity) / 127.0f;
}

void ThinTimeMap(TArray<TimeMapPoint>& map)
{
    for (int i = 0; i < map.CountItems(); ++i)
    {
        const TimeMapPoint kept = *map.ItemAt(i);
        while (i + 1 < map.CountItems())
        {
            const TimeMapPoint& next = *map.ItemAt(i + 1);
            const bool near = int64_t{next.target} - kept.target <= kTimeMapResolution ||
                              int64_t{next.source} - kept.source <= kTimeMapResolution;
            if (!near) break;
            map.RemoveAt(i + 1);
        }
    }
}

// Where a tick goes under the map: linearly between neighbouring map points, from tick 0 to the first one,
// and shifted by the last point's move at or after the last one. Ticks before 0 stay.
int32_t WarpTick(int32_t tick, const TArray<TimeMapPoint>& map)
{
    const int count = map.CountItems();
    if (count == 0 || tick < 0) return tick;
    auto between = [tick](int64_t a, int64_t b, int64_t c, int64_t d) -> int32_t
    {
        if (a == b) return static_cast<int32_t>(c);
        const float fraction = static_cast<float>(tick - a) / static_cast<float>(b - a);
        return static_cast<int32_t>(c + static_cast<int64_t>(fraction * static_cast<float>(d - c)));
    };
    const TimeMapPoint& first = *map.ItemAt(0);
    if (tick < first.source) return between(0, first.source, 0, first.target);
    for (int i = 0; i + 1 < count; ++i)
    {
        const TimeMapPoint& from = *map.ItemAt(i);
        const TimeMapPoint& to = *map.ItemAt(i + 1);
        if (tick >= from.source && tick < to.source)
            return between(from.source, to.source, from.target, to.target);
    }
    const TimeMapPoint& last = *map.ItemAt(count - 1);
    const int64_t moved = int64_t{tick} + last.target - last.source;
    return static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

void WarpCurve(MIDICCCurve& curve, const TArray<TimeMapPoint>& map)
{
    std::vector<MIDICCPoint> points(curve.Points().begin(), curve.Points().end());
    curve.RemoveAllPoints();
    // Re-inserted one by one so that a map that is not ascending still leaves the points in tick order.
    for (MIDICCPoint& point : points)
    {
        point.tick = WarpTick(point.tick, map);
        curve.InsertPoint(point);
    }
}
} // namespace

MIDICCCurve* PhraseDef::BuildVelocityCurve(bool mergeSameStart, PhraseNoteList* list, int channel)
{
    if (velocity_curve)
        velocity_curve->RemoveAllPoints();
    else
        velocity_curve.reset(new MIDICCCurve(midicc::kNoteOnVelocity));

    if (!note_generator && (flags & kGenerated) == 0)
    {
        PhraseNoteList* source = list != nullptr ? list : &notes;
        for (PhraseNoteEvent& note : source->events)
        {
            if (note.IsDeleted()) continue;
            const float value = PointValueOf(note.level);
            const bool selected = (note.flags & PhraseNoteEvent::kSelected) != 0;
            if (!mergeSameStart)
            {
                velocity_curve->AddNotePoint(note.start, value, selected, source, &note, 0);
                continue;
            }
            int found = -1;
            for (int i = 0; i < velocity_curve->CountPoints(); ++i)
            {
                if (velocity_curve->PointAt(i).tick == note.start)
                {
                    found = i;
                    break;
                }
            }
            if (found < 0)
            {
                velocity_curve->AddNotePoint(note.start, value, selected, source, nullptr, 0);
                continue;
            }
            MIDICCPoint* point = velocity_curve->MutablePointAt(found);
            if (value > point->value) point->value = value;
            if (selected)
            {
                point->flags |= MIDICCPoint::kSelected;
                MIDICCCurve::MarkBoundNotes(*point, true);
            }
        }
    }
    velocity_curve->SetChannel(static_cast<uint8_t>(channel));
    return velocity_curve.get();
}

void PhraseDef::CollectNoteCurves(PhraseNoteList* list, int controller, TList<MIDICCCurve*>& out,
                                  const PhraseNoteEvent* except)
{
    out.MakeEmpty();
    PhraseNoteList* source = list != nullptr ? list : &notes;
    for (PhraseNoteEvent& note : source->events)
    {
        if (&note == except || !note.curves || note.IsDeleted()) continue;
        MIDICCCurve* curve = note.curves->FindCurve(controller, -1);
        if (curve == nullptr) continue;
        curve->SetEditorTickOffset(note.start);
        out.AddItem(curve);
    }
}

void PhraseDef::RemapCurveTimes(TArray<TimeMapPoint>& map)
{
    if (!curves || !curves->HasPoints()) return;
    ThinTimeMap(map);
    PAutoLock lock(curves->Lock());
    for (int i = 0; i < curves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = curves->CurveAt(i);
        if (curve != nullptr && curve->Controller() != midicc::kNoteOnVelocity) WarpCurve(*curve, map);
    }
}
