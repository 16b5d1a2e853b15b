#include "platform/sfz/SfzVoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Gain changes from controllers glide over this many frames instead of stepping, which would click.
constexpr int32_t kGainRampFrames = 64;

float VelocityGain(double veltrack, int32_t velocity)
{
    const double curve = (velocity / 127.0) * (velocity / 127.0);
    const double track = veltrack / 100.0;
    return static_cast<float>(track >= 0 ? (1.0 - track) + track * curve
                                         : (1.0 + track) - track * (1.0 - curve));
}

// A 4-point, third-order Hermite curve through the frames around the position.
float Hermite(float before, float at, float after, float further, float fraction)
{
    const float c1 = 0.5f * (after - before);
    const float c2 = before - 2.5f * at + 2.0f * after - 0.5f * further;
    const float c3 = 0.5f * (further - before) + 1.5f * (at - after);
    return ((c3 * fraction + c2) * fraction + c1) * fraction + at;
}

} // namespace

void SfzVoice::Start(const SfzPlayableRegion& region, int32_t key, int32_t velocity, uint64_t serial,
                     double outputRate, const SfzChannelMix& mix, bool releaseTriggered)
{
    const SfzRegion& settings = region.region;
    fRegion = &region;
    fSample = region.sample;
    fKey = key;
    fSerial = serial;
    fReleased = false;
    fIgnoresNoteOff = releaseTriggered || region.loopMode == SfzLoopMode::OneShot;
    sustained = false;
    fPosition = static_cast<double>(settings.offset);
    const bool loops = !releaseTriggered && (region.loopMode == SfzLoopMode::LoopContinuous ||
                                             region.loopMode == SfzLoopMode::LoopSustain);
    // Starting past the loop never reaches its end; such a voice plays the rest once.
    fLooping = loops && settings.offset <= region.loopEnd;
    fLoopsUntilRelease = region.loopMode == SfzLoopMode::LoopSustain;
    fLoopStart = region.loopStart;
    fLoopEnd = region.loopEnd;
    fLoopLength = std::max<int64_t>(1, region.loopEnd - region.loopStart + 1);

    const double semitones = (key - settings.pitchKeycenter) * settings.pitchKeytrack / 100.0 +
                             settings.transpose + settings.tune / 100.0;
    const double rate = fSample != nullptr ? fSample->rate : outputRate;
    fBaseStep = std::exp2(semitones / 12.0) * rate / outputRate;
    fBaseGain = static_cast<float>(std::pow(10.0, settings.volume / 20.0) * settings.amplitude / 100.0) *
                VelocityGain(settings.ampVeltrack, velocity);
    UpdatePitch(mix.bend);
    UpdateMix(mix);
    fGainLeft = fTargetLeft;
    fGainRight = fTargetRight;

    fEnvelope.Start(settings, outputRate);
    fActive = fSample != nullptr && fPosition < static_cast<double>(fSample->frames);
}

void SfzVoice::UpdatePitch(double bend)
{
    const SfzRegion& settings = fRegion->region;
    const double cents = bend >= 0 ? bend * settings.bendUp : -bend * settings.bendDown;
    fStep = fBaseStep * std::exp2(cents / 1200.0);
}

void SfzVoice::UpdateMix(const SfzChannelMix& mix)
{
    // Constant power, scaled so that the centre passes both sides at full level.
    const double pan = std::clamp(fRegion->region.pan / 100.0 + mix.pan, -1.0, 1.0);
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    const float gain = fBaseGain * mix.gain;
    fTargetLeft = gain * static_cast<float>(std::numbers::sqrt2 * std::cos(angle));
    fTargetRight = gain * static_cast<float>(std::numbers::sqrt2 * std::sin(angle));
}

void SfzVoice::NoteOff()
{
    if (!fActive || fIgnoresNoteOff) return;
    fReleased = true;
    sustained = false;
    if (fLoopsUntilRelease) fLooping = false;
    fEnvelope.Release();
}

void SfzVoice::FastRelease()
{
    if (!fActive) return;
    fReleased = true;
    sustained = false;
    fEnvelope.FastRelease();
}

void SfzVoice::Stop()
{
    fActive = false;
    fReleased = true;
    sustained = false;
    fEnvelope.Stop();
}

void SfzVoice::Render(float* left, float* right, int32_t frames)
{
    if (!fActive) return;
    const float* sourceLeft = fSample->left.data();
    const float* sourceRight = fSample->right.empty() ? sourceLeft : fSample->right.data();
    const double end = static_cast<double>(fSample->frames);
    const double loopEnd = static_cast<double>(fLoopEnd + 1);
    const double loopStart = static_cast<double>(fLoopStart);
    const double loopLength = static_cast<double>(fLoopLength);

    int32_t ramp =
        (fGainLeft != fTargetLeft || fGainRight != fTargetRight) ? std::min(frames, kGainRampFrames) : 0;
    const float rampLeft = ramp > 0 ? (fTargetLeft - fGainLeft) / static_cast<float>(ramp) : 0.0f;
    const float rampRight = ramp > 0 ? (fTargetRight - fGainRight) / static_cast<float>(ramp) : 0.0f;

    for (int32_t i = 0; i < frames; ++i)
    {
        if (ramp > 0)
        {
            fGainLeft += rampLeft;
            fGainRight += rampRight;
            if (--ramp == 0)
            {
                fGainLeft = fTargetLeft;
                fGainRight = fTargetRight;
            }
        }
        const float level = fEnvelope.Next();
        if (fEnvelope.IsDone())
        {
            fActive = false;
            return;
        }
        if (!fEnvelope.IsSounding()) continue;

        const auto index = static_cast<int64_t>(fPosition);
        const auto fraction = static_cast<float>(fPosition - static_cast<double>(index));
        const float l = Hermite(At(sourceLeft, index - 1), At(sourceLeft, index), At(sourceLeft, index + 1),
                                At(sourceLeft, index + 2), fraction);
        const float r = sourceRight == sourceLeft
                            ? l
                            : Hermite(At(sourceRight, index - 1), At(sourceRight, index),
                                      At(sourceRight, index + 1), At(sourceRight, index + 2), fraction);
        left[i] += l * level * fGainLeft;
        right[i] += r * level * fGainRight;

        fPosition += fStep;
        if (fLooping)
        {
            // fmod rather than a subtraction loop: a step may span many loops when a region is tuned far up.
            if (fPosition >= loopEnd) fPosition = loopStart + std::fmod(fPosition - loopStart, loopLength);
        }
        else if (fPosition >= end)
        {
            fActive = false;
            return;
        }
    }
}
