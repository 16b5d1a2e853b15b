#include "platform/sfz/SfzFlexEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{

// The share of a segment's way covered at progress (0 … 1), bent by the point's shape.
double FlexShaped(double progress, double shape)
{
    if (shape > 0) return std::pow(progress, 1.0 + shape);
    if (shape < 0) return 1.0 - std::pow(1.0 - progress, 1.0 - shape);
    return progress;
}

} // namespace

void SfzFlexEnvelope::Start(const SfzFlexEnvelopeSettings& settings, double rate)
{
    fSettings = &settings;
    fRate = rate;
    fCount = static_cast<int32_t>(settings.points.size());
    fLevel = 0;
    fReleased = false;
    fHolding = false;
    Enter(0);
}

void SfzFlexEnvelope::Enter(int32_t point)
{
    fTarget = point;
    fFrom = fLevel;
    if (point >= fCount) return;
    const double seconds = fSettings->points[static_cast<size_t>(point)].time;
    fLength = std::llround(std::max(0.0, seconds) * fRate);
    fLeft = fLength;
}

void SfzFlexEnvelope::Release()
{
    if (fReleased || fSettings == nullptr) return;
    fReleased = true;
    fHolding = false;
    if (fTarget <= fSettings->sustain) Enter(fSettings->sustain + 1);
}

double SfzFlexEnvelope::Advance(int32_t frames)
{
    int64_t left = frames;
    // Each pass ends a segment, so a run of points of no time passes at once.
    for (;;)
    {
        if (fHolding || fTarget >= fCount) return fLevel;
        const SfzFlexPoint& point = fSettings->points[static_cast<size_t>(fTarget)];
        if (fLeft > 0)
        {
            if (left == 0) return fLevel;
            const int64_t taken = std::min(left, fLeft);
            fLeft -= taken;
            left -= taken;
            const double progress = 1.0 - static_cast<double>(fLeft) / static_cast<double>(fLength);
            fLevel = fFrom + (point.level - fFrom) * FlexShaped(progress, point.shape);
            if (fLeft > 0) return fLevel;
        }
        fLevel = point.level;
        if (fTarget == fSettings->sustain && !fReleased)
        {
            fHolding = true;
            return fLevel;
        }
        Enter(fTarget + 1);
    }
}
