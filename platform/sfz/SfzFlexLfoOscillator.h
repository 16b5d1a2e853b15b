#pragma once

#include "platform/sfz/SfzFlexModulation.h"

#include <cstdint>

// The running state of one numbered LFO of a voice: its wave from the start phase, after its delay, growing
// to full over its fade. Values are -1 … 1 at full; voices scale them by each target's depth.
class SfzFlexLfoOscillator
{
public:
    // seed: the voice's own, for the sample-and-hold wave's values; controllers: the channel's 128 values,
    // which may move the delay, fade and phase (none: nullptr).
    void Start(const SfzFlexLfoSettings& settings, double rate, uint64_t seed, const uint8_t* controllers);
    void SetFrequency(double frequency);
    // Moves on by frames; the value there.
    double Advance(int32_t frames);

private:
    double Wave() const;
    double NextRandom();

    SfzFlexWave fWave = SfzFlexWave::Sine;
    double fRate = 44100;
    double fStep = 0;
    double fPhase = 0;
    int64_t fDelayLeft = 0;
    int64_t fFadeFrames = 0;
    int64_t fFaded = 0;
    bool fSecondHalf = false;
    double fHeld = 0;
    uint64_t fRandom = 1;
};
