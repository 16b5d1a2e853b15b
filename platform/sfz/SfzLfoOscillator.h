#pragma once

#include "platform/sfz/SfzRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// The running state of one of a voice's LFOs: a sine that starts after its delay at phase 0 and grows to its
// full depth over its fade. Voices advance it a few frames at a time; controllers may change its depth.
class SfzLfoOscillator
{
public:
    // frequencyMoved: a controller may change the rate, so the LFO runs even from a rate of 0.
    void Start(const SfzLfo& lfo, double rate, bool frequencyMoved)
    {
        fActive = lfo.frequency > 0 || frequencyMoved;
        fRate = rate;
        fDepth = lfo.depth;
        fStep = lfo.frequency / rate;
        fPhase = 0;
        fDelayLeft = std::llround(lfo.delay * rate);
        fFadeFrames = std::llround(lfo.fade * rate);
        fFaded = 0;
    }

    bool IsActive() const { return fActive; }
    void SetDepth(double depth) { fDepth = depth; }
    void SetFrequency(double frequency) { fStep = std::clamp(frequency, 0.0, 100.0) / fRate; }

    // Moves on by frames; the value there, in the unit of the LFO's depth.
    double Advance(int32_t frames)
    {
        if (!fActive) return 0.0;
        int64_t moving = frames;
        if (fDelayLeft > 0)
        {
            const int64_t waited = std::min(fDelayLeft, moving);
            fDelayLeft -= waited;
            moving -= waited;
            if (moving == 0) return 0.0;
        }
        fPhase += fStep * static_cast<double>(moving);
        fPhase -= std::floor(fPhase);
        fFaded = std::min(fFadeFrames, fFaded + moving);
        const double share =
            fFadeFrames > 0 ? static_cast<double>(fFaded) / static_cast<double>(fFadeFrames) : 1.0;
        return fDepth * share * std::sin(2.0 * std::numbers::pi * fPhase);
    }

private:
    bool fActive = false;
    double fRate = 44100;
    double fDepth = 0;
    double fStep = 0;
    double fPhase = 0;
    int64_t fDelayLeft = 0;
    int64_t fFadeFrames = 0;
    int64_t fFaded = 0;
};
