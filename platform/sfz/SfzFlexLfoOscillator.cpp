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
    fSettings = &settings;
    fRate = rate;
    fStep = std::clamp(settings.frequency, 0.0, 100.0) / rate;
    fDelayLeft = std::llround(std::clamp(delay, 0.0, 100.0) * rate);
    fFadeFrames = std::llround(std::clamp(fade, 0.0, 100.0) * rate);
    fFaded = 0;
    const auto steps = static_cast<int32_t>(settings.steps.size());
    fStepCount = settings.stepCount > 0 ? std::min(settings.stepCount, steps) : steps;
    fStepSources = std::min(settings.stepSources.size(), kSfzMaxFlexStepSources);
    fStepShifts.fill(0.0);
    // Steps given to an LFO of no wave of its own, where no other wave plays them, make it a stepped one.
    bool stepsPlayed = false;
    for (const SfzFlexLfoWave& given : settings.waves)
        stepsPlayed = stepsPlayed || (given.sounds && given.wave == SfzFlexWave::Stepped);
    const bool stepped = !settings.waves[0].waveGiven && !settings.steps.empty() && !stepsPlayed;
    fWaveCount = 0;
    for (size_t i = 0; i < settings.waves.size(); ++i)
    {
        const SfzFlexLfoWave& given = settings.waves[i];
        if (!given.sounds) continue;
        Wave& wave = fWaves[static_cast<size_t>(fWaveCount++)];
        wave.wave = given.wave;
        if (i == 0 && stepped) wave.wave = SfzFlexWave::Stepped;
        wave.ratio = given.ratio;
        wave.scale = given.scale;
        wave.offset = given.offset;
        wave.phase = phase - std::floor(phase);
        wave.secondHalf = wave.phase >= 0.5;
        wave.random = (seed * kSfzMaxFlexWaves + i) * 0x9E3779B97F4A7C15ull + 1;
        wave.held = NextRandom(wave.random);
    }
}

void SfzFlexLfoOscillator::SetFrequency(double frequency)
{
    fStep = std::clamp(frequency, 0.0, 100.0) / fRate;
}

void SfzFlexLfoOscillator::SetStepShift(size_t index, double shift)
{
    if (index < fStepSources) fStepShifts[index] = shift;
}

double SfzFlexLfoOscillator::NextRandom(uint64_t& state)
{
    // xorshift64*: the render thread draws without a lock.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-52 - 1.0;
}

double SfzFlexLfoOscillator::PlainWave(SfzFlexWave wave, double p)
{
    switch (wave)
    {
    case SfzFlexWave::Triangle:
        return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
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
    default:
        return std::sin(2.0 * std::numbers::pi * p);
    }
}

double SfzFlexLfoOscillator::ValueOf(const Wave& wave) const
{
    const double p = wave.phase;
    switch (wave.wave)
    {
    case SfzFlexWave::SampleAndHold:
        return wave.held;
    case SfzFlexWave::Stepped:
    {
        if (fStepCount == 0) return 0.0;
        const auto step = std::min(fStepCount - 1, static_cast<int32_t>(p * fStepCount));
        double value = fSettings->steps[static_cast<size_t>(step)];
        for (size_t i = 0; i < fStepSources; ++i)
            if (fSettings->stepSources[i].step == step) value += fStepShifts[i];
        return std::clamp(value, -1.0, 1.0);
    }
    default:
        return PlainWave(wave.wave, p);
    }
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
    double sum = 0.0;
    for (int32_t i = 0; i < fWaveCount; ++i)
    {
        Wave& wave = fWaves[static_cast<size_t>(i)];
        wave.phase += fStep * wave.ratio * static_cast<double>(moving);
        wave.phase -= std::floor(wave.phase);
        const bool secondHalf = wave.phase >= 0.5;
        if (secondHalf != wave.secondHalf)
        {
            wave.secondHalf = secondHalf;
            wave.held = NextRandom(wave.random);
        }
        sum += wave.scale * ValueOf(wave) + wave.offset;
    }
    fFaded = std::min(fFadeFrames, fFaded + moving);
    const double share =
        fFadeFrames > 0 ? static_cast<double>(fFaded) / static_cast<double>(fFadeFrames) : 1.0;
    return share * sum;
}
