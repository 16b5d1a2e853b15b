#include "model/song/Track.h"

#include "framework/TList.h"
#include "model/curves/MIDICCPoint.h"
#include "model/phrase/PhraseInstance.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
constexpr uint8_t kCurveFlagEditing = 0x80;
constexpr uint8_t kGivenVelocityCurveDensity = 192;
constexpr int32_t kWarpThinning = 128;
constexpr int kNoChannelChange = 255;

// Every curve of the controller on every phrase, split into the phrases' own curves and the notes' curves
// (the two are rescaled differently).
struct PhraseCurves
{
    std::vector<MIDICCCurve*> own;
    std::vector<MIDICCCurve*> perNote;
};

PhraseCurves CurvesOfController(TObjectList<PhraseInstance*>& phrases, uint8_t controller)
{
    PhraseCurves result;
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr) continue;
        if (p->definition.curves)
            if (MIDICCCurve* own = p->definition.curves->FindCurve(controller, kNoChannelChange))
                result.own.push_back(own);
        for (PhraseNoteEvent& note : p->definition.notes.events)
            if (!note.IsDeleted() && note.curves)
                if (MIDICCCurve* curve = note.curves->FindCurve(controller, kNoChannelChange))
                    result.perNote.push_back(curve);
    }
    return result;
}

void WidenRange(const MIDICCCurve& curve, float& low, float& high)
{
    for (const MIDICCPoint& point : curve.Points())
    {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
}

// (v - m) / (M - m) onto [low, high], velocity points writing their notes.
void RescalePoints(MIDICCCurve& curve, float m, float M, float low, float high)
{
    const bool velocity = curve.Controller() == midicc::kNoteOnVelocity;
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        point->value = (point->value - m) / (M - m) * (high - low) + low;
        if (velocity) MIDICCCurve::ApplyToNoteVelocity(*point);
    }
}

void SavePoints(MIDICCCurve& curve)
{
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        point->savedTick = point->tick;
        point->savedValue = point->value;
    }
}
} // namespace

void Track::CollectPhraseCurves(PhraseInstance& p, TList<MIDICCCurve*>& out, uint8_t controller)
{
    if (p.definition.curves)
        if (MIDICCCurve* own = p.definition.curves->FindCurve(controller, kNoChannelChange))
        {
            own->SetEditorTickOffset(p.start);
            out.AddItem(own);
        }
    for (PhraseNoteEvent& note : p.definition.notes.events)
    {
        if (note.IsDeleted() || !note.curves) continue;
        if (MIDICCCurve* curve = note.curves->FindCurve(controller, kNoChannelChange))
        {
            curve->SetEditorTickOffset(p.start + note.start);
            out.AddItem(curve);
        }
    }
}

MIDICCCurve* Track::BuildVelocityCurve(uint8_t channel, MIDICCCurve* curve)
{
    if (curve == nullptr)
    {
        if (!velocityCurve) velocityCurve = std::make_unique<MIDICCCurve>(midicc::kNoteOnVelocity);
        curve = velocityCurve.get();
    }
    else
    {
        curve->SetDensity(kGivenVelocityCurveDensity);
    }
    curve->RemoveAllPoints();
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr) continue;
        for (PhraseNoteEvent& note : p->edit_notes.events)
        {
            if (note.IsDeleted()) continue;
            const float value =
                static_cast<float>(p->GetAccentVelocity(static_cast<uint8_t>(note.level))) / 127.0f;
            const int32_t tick = p->start + note.start;
            const bool selected = (note.flags & PhraseNoteEvent::kVelocityPointSelected) != 0;
            int found = -1;
            for (int i = 0; i < curve->CountPoints(); ++i)
                if (curve->PointAt(i).tick == tick)
                {
                    found = i;
                    break;
                }
            if (found < 0)
            {
                curve->AddNotePoint(tick, value, selected, &p->edit_notes, &note, p->start);
                continue;
            }
            MIDICCPoint* point = curve->MutablePointAt(found);
            if (value > point->value) point->value = value;
            if (selected)
            {
                point->flags |= MIDICCPoint::kSelected;
                MIDICCCurve::MarkBoundNotes(*point, true);
            }
        }
    }
    curve->SetChannel(channel);
    return curve;
}

void Track::SetCurvesFlag(uint8_t controller, bool on)
{
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr || !p->definition.curves) continue;
        MIDICCCurve* curve = p->definition.curves->FindCurve(controller, kNoChannelChange);
        if (curve == nullptr) continue;
        if (on)
            curve->SetFlags(curve->Flags() | MIDICCCurve::kBypassRequested);
        else
            curve->SetFlags(curve->Flags() & ~(MIDICCCurve::kBypassRequested | MIDICCCurve::kBypassed));
    }
}

void Track::SyncCurveFlags(int32_t index)
{
    MIDICCCurve* trackCurve = GetCCCurveAt(index);
    if (trackCurve == nullptr) return;
    trackCurve->SetFlags(trackCurve->Flags() & ~kCurveFlagEditing);
    const uint8_t flags = trackCurve->Flags();
    const PhraseCurves curves = CurvesOfController(phrases, trackCurve->Controller());
    for (MIDICCCurve* curve : curves.own)
        curve->SetFlags(flags);
    for (MIDICCCurve* curve : curves.perNote)
        curve->SetFlags(flags);
}

void Track::CommitCurves(int32_t index)
{
    MIDICCCurve* trackCurve = GetCCCurveAt(index);
    if (trackCurve == nullptr) return;
    SavePoints(*trackCurve);
    const PhraseCurves curves = CurvesOfController(phrases, trackCurve->Controller());
    for (MIDICCCurve* curve : curves.own)
        SavePoints(*curve);
    for (MIDICCCurve* curve : curves.perNote)
        SavePoints(*curve);
    SyncCurveFlags(index);
}

void Track::GetCurveRange(int32_t index, float* minimum, float* maximum)
{
    MIDICCCurve* trackCurve = GetCCCurveAt(index);
    if (trackCurve == nullptr || minimum == nullptr || maximum == nullptr) return;
    float low = FLT_MAX;
    float high = -FLT_MAX;
    WidenRange(*trackCurve, low, high);
    const PhraseCurves curves = CurvesOfController(phrases, trackCurve->Controller());
    for (const MIDICCCurve* curve : curves.own)
        WidenRange(*curve, low, high);
    for (const MIDICCCurve* curve : curves.perNote)
        WidenRange(*curve, low, high);
    *minimum = low;
    *maximum = high;
}

void Track::RescaleCurves(int32_t index, float low, float high)
{
    MIDICCCurve* trackCurve = GetCCCurveAt(index);
    if (trackCurve == nullptr) return;
    float m = FLT_MAX;
    float M = -FLT_MAX;
    GetCurveRange(index, &m, &M);
    // A flat or empty range has no scale to map from: dividing by it would turn every value into NaN.
    if (!(M > m)) return;

    float targetLow = low;
    float targetHigh = high;
    if (std::fabs(high - low) < 0.01f)
    {
        if (low > 0.99f)
        {
            targetLow = 0.99f;
            targetHigh = 1.0f;
        }
        else
        {
            targetHigh = low + 0.01f;
        }
    }
    const bool same = m == targetLow && M == targetHigh;
    if (!same) RescalePoints(*trackCurve, m, M, targetLow, targetHigh);
    const PhraseCurves curves = CurvesOfController(phrases, trackCurve->Controller());
    if (!same)
        for (MIDICCCurve* curve : curves.own)
            RescalePoints(*curve, m, M, targetLow, targetHigh);
    for (MIDICCCurve* curve : curves.perNote)
        curve->RescaleValues(m, M, targetLow, targetHigh);
}

void Track::WarpCurveTimes(const TArray<MIDICCCurve::WarpPair>& pairs)
{
    if (!ccCurves || !ccCurves->HasPoints() || pairs.CountItems() == 0) return;
    std::vector<MIDICCCurve::WarpPair> kept;
    kept.push_back(*pairs.ItemAt(0));
    for (int i = 1; i < pairs.CountItems(); ++i)
    {
        const MIDICCCurve::WarpPair& last = kept.back();
        const MIDICCCurve::WarpPair& next = *pairs.ItemAt(i);
        if (next.source - last.source <= kWarpThinning || next.target - last.target <= kWarpThinning)
            continue;
        kept.push_back(next);
    }
    PAutoLock lock(ccCurves->Lock());
    for (int i = 0; i < ccCurves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = ccCurves->CurveAt(i);
        if (curve == nullptr || curve->Controller() == midicc::kNoteOnVelocity) continue;
        curve->WarpTimes(kept);
    }
}
