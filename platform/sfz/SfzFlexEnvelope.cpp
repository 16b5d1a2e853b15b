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

void SfzFlexEnvelope::Start(const SfzFlexEnvelopeSettings& settings, double rate, const uint8_t* controllers)
{
    fSettings = &settings;
    fControllers = controllers;
    fRate = rate;
    fCount = static_cast<int32_t>(settings.points.size());
    fLevel = 0;
    fReleased = false;
    fHolding = false;
    fLoopsDone = 0;
    fLoopFrames = 0;
    Enter(0);
}

void SfzFlexEnvelope::Enter(int32_t point)
{
    fTarget = point;
    fFrom = fLevel;
    fReturning = false;
    if (point >= fCount) return;
    const SfzFlexPoint& settings = fSettings->points[static_cast<size_t>(point)];
    double seconds = settings.time;
    fTargetLevel = settings.level;
    if (fControllers != nullptr)
        for (const SfzFlexPointSource& source : fSettings->pointSources)
            if (source.point == point)
            {
                const double share =
                    source.amount * fControllers[static_cast<size_t>(source.controller)] / 127.0;
                (source.level ? fTargetLevel : seconds) += share;
            }
    fTargetLevel = std::clamp(fTargetLevel, -1.0, 1.0);
    fLength = std::llround(std::clamp(seconds, 0.0, 100.0) * fRate);
    fLeft = fLength;
}

void SfzFlexEnvelope::Release()
{
    if (fReleased || fSettings == nullptr) return;
    fReleased = true;
    fHolding = false;
    if (fTarget <= fSettings->sustain) Enter(fSettings->sustain + 1);
}

bool SfzFlexEnvelope::Loop()
{
    const int32_t loop = fSettings->loop;
    if (loop < 0 || loop > fSettings->sustain || fLoopFrames == 0) return false;
    if (fSettings->loopCount > 0 && fLoopsDone >= fSettings->loopCount) return false;
    ++fLoopsDone;
    fLoopFrames = 0;
    Enter(loop);
    fReturning = true;
    return true;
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
            fLoopFrames += taken;
            const double progress = 1.0 - static_cast<double>(fLeft) / static_cast<double>(fLength);
            const double shape = fReturning && fSettings->loopShaped ? fSettings->loopShape : point.shape;
            fLevel = fFrom + (fTargetLevel - fFrom) * FlexShaped(progress, shape);
            if (fLeft > 0) return fLevel;
        }
        fLevel = fTargetLevel;
        if (fTarget == fSettings->sustain && !fReleased)
        {
            if (Loop()) continue;
            fHolding = true;
            return fLevel;
        }
        Enter(fTarget + 1);
    }
}
