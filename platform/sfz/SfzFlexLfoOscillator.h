#pragma once

#include "platform/sfz/SfzFlexModulation.h"

#include <array>
#include <cstdint>

// The running state of one numbered LFO of a voice: the sum of its waves from the start phase, after its
// delay, growing to full over its fade. Values are -1 … 1 at full for a single wave; voices scale them by
// each target's depth.
class SfzFlexLfoOscillator
{
public:
    // A wave of a single shape (triangle … saw down) at phase 0 … 1, -1 … 1; the others play as a sine.
    static double PlainWave(SfzFlexWave wave, double phase);
    // seed: the voice's own, for the sample-and-hold waves' values; controllers: the channel's 128 values,
    // which may move the delay, fade and phase (none: nullptr).
    void Start(const SfzFlexLfoSettings& settings, double rate, uint64_t seed, const uint8_t* controllers);
    void SetFrequency(double frequency);
    // What the settings' step source at index adds to its step's value, as the source stands now.
    void SetStepShift(size_t index, double shift);
    // Moves on by frames; the value there.
    double Advance(int32_t frames);

private:
    // One of the LFO's waves as it runs.
    struct Wave
    {
        SfzFlexWave wave = SfzFlexWave::Sine;
        double ratio = 1;
        double scale = 1;
        double offset = 0;
        double phase = 0;
        bool secondHalf = false;
        double held = 0;
        uint64_t random = 1;
    };

    double ValueOf(const Wave& wave) const;
    static double NextRandom(uint64_t& state);

    const SfzFlexLfoSettings* fSettings = nullptr;
    std::array<Wave, kSfzMaxFlexWaves> fWaves{};
    int32_t fWaveCount = 0;
    int32_t fStepCount = 0;
    std::array<double, kSfzMaxFlexStepSources> fStepShifts{};
    size_t fStepSources = 0;
    double fRate = 44100;
    double fStep = 0;
    int64_t fDelayLeft = 0;
    int64_t fFadeFrames = 0;
    int64_t fFaded = 0;
};
