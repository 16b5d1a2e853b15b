#include "platform/sfz/SfzFlexLfoOscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void SfzFlexLfoOscillator::Start(const SfzFlexLfoSettings& settings, double rate, uint64_t seed,
                                 const uint8_t* controllers)
{
    double delay = settings.delay;
    double fade = settings.fade;
    double phase = settings.phase;
    if (controllers != nullptr)
        for (const SfzFlexLfoStartSource& source : settings.startSources)
        {
            double& moved = source.setting == &SfzFlexLfoSettings::delay  ? delay
                            : source.setting == &SfzFlexLfoSettings::fade ? fade
                                                                          : phase;
            moved += source.amount * controllers[static_cast<size_t>(source.controller)] / 127.0;
        }
    fWave = settings.wave;
    fRate = rate;
    fStep = std::clamp(settings.frequency, 0.0, 100.0) / rate;
    fPhase = phase - std::floor(phase);
    fDelayLeft = std::llround(std::clamp(delay, 0.0, 100.0) * rate);
    fFadeFrames = std::llround(std::clamp(fade, 0.0, 100.0) * rate);
    fFaded = 0;
    fSecondHalf = fPhase >= 0.5;
    fRandom = seed * 0x9E3779B97F4A7C15ull + 1;
    fHeld = NextRandom();
}

void SfzFlexLfoOscillator::SetFrequency(double frequency)
{
    fStep = std::clamp(frequency, 0.0, 100.0) / fRate;
}

double SfzFlexLfoOscillator::NextRandom()
{
    // xorshift64*: the render thread draws without a lock.
    fRandom ^= fRandom >> 12;
    fRandom ^= fRandom << 25;
    fRandom ^= fRandom >> 27;
    return static_cast<double>((fRandom * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-52 - 1.0;
}

double SfzFlexLfoOscillator::Wave() const
{
    const double p = fPhase;
    switch (fWave)
    {
    case SfzFlexWave::Triangle:
        return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
    case SfzFlexWave::Sine:
        return std::sin(2.0 * std::numbers::pi * p);
    case SfzFlexWave::Pulse75:
        return p < 0.75 ? 1.0 : -1.0;
    case SfzFlexWave::Square:
        return p < 0.5 ? 1.0 : -1.0;
    case SfzFlexWave::Pulse25:
        return p < 0.25 ? 1.0 : -1.0;
    case SfzFlexWave::Pulse12:
        return p < 0.125 ? 1.0 : -1.0;
    case SfzFlexWave::SawUp:
        return 2 * p - 1;
    case SfzFlexWave::SawDown:
        return 1 - 2 * p;
    case SfzFlexWave::SampleAndHold:
        return fHeld;
    }
    return 0.0;
}

double SfzFlexLfoOscillator::Advance(int32_t frames)
{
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
    const bool secondHalf = fPhase >= 0.5;
    if (secondHalf != fSecondHalf)
    {
        fSecondHalf = secondHalf;
        fHeld = NextRandom();
    }
    fFaded = std::min(fFadeFrames, fFaded + moving);
    const double share =
        fFadeFrames > 0 ? static_cast<double>(fFaded) / static_cast<double>(fFadeFrames) : 1.0;
    return share * Wave();
}
