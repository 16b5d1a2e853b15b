#include "platform/sfz/SfzEnvelope.h"

#include "platform/sfz/SfzRegion.h"

#include <algorithm>
#include <cmath>

namespace
{

// Exponential stages end where the curve has fallen by 60 dB; what is left is cut.
constexpr double kEndRatio = 0.001;
constexpr double kMinReleaseSeconds = 0.001;
constexpr double kFastReleaseSeconds = 0.005;

int64_t FramesOf(double seconds, double rate)
{
    return static_cast<int64_t>(std::llround(std::max(0.0, seconds) * rate));
}

float FactorFor(int64_t frames)
{
    return frames > 0 ? static_cast<float>(std::pow(kEndRatio, 1.0 / static_cast<double>(frames))) : 0.0f;
}

} // namespace

void SfzEnvelope::Start(const SfzEnvelopeTimes& times, double rate)
{
    fRate = rate;
    fDelay = FramesOf(times.delay, rate);
    fAttack = FramesOf(times.attack, rate);
    fHold = FramesOf(times.hold, rate);
    fDecay = FramesOf(times.decay, rate);
    fSustain = static_cast<float>(std::clamp(times.sustain, 0.0, 100.0) / 100.0);
    fReleaseSeconds = times.release;
    fLevel = 0.0f;
    Enter(Stage::Delay);
}

void SfzEnvelope::Enter(Stage stage)
{
    fStage = stage;
    switch (stage)
    {
    case Stage::Delay:
        fLeft = fDelay;
        if (fLeft <= 0) Enter(Stage::Attack);
        break;
    case Stage::Attack:
        fLeft = fAttack;
        if (fLeft <= 0)
        {
            fLevel = 1.0f;
            Enter(Stage::Hold);
        }
        else
            fStep = (1.0f - fLevel) / static_cast<float>(fAttack);
        break;
    case Stage::Hold:
        fLeft = fHold;
        if (fLeft <= 0) Enter(Stage::Decay);
        break;
    case Stage::Decay:
        fLeft = fDecay;
        fDistance = fLevel - fSustain;
        fFactor = FactorFor(fDecay);
        if (fLeft <= 0) Enter(Stage::Sustain);
        break;
    case Stage::Sustain:
        fLevel = fSustain;
        // A voice that has decayed to nothing has nothing more to play.
        if (fLevel <= 0.0f) fStage = Stage::Done;
        break;
    case Stage::Release:
    case Stage::Done:
        break;
    }
}

void SfzEnvelope::BeginRelease(double seconds)
{
    if (fStage == Stage::Done) return;
    // Released during its delay, a voice never sounds.
    if (fStage == Stage::Delay)
    {
        fStage = Stage::Done;
        return;
    }
    fStage = Stage::Release;
    fLeft = std::max<int64_t>(1, FramesOf(seconds, fRate));
    fFactor = FactorFor(fLeft);
}

void SfzEnvelope::Release()
{
    if (fStage == Stage::Release) return;
    BeginRelease(std::max(fReleaseSeconds, kMinReleaseSeconds));
}

void SfzEnvelope::FastRelease()
{
    ReleaseWithin(kFastReleaseSeconds);
}

void SfzEnvelope::ReleaseWithin(double seconds)
{
    seconds = std::max(seconds, kMinReleaseSeconds);
    if (fStage == Stage::Release && fLeft <= FramesOf(seconds, fRate)) return;
    BeginRelease(seconds);
}
