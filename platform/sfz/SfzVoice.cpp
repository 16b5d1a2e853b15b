#include "platform/sfz/SfzVoice.h"

#include "platform/sfz/SfzSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

// Gain changes from controllers glide over this many frames instead of stepping, which would click.
constexpr int32_t kGainRampFrames = 64;
// Pitch, cutoff and LFO gain are worked out anew every this many frames, a step too short to be heard.
constexpr int32_t kControlFrames = 16;
// A cutoff that a controller moves gets there over about this time, so that a jump does not click.
constexpr double kCutoffGlideSeconds = 0.005;
// Bounds of what modulations together may do to a voice's level and pitch.
constexpr double kMaxModulationDb = 200.0;
constexpr double kMaxBoostDb = 48.0;
constexpr double kMaxModulationCents = 48000.0;

// A filter's cutoff for the key and velocity, with cents more besides.
double TrackedCutoff(const SfzFilterSettings& filter, int32_t key, int32_t velocity, double cents)
{
    return filter.cutoff * std::exp2(((key - filter.keycenter) * filter.keytrack +
                                      filter.veltrack * velocity / 127.0 + cents) /
                                     1200.0);
}

// The level of the velocity on the lines through the region's own curve points and its two ends.
float VelocityCurveGain(const std::vector<SfzRegion::VelocityPoint>& points, int32_t velocity)
{
    int32_t below = 0;
    double belowLevel = 0.0;
    int32_t above = 127;
    double aboveLevel = 1.0;
    for (const SfzRegion::VelocityPoint& point : points)
    {
        if (point.velocity <= velocity && point.velocity >= below)
        {
            below = point.velocity;
            belowLevel = point.level;
        }
        if (point.velocity >= velocity && point.velocity <= above)
        {
            above = point.velocity;
            aboveLevel = point.level;
        }
    }
    if (above == below) return static_cast<float>(belowLevel);
    return static_cast<float>(belowLevel + (aboveLevel - belowLevel) * (velocity - below) / (above - below));
}

float VelocityGain(double veltrack, int32_t velocity)
{
    const double curve = (velocity / 127.0) * (velocity / 127.0);
    const double track = veltrack / 100.0;
    return static_cast<float>(track >= 0 ? (1.0 - track) + track * curve
                                         : (1.0 + track) - track * (1.0 - curve));
}

// An equaliser band's settings: gain, frequency and bandwidth, in the order the targets name them.
constexpr size_t kEqBandSettings = 3;
constexpr double kMinEqBandwidth = 0.001;
constexpr double kMaxEqBandwidth = 4.0;
constexpr double kMinEqGain = -96.0;
constexpr double kMaxEqGain = 24.0;
constexpr double kMaxEqFrequency = 30000.0;

// band * kEqBandSettings + setting for a controller's target that moves an equaliser band, else -1.
int32_t EqIndexOf(SfzCcTarget target)
{
    const int32_t index = static_cast<int32_t>(target) - static_cast<int32_t>(SfzCcTarget::Eq1Gain);
    return index >= 0 && index < static_cast<int32_t>(kSfzEqBands * kEqBandSettings) ? index : -1;
}

SfzFlexTarget EqFlexTarget(size_t band, size_t setting)
{
    return static_cast<SfzFlexTarget>(static_cast<size_t>(SfzFlexTarget::Eq1Gain) + band * kEqBandSettings +
                                      setting);
}

// The share of the way to a smoothed value covered each control step, for a glide of that time constant.
double GlideFor(double milliseconds, double rate)
{
    if (milliseconds <= 0) return 1.0;
    return 1.0 - std::exp(-kControlFrames / (milliseconds * 0.001 * rate));
}

// Moves value a glide's share of the way to target; true when it moved.
bool GlideTowards(double& value, double target, double glide)
{
    if (value == target) return false;
    value += (target - value) * glide;
    // The last of an exponential glide is too small to hear: it ends there.
    if (std::abs(target - value) < 1e-6 * std::max(1.0, std::abs(target))) value = target;
    return true;
}

// A draw of 0 … 1 for a note (its serial), the same for every region it starts: a splitmix64 step, so that
// drawing needs no state that the voices would share.
double NoteDraw(uint64_t serial, uint64_t which)
{
    uint64_t z = serial * 2 + which + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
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
                     double outputRate, const SfzChannelMix& mix, bool releaseTriggered,
                     const SfzVoiceRandom& random)
{
    const SfzRegion& settings = region.region;
    fRegion = &region;
    fSample = region.sample;
    fKey = key;
    fSerial = serial;
    fReleased = false;
    fIgnoresNoteOff = releaseTriggered || region.loopMode == SfzLoopMode::OneShot;
    sustained = false;
    const int64_t offset =
        settings.offset + static_cast<int64_t>(random.offset * static_cast<double>(settings.offsetRandom));
    fPosition = static_cast<double>(offset);
    const bool loops = !releaseTriggered && (region.loopMode == SfzLoopMode::LoopContinuous ||
                                             region.loopMode == SfzLoopMode::LoopSustain);
    // Starting past the loop never reaches its end; such a voice plays the rest once.
    fLooping = loops && offset <= region.loopEnd;
    fLoopsUntilRelease = region.loopMode == SfzLoopMode::LoopSustain;
    fLoopStart = region.loopStart;
    fLoopEnd = region.loopEnd;
    fLoopLength = std::max<int64_t>(1, region.loopEnd - region.loopStart + 1);

    const double semitones = (key - settings.pitchKeycenter) * settings.pitchKeytrack / 100.0 +
                             settings.transpose +
                             (settings.tune + random.pitch * settings.pitchRandom) / 100.0;
    const double rate = fSample != nullptr ? fSample->rate : outputRate;
    fRate = outputRate;
    fBaseStep = std::exp2(semitones / 12.0) * rate / outputRate;
    const double keyDecibels =
        settings.ampKeytrack * (key - settings.ampKeycenter) + random.level * settings.ampRandom;
    // Key tracking over many keys reaches hundreds of dB: past these bounds it means nothing but an overflow.
    const double decibels = std::clamp(settings.volume + keyDecibels, -kMaxModulationDb, 2 * kMaxBoostDb);
    fBaseGain =
        static_cast<float>(std::pow(10.0, decibels / 20.0) * settings.amplitude / 100.0 *
                           settings.keyCrossfade.Gain(key, settings.keyCrossfadePower) *
                           settings.velocityCrossfade.Gain(velocity, settings.velocityCrossfadePower)) *
        (settings.ampVelcurve.empty() ? VelocityGain(settings.ampVeltrack, velocity)
                                      : VelocityCurveGain(settings.ampVelcurve, velocity));
    fTurnedOff = false;
    fModulationCents = 0;

    fFiltered = settings.filter.cutoffSet && settings.filter.type != SfzFilterType::None;
    fFiltered2 = settings.filter2.cutoffSet && settings.filter2.type != SfzFilterType::None;
    fCutoff = TrackedCutoff(settings.filter, key, velocity, random.cutoff * settings.filRandom);
    fCutoff2 = TrackedCutoff(settings.filter2, key, velocity, 0.0);
    // Smoothed controllers glide by the longest time any of their modulations of a setting asks.
    double smoothMs[static_cast<size_t>(SfzCcTarget::Cutoff2) + 1] = {};
    for (const SfzCcModulation& modulation : settings.ccModulations)
        if (modulation.target <= SfzCcTarget::Cutoff2)
        {
            double& longest = smoothMs[static_cast<size_t>(modulation.target)];
            longest = std::max(longest, modulation.smooth);
        }
    const auto smoothOf = [&](SfzCcTarget target) { return smoothMs[static_cast<size_t>(target)]; };
    const double defaultCutoffGlide = GlideFor(kCutoffGlideSeconds * 1000.0, outputRate);
    fCutoffSmoothing = smoothOf(SfzCcTarget::Cutoff) > 0 ? GlideFor(smoothOf(SfzCcTarget::Cutoff), outputRate)
                                                         : defaultCutoffGlide;
    fCutoff2Smoothing = smoothOf(SfzCcTarget::Cutoff2) > 0
                            ? GlideFor(smoothOf(SfzCcTarget::Cutoff2), outputRate)
                            : defaultCutoffGlide;
    fGainGlide =
        GlideFor(std::max(smoothOf(SfzCcTarget::Amplitude), smoothOf(SfzCcTarget::Volume)), outputRate);
    fPanGlide = GlideFor(smoothOf(SfzCcTarget::Pan), outputRate);
    fPitchGlide = GlideFor(smoothOf(SfzCcTarget::Pitch), outputRate);
    fBendGlide = GlideFor(settings.bendSmooth, outputRate);
    fFilter.Clear();
    fFilter2.Clear();
    fEqBands = 0;
    fEqMoves = false;
    fEqGlide = defaultCutoffGlide;
    for (size_t band = 0; band < kSfzEqBands; ++band)
    {
        const SfzEqBand& eq = settings.eq[band];
        fEqBase[band] = {eq.gain + eq.velocityGain * velocity / 127.0,
                         eq.frequency + eq.velocityFrequency * velocity / 127.0, eq.bandwidth};
        bool moved = false;
        for (const SfzCcModulation& modulation : settings.ccModulations)
        {
            const int32_t index = EqIndexOf(modulation.target);
            moved = moved || (modulation.depthSet && index >= 0 && size_t(index) / kEqBandSettings == band);
        }
        for (size_t setting = 0; setting < kEqBandSettings; ++setting)
        {
            for (const SfzFlexEnvelopeSettings& envelope : settings.flexEnvelopes)
                moved = moved || envelope.depths.Moves(EqFlexTarget(band, setting));
            for (const SfzFlexLfoSettings& lfo : settings.flexLfos)
                moved = moved || lfo.depths.Moves(EqFlexTarget(band, setting));
        }
        // A band of no gain that nothing moves leaves the sound as it is.
        if (fEqBase[band][0] == 0 && !moved) continue;
        fEqInUse[static_cast<size_t>(fEqBands++)] = static_cast<int32_t>(band);
        fEqMoves = fEqMoves || moved;
        fEq[band].Clear();
        fAppliedEq[band].fill(std::numeric_limits<double>::quiet_NaN());
    }
    fFilterDepth = settings.filegDepth + settings.filegVel2Depth * velocity / 127.0;
    fPitchDepth = settings.pitchegDepth + settings.pitchegVel2Depth * velocity / 127.0;
    fHasFilterEnvelope = fFiltered && fFilterDepth != 0;
    fHasPitchEnvelope = fPitchDepth != 0;
    fControllers = mix.controllers;
    fCurves = mix.curves;
    fVelocity = velocity;
    fAlternate = mix.alternate;
    fFilterEnvelope.Start(settings.fileg.At(velocity, fControllers, fCurves), outputRate);
    fPitchEnvelope.Start(settings.pitcheg.At(velocity, fControllers, fCurves), outputRate);
    fFilterLevel = 0.0f;
    fPitchLevel = 0.0f;
    bool rateMoved[3] = {false, false, false};
    for (const SfzCcModulation& modulation : settings.ccModulations)
        if (modulation.target == SfzCcTarget::AmplitudeLfoRate ||
            modulation.target == SfzCcTarget::PitchLfoRate || modulation.target == SfzCcTarget::FilterLfoRate)
            rateMoved[static_cast<int>(modulation.target) - static_cast<int>(SfzCcTarget::AmplitudeLfoRate)] =
                true;
    fAmpLfo.Start(settings.amplfo, outputRate, rateMoved[0]);
    fPitchLfo.Start(settings.pitchlfo, outputRate, rateMoved[1]);
    fFilterLfo.Start(settings.fillfo, outputRate, rateMoved[2]);
    fFlexEnvelopeCount =
        std::min<int32_t>(static_cast<int32_t>(settings.flexEnvelopes.size()), kSfzMaxFlexModulators);
    fFlexLfoCount = std::min<int32_t>(static_cast<int32_t>(settings.flexLfos.size()), kSfzMaxFlexModulators);
    fFlexGain = false;
    fFlexPanning = false;
    fFlexAmplitudeEnvelope = -1;
    for (int32_t i = 0; i < fFlexEnvelopeCount; ++i)
    {
        const SfzFlexEnvelopeSettings& envelope = settings.flexEnvelopes[static_cast<size_t>(i)];
        fFlexEnvelopes[static_cast<size_t>(i)].Start(envelope, outputRate, mix.controllers);
        if (envelope.ampeg && fFlexAmplitudeEnvelope < 0) fFlexAmplitudeEnvelope = i;
        fFlexGain = fFlexGain || envelope.ampeg || envelope.depths.Moves(SfzFlexTarget::Amplitude) ||
                    envelope.depths.Moves(SfzFlexTarget::Volume);
        fFlexPanning = fFlexPanning || envelope.depths.Moves(SfzFlexTarget::Pan);
    }
    for (int32_t i = 0; i < fFlexLfoCount; ++i)
    {
        const SfzFlexLfoSettings& lfo = settings.flexLfos[static_cast<size_t>(i)];
        fFlexLfos[static_cast<size_t>(i)].Start(lfo, outputRate, serial * kSfzMaxFlexModulators + uint64_t(i),
                                                mix.controllers);
        // A target smoothed for several sources glides by the longest time any of them asks; a smoothing
        // of a source that does not move the target moves nothing.
        FlexDepths longest{};
        for (const SfzFlexSourceSmoothing& smoothing : lfo.depths.smoothing)
        {
            const auto& sources = lfo.depths.sources;
            if (std::none_of(sources.begin(), sources.end(),
                             [&](const SfzFlexSourceDepth& depth) {
                                 return depth.target == smoothing.target && depth.source == smoothing.source;
                             }))
                continue;
            double& milliseconds = longest[static_cast<size_t>(smoothing.target)];
            milliseconds = std::max(milliseconds, smoothing.milliseconds);
        }
        FlexDepths& glides = fFlexLfoGlides[static_cast<size_t>(i)];
        bool smoothed = false;
        for (size_t target = 0; target < kSfzFlexTargets; ++target)
        {
            glides[target] = GlideFor(longest[target], outputRate);
            smoothed = smoothed || glides[target] < 1;
        }
        fFlexLfoSmoothed[static_cast<size_t>(i)] = smoothed;
        fFlexGain = fFlexGain || lfo.depths.Moves(SfzFlexTarget::Amplitude) ||
                    lfo.depths.Moves(SfzFlexTarget::Volume);
        fFlexPanning = fFlexPanning || lfo.depths.Moves(SfzFlexTarget::Pan);
    }
    fFlexLfoRateLinked.fill(false);
    const auto markRates = [&](const SfzFlexDepths& depths)
    {
        for (const SfzFlexLink& link : depths.links)
            if (link.kind == SfzFlexLinkKind::Frequency && link.lfoIndex >= 0 &&
                link.lfoIndex < fFlexLfoCount)
                fFlexLfoRateLinked[static_cast<size_t>(link.lfoIndex)] = true;
    };
    for (int32_t i = 0; i < fFlexEnvelopeCount; ++i)
        markRates(settings.flexEnvelopes[static_cast<size_t>(i)].depths);
    for (int32_t i = 0; i < fFlexLfoCount; ++i)
        markRates(settings.flexLfos[static_cast<size_t>(i)].depths);
    fFlexPan = 0;
    // Width means nothing to a mono sample.
    const bool stereo = fSample != nullptr && !fSample->right.empty();
    bool widthMoved = false;
    double widthSmoothMs = 0;
    for (const SfzCcModulation& modulation : settings.ccModulations)
        if (modulation.target == SfzCcTarget::Width)
        {
            widthMoved = widthMoved || modulation.depthSet;
            widthSmoothMs = std::max(widthSmoothMs, modulation.smooth);
        }
    fWidthGlide = GlideFor(widthSmoothMs, outputRate);
    for (const SfzFlexEnvelopeSettings& envelope : settings.flexEnvelopes)
        widthMoved = widthMoved || envelope.depths.Moves(SfzFlexTarget::Width);
    for (const SfzFlexLfoSettings& lfo : settings.flexLfos)
        widthMoved = widthMoved || lfo.depths.Moves(SfzFlexTarget::Width);
    fWidened = stereo && (settings.width != 100 || widthMoved);
    fWidth = static_cast<float>(settings.width / 100.0);
    fWidthStep = 0.0f;
    fFirstStep = true;
    fLfoGain = 1.0f;
    fLfoGainStep = 0.0f;
    fControlLeft = 0;

    ReadControllers(mix);
    // Smoothed settings start where the controllers are.
    for (int32_t i = 0; i < fFlexLfoCount; ++i)
    {
        const auto at = static_cast<size_t>(i);
        fFlexLfoSmoothDepths[at] = fFlexLfoDepths[at];
        fFlexLfos[at].SetFrequency(settings.flexLfos[at].frequency +
                                   fFlexLfoDepths[at][static_cast<size_t>(SfzFlexTarget::Rate)]);
    }
    fSmoothEq = fControllerEq;
    fSmoothWidth = fControllerWidth;
    for (int32_t i = 0; i < fEqBands; ++i)
        UpdateEqBand(fEqInUse[static_cast<size_t>(i)], EqSettings{});
    fSmoothCutoffCents = fControllerCutoffCents;
    fSmoothCutoff2Cents = fControllerCutoff2Cents;
    fSmoothGain = fControllerGain;
    fSmoothPan = fControllerPan;
    fSmoothCents = fControllerCents;
    UpdatePitch(mix.bend);
    fBendCents = fTargetBendCents;
    UpdateStep();
    UpdateMix(mix);
    fGainLeft = fTargetLeft;
    fGainRight = fTargetRight;
    fRampLeft = 0;

    SfzEnvelopeTimes amplitudeTimes = settings.ampeg.At(velocity, fControllers, fCurves);
    // A numbered envelope in its place leaves the amplitude envelope its delay and a full level to end
    // the voice from.
    if (fFlexAmplitudeEnvelope >= 0) amplitudeTimes = SfzEnvelopeTimes{amplitudeTimes.delay, 0, 0, 0, 100, 0};
    amplitudeTimes.delay += settings.delay + random.delay * settings.delayRandom;
    fEnvelope.Start(amplitudeTimes, outputRate);
    fShaped = fFiltered || fFiltered2 || fEqBands > 0 || fWidened || fHasFilterEnvelope ||
              fHasPitchEnvelope || fAmpLfo.IsActive() || fPitchLfo.IsActive() || fFilterLfo.IsActive() ||
              fFlexEnvelopeCount > 0 || fFlexLfoCount > 0 || fGainGlide < 1 || fPanGlide < 1 ||
              fPitchGlide < 1 || fBendGlide < 1;
    fActive = fSample != nullptr && fPosition < static_cast<double>(region.frames);
}

double SfzVoice::SourceValue(const SfzChannelMix& mix, int32_t source, int32_t curve) const
{
    int32_t raw = 0;
    switch (source)
    {
    case kSfzBendSource:
        return mix.bend;
    case kSfzChannelAftertouchSource:
        raw = mix.channelAftertouch;
        break;
    case kSfzPolyAftertouchSource:
        raw = mix.polyAftertouch != nullptr ? mix.polyAftertouch[static_cast<size_t>(fKey & 127)] : 0;
        break;
    case kSfzVelocitySource:
        raw = fVelocity;
        break;
    case kSfzKeySource:
        raw = fKey;
        break;
    case kSfzRandomSource:
        return NoteDraw(fSerial, 0);
    case kSfzBipolarRandomSource:
        return 2.0 * NoteDraw(fSerial, 1) - 1.0;
    case kSfzAlternateSource:
        return fAlternate ? 1.0 : 0.0;
    default:
        raw = source >= 0 && source < 128 && mix.controllers != nullptr
                  ? mix.controllers[static_cast<size_t>(source)]
                  : 0;
        break;
    }
    return mix.curves != nullptr ? mix.curves->Value(curve, raw) : raw / 127.0;
}

void SfzVoice::ReadControllers(const SfzChannelMix& mix)
{
    const SfzRegion& settings = fRegion->region;
    fControllerCents = 0;
    fControllerCutoffCents = 0;
    fControllerCutoff2Cents = 0;
    fControllerPan = 0;
    fControllerEq = {};
    fControllerWidth = 0;
    double gain = 1.0;
    double decibels = 0.0;
    double ampLfoDepth = settings.amplfo.depth;
    double pitchLfoDepth = settings.pitchlfo.depth;
    double filterLfoDepth = settings.fillfo.depth;
    double ampLfoRate = settings.amplfo.frequency;
    double pitchLfoRate = settings.pitchlfo.frequency;
    double filterLfoRate = settings.fillfo.frequency;
    if (mix.controllers != nullptr && mix.curves != nullptr)
        for (const SfzCcModulation& modulation : settings.ccModulations)
        {
            const double effect =
                SfzStepped(modulation.depth * SourceValue(mix, modulation.controller, modulation.curve),
                           modulation.step);
            switch (modulation.target)
            {
            case SfzCcTarget::Amplitude:
                if (modulation.depthSet) gain *= std::max(0.0, effect / 100.0);
                break;
            case SfzCcTarget::Volume:
                decibels += effect;
                break;
            case SfzCcTarget::Pan:
                fControllerPan += effect;
                break;
            case SfzCcTarget::Width:
                fControllerWidth += effect;
                break;
            case SfzCcTarget::Cutoff:
                fControllerCutoffCents += effect;
                break;
            case SfzCcTarget::Cutoff2:
                fControllerCutoff2Cents += effect;
                break;
            case SfzCcTarget::Pitch:
                fControllerCents += effect;
                break;
            case SfzCcTarget::AmplitudeLfoDepth:
                ampLfoDepth += effect;
                break;
            case SfzCcTarget::PitchLfoDepth:
                pitchLfoDepth += effect;
                break;
            case SfzCcTarget::FilterLfoDepth:
                filterLfoDepth += effect;
                break;
            case SfzCcTarget::AmplitudeLfoRate:
                ampLfoRate += effect;
                break;
            case SfzCcTarget::PitchLfoRate:
                pitchLfoRate += effect;
                break;
            case SfzCcTarget::FilterLfoRate:
                filterLfoRate += effect;
                break;
            default:
                if (const int32_t index = EqIndexOf(modulation.target); index >= 0)
                    fControllerEq[static_cast<size_t>(index) / kEqBandSettings]
                                 [static_cast<size_t>(index) % kEqBandSettings] += effect;
                break;
            }
        }
    fAmpLfo.SetDepth(std::clamp(ampLfoDepth, -kMaxBoostDb, kMaxBoostDb));
    fPitchLfo.SetDepth(pitchLfoDepth);
    fFilterLfo.SetDepth(filterLfoDepth);
    fAmpLfo.SetFrequency(ampLfoRate);
    fPitchLfo.SetFrequency(pitchLfoRate);
    fFilterLfo.SetFrequency(filterLfoRate);
    const auto flexDepths = [&](const SfzFlexDepths& depths)
    {
        FlexDepths result = depths.depth;
        for (const SfzFlexSourceDepth& source : depths.sources)
            result[static_cast<size_t>(source.target)] +=
                SfzStepped(source.amount * SourceValue(mix, source.source, 0), source.step);
        return result;
    };
    const auto movedLinks = [&](const SfzFlexDepths& depths)
    {
        for (const SfzFlexLink& link : depths.links)
        {
            if (link.movedIndex < 0) continue;
            double amount = link.amount;
            for (const SfzFlexLinkSource& source : link.sources)
                amount += source.amount * SourceValue(mix, source.source, 0);
            fFlexMovedLinkAmounts[static_cast<size_t>(link.movedIndex)] = amount;
        }
    };
    for (int32_t i = 0; i < fFlexEnvelopeCount; ++i)
    {
        const SfzFlexDepths& depths = settings.flexEnvelopes[static_cast<size_t>(i)].depths;
        fFlexEnvelopeDepths[static_cast<size_t>(i)] = flexDepths(depths);
        movedLinks(depths);
    }
    for (int32_t i = 0; i < fFlexLfoCount; ++i)
    {
        const SfzFlexLfoSettings& lfo = settings.flexLfos[static_cast<size_t>(i)];
        FlexDepths& depths = fFlexLfoDepths[static_cast<size_t>(i)];
        depths = flexDepths(lfo.depths);
        movedLinks(lfo.depths);
        for (size_t source = 0; source < lfo.stepSources.size(); ++source)
            fFlexLfos[static_cast<size_t>(i)].SetStepShift(
                source, lfo.stepSources[source].amount * SourceValue(mix, lfo.stepSources[source].source, 0));
        // Smoothed targets glide there step by step instead.
        FlexDepths& smooth = fFlexLfoSmoothDepths[static_cast<size_t>(i)];
        const FlexDepths& glides = fFlexLfoGlides[static_cast<size_t>(i)];
        for (size_t target = 0; target < kSfzFlexTargets; ++target)
            if (glides[target] >= 1) smooth[target] = depths[target];
        fFlexLfos[static_cast<size_t>(i)].SetFrequency(lfo.frequency +
                                                       smooth[static_cast<size_t>(SfzFlexTarget::Rate)]);
    }
    if (mix.controllers != nullptr)
        for (const SfzCcCrossfade& crossfade : settings.ccCrossfades)
            gain *= crossfade.fade.Gain(mix.controllers[static_cast<size_t>(crossfade.controller)],
                                        settings.ccCrossfadePower);
    // Many modulations of one region add up; past these bounds the sum means nothing but an overflow.
    fControllerGain = gain * std::pow(10.0, std::clamp(decibels, -kMaxModulationDb, kMaxBoostDb) / 20.0);
}

void SfzVoice::UpdateControllers(const SfzChannelMix& mix)
{
    ReadControllers(mix);
    // Smoothed settings glide from step to step instead.
    if (fGainGlide >= 1) fSmoothGain = fControllerGain;
    if (fPanGlide >= 1) fSmoothPan = fControllerPan;
    if (fWidthGlide >= 1) fSmoothWidth = fControllerWidth;
    if (fPitchGlide >= 1) fSmoothCents = fControllerCents;
    UpdateStep();
    UpdateMix(mix);
}

void SfzVoice::UpdatePitch(double bend)
{
    const SfzRegion& settings = fRegion->region;
    fTargetBendCents = bend >= 0 ? SfzStepped(bend * settings.bendUp, settings.bendStepUp)
                                 : SfzStepped(-bend * settings.bendDown, settings.bendStepDown);
    // A smoothed bend glides there step by step.
    if (fBendGlide >= 1) fBendCents = fTargetBendCents;
    UpdateStep();
}

void SfzVoice::UpdateStep()
{
    const double cents =
        std::clamp(fBendCents + fSmoothCents + fModulationCents, -kMaxModulationCents, kMaxModulationCents);
    fStep = fBaseStep * std::exp2(cents / 1200.0);
}

void SfzVoice::UpdateMix(const SfzChannelMix& mix)
{
    fChannelGain = mix.gain;
    fChannelPan = mix.pan;
    AimGains(kGainRampFrames);
}

void SfzVoice::AimGains(int32_t frames)
{
    // Constant power, scaled so that the centre passes both sides at full level.
    const double pan =
        std::clamp((fRegion->region.pan + fSmoothPan + fFlexPan) / 100.0 + fChannelPan, -1.0, 1.0);
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    const float gain = fBaseGain * fChannelGain * static_cast<float>(fSmoothGain);
    fTargetLeft = gain * static_cast<float>(std::numbers::sqrt2 * std::cos(angle));
    fTargetRight = gain * static_cast<float>(std::numbers::sqrt2 * std::sin(angle));
    fRampLeft = frames;
    fRampLeftStep = (fTargetLeft - fGainLeft) / static_cast<float>(frames);
    fRampRightStep = (fTargetRight - fGainRight) / static_cast<float>(frames);
}

void SfzVoice::ControlStep()
{
    const SfzRegion& settings = fRegion->region;
    bool pitchMoved = fPitchGlide < 1 && GlideTowards(fSmoothCents, fControllerCents, fPitchGlide);
    pitchMoved = (fBendGlide < 1 && GlideTowards(fBendCents, fTargetBendCents, fBendGlide)) || pitchMoved;
    bool mixMoved = fGainGlide < 1 && GlideTowards(fSmoothGain, fControllerGain, fGainGlide);
    mixMoved = (fPanGlide < 1 && GlideTowards(fSmoothPan, fControllerPan, fPanGlide)) || mixMoved;

    // The numbered modulators, each target's sum; amplitude multiplies.
    std::array<double, kSfzFlexTargets> flex{};
    double amplitude = 1.0;
    // The sums of amplitude and rate go unused: amplitude multiplies, and a rate moves only its own LFO.
    const auto add = [&](const FlexDepths& depths, double value)
    {
        for (size_t target = 0; target < kSfzFlexTargets; ++target)
            flex[target] += depths[target] * value;
    };
    constexpr auto kAmplitude = static_cast<size_t>(SfzFlexTarget::Amplitude);
    // What the modulators worked out so far add to the rate (Hz) of each LFO after them and the share of
    // its depths it plays: the product of its depth links (1 without any) plus its depthadd links.
    std::array<double, kSfzMaxFlexModulators> linkedRate{};
    std::array<double, kSfzMaxFlexModulators> linkedShare{};
    std::array<double, kSfzMaxFlexModulators> linkedShareAdded{};
    std::array<bool, kSfzMaxFlexModulators> shareLinked{};
    linkedShare.fill(1.0);
    const auto feed = [&](const SfzFlexDepths& depths, double value)
    {
        for (const SfzFlexLink& link : depths.links)
        {
            if (link.lfoIndex < 0 || link.lfoIndex >= fFlexLfoCount) continue;
            const auto to = static_cast<size_t>(link.lfoIndex);
            const double amount = link.movedIndex >= 0
                                      ? fFlexMovedLinkAmounts[static_cast<size_t>(link.movedIndex)]
                                      : link.amount;
            switch (link.kind)
            {
            case SfzFlexLinkKind::Frequency:
                linkedRate[to] += amount * value;
                break;
            case SfzFlexLinkKind::Depth:
                linkedShare[to] = (shareLinked[to] ? linkedShare[to] : 1.0) * amount / 100.0 * value;
                shareLinked[to] = true;
                break;
            case SfzFlexLinkKind::DepthAdd:
                linkedShareAdded[to] += amount / 100.0 * value;
                break;
            }
        }
    };
    // They start with the sound, after the voice's delay.
    const int32_t elapsed = fEnvelope.IsSounding() ? kControlFrames : 0;
    for (int32_t i = 0; i < fFlexEnvelopeCount; ++i)
    {
        const auto at = static_cast<size_t>(i);
        const double level = fFlexEnvelopes[at].Advance(elapsed);
        add(fFlexEnvelopeDepths[at], level);
        feed(settings.flexEnvelopes[at].depths, level);
        if (settings.flexEnvelopes[at].depths.Moves(SfzFlexTarget::Amplitude))
            amplitude *= std::max(0.0, fFlexEnvelopeDepths[at][kAmplitude] / 100.0 * level);
        else if (i == fFlexAmplitudeEnvelope)
            amplitude *= std::max(0.0, level);
    }
    // Past its last point the envelope that shapes the level has nothing more to play.
    if (fFlexAmplitudeEnvelope >= 0 &&
        fFlexEnvelopes[static_cast<size_t>(fFlexAmplitudeEnvelope)].IsFinished())
        fEnvelope.FastRelease();
    for (int32_t i = 0; i < fFlexLfoCount; ++i)
    {
        const auto at = static_cast<size_t>(i);
        FlexDepths& depths = fFlexLfoSmoothDepths[at];
        if (fFlexLfoSmoothed[at])
        {
            bool rateMoved = false;
            for (size_t target = 0; target < kSfzFlexTargets; ++target)
            {
                const double glide = fFlexLfoGlides[at][target];
                const bool moved =
                    glide < 1 && GlideTowards(depths[target], fFlexLfoDepths[at][target], glide);
                rateMoved = rateMoved || (moved && target == static_cast<size_t>(SfzFlexTarget::Rate));
            }
            if (rateMoved)
                fFlexLfos[at].SetFrequency(settings.flexLfos[at].frequency +
                                           depths[static_cast<size_t>(SfzFlexTarget::Rate)]);
        }
        if (fFlexLfoRateLinked[at])
            fFlexLfos[at].SetFrequency(settings.flexLfos[at].frequency +
                                       depths[static_cast<size_t>(SfzFlexTarget::Rate)] + linkedRate[at]);
        const double value = fFlexLfos[at].Advance(elapsed) * (linkedShare[at] + linkedShareAdded[at]);
        add(depths, value);
        amplitude *= std::max(0.0, 1.0 + depths[kAmplitude] / 100.0 * value);
        feed(settings.flexLfos[at].depths, value);
    }
    if (fEqMoves)
        for (int32_t i = 0; i < fEqBands; ++i)
        {
            const auto band = static_cast<size_t>(fEqInUse[static_cast<size_t>(i)]);
            EqSettings modulation{};
            for (size_t setting = 0; setting < kEqBandSettings; ++setting)
            {
                GlideTowards(fSmoothEq[band][setting], fControllerEq[band][setting], fEqGlide);
                modulation[setting] = flex[static_cast<size_t>(EqFlexTarget(band, setting))];
            }
            UpdateEqBand(static_cast<int32_t>(band), modulation);
        }

    double cents = flex[static_cast<size_t>(SfzFlexTarget::Pitch)];
    if (fHasPitchEnvelope) cents += fPitchLevel * fPitchDepth;
    if (fPitchLfo.IsActive()) cents += fPitchLfo.Advance(kControlFrames);
    if (cents != fModulationCents || pitchMoved)
    {
        fModulationCents = cents;
        UpdateStep();
    }
    if (fFiltered)
    {
        fSmoothCutoffCents += (fControllerCutoffCents - fSmoothCutoffCents) * fCutoffSmoothing;
        double cutoffCents = fSmoothCutoffCents + flex[static_cast<size_t>(SfzFlexTarget::Cutoff)];
        if (fHasFilterEnvelope) cutoffCents += fFilterLevel * fFilterDepth;
        if (fFilterLfo.IsActive()) cutoffCents += fFilterLfo.Advance(kControlFrames);
        // A filter's resonance stays within what the file may give it.
        const double resonance = std::clamp(
            settings.filter.resonance + flex[static_cast<size_t>(SfzFlexTarget::Resonance)], 0.0, 40.0);
        fFilter.Set(settings.filter.type, fCutoff * std::exp2(cutoffCents / 1200.0), resonance, fRate,
                    settings.filter.gain);
    }
    if (fFiltered2)
    {
        fSmoothCutoff2Cents += (fControllerCutoff2Cents - fSmoothCutoff2Cents) * fCutoff2Smoothing;
        const double cutoffCents = fSmoothCutoff2Cents + flex[static_cast<size_t>(SfzFlexTarget::Cutoff2)];
        const double resonance = std::clamp(
            settings.filter2.resonance + flex[static_cast<size_t>(SfzFlexTarget::Resonance2)], 0.0, 40.0);
        fFilter2.Set(settings.filter2.type, fCutoff2 * std::exp2(cutoffCents / 1200.0), resonance, fRate,
                     settings.filter2.gain);
    }
    if (fFlexPanning)
    {
        fFlexPan = flex[static_cast<size_t>(SfzFlexTarget::Pan)];
        mixMoved = true;
    }
    if (mixMoved) AimGains(kControlFrames);
    if (fWidened)
    {
        if (fWidthGlide < 1) GlideTowards(fSmoothWidth, fControllerWidth, fWidthGlide);
        // Within what the file may give it: past 100 % the difference would only grow louder than recorded.
        const double width =
            std::clamp(settings.width + fSmoothWidth + flex[static_cast<size_t>(SfzFlexTarget::Width)],
                       -100.0, 100.0) /
            100.0;
        // A jump of the width reaches its new value over the step, as the pan does, so it does not click.
        if (fFirstStep) fWidth = static_cast<float>(width);
        fWidthStep = static_cast<float>((width - fWidth) / kControlFrames);
    }
    if (fAmpLfo.IsActive() || fFlexGain)
    {
        double decibels = flex[static_cast<size_t>(SfzFlexTarget::Volume)];
        if (fAmpLfo.IsActive()) decibels += fAmpLfo.Advance(kControlFrames);
        decibels = std::clamp(decibels, -kMaxModulationDb, kMaxBoostDb);
        const auto target = static_cast<float>(amplitude * std::pow(10.0, decibels / 20.0));
        if (fFirstStep)
        {
            // An envelope that starts from silence must not let the first frames through at full level.
            fLfoGain = target;
            fLfoGainStep = 0.0f;
        }
        else
            fLfoGainStep = (target - fLfoGain) / static_cast<float>(kControlFrames);
    }
    fFirstStep = false;
}

void SfzVoice::UpdateEqBand(int32_t band, const EqSettings& modulation)
{
    const auto at = static_cast<size_t>(band);
    EqSettings now{};
    for (size_t setting = 0; setting < kEqBandSettings; ++setting)
        now[setting] = fEqBase[at][setting] + fSmoothEq[at][setting] + modulation[setting];
    // Within what the file may give a band.
    now[0] = std::clamp(now[0], kMinEqGain, kMaxEqGain);
    now[1] = std::clamp(now[1], 0.0, kMaxEqFrequency);
    now[2] = std::clamp(now[2], kMinEqBandwidth, kMaxEqBandwidth);
    // Working out the coefficients costs more than comparing: a band that holds still keeps them.
    if (now == fAppliedEq[at]) return;
    fAppliedEq[at] = now;
    fEq[at].SetBand(now[1], now[2], now[0], fRate);
}

void SfzVoice::NoteOff()
{
    if (!fActive || fIgnoresNoteOff) return;
    fReleased = true;
    sustained = false;
    if (fLoopsUntilRelease) fLooping = false;
    ReleaseEnvelopes();
}

void SfzVoice::ReleaseEnvelopes()
{
    // A controller may have moved the release time since the note began.
    const SfzRegion& settings = fRegion->region;
    if (!settings.ampeg.controllers.empty())
        fEnvelope.SetReleaseTime(settings.ampeg.At(fVelocity, fControllers, fCurves).release);
    if (!settings.fileg.controllers.empty())
        fFilterEnvelope.SetReleaseTime(settings.fileg.At(fVelocity, fControllers, fCurves).release);
    if (!settings.pitcheg.controllers.empty())
        fPitchEnvelope.SetReleaseTime(settings.pitcheg.At(fVelocity, fControllers, fCurves).release);
    // A numbered envelope in place of the amplitude envelope ends the voice when it is through.
    if (fFlexAmplitudeEnvelope < 0) fEnvelope.Release();
    fFilterEnvelope.Release();
    fPitchEnvelope.Release();
    for (int32_t i = 0; i < fFlexEnvelopeCount; ++i)
        fFlexEnvelopes[static_cast<size_t>(i)].Release();
}

void SfzVoice::TurnOff()
{
    if (!fActive) return;
    fReleased = true;
    fTurnedOff = true;
    sustained = false;
    const SfzRegion& settings = fRegion->region;
    switch (settings.offMode)
    {
    case SfzOffMode::Fast:
        fEnvelope.FastRelease();
        break;
    case SfzOffMode::Normal:
        if (fLoopsUntilRelease) fLooping = false;
        ReleaseEnvelopes();
        break;
    case SfzOffMode::Time:
        fEnvelope.ReleaseWithin(settings.offTime);
        break;
    }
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
    // Most regions use none of the filters and modulators: their voices keep the plain loop's speed.
    if (fShaped)
        RenderFrames<true>(left, right, frames);
    else
        RenderFrames<false>(left, right, frames);
}

template <bool kShaped> void SfzVoice::RenderFrames(float* left, float* right, int32_t frames)
{
    const float* sourceLeft = fSample->left.data();
    const float* sourceRight = fSample->right.empty() ? sourceLeft : fSample->right.data();
    const double end = static_cast<double>(fRegion->frames);
    const double loopEnd = static_cast<double>(fLoopEnd + 1);
    const double loopStart = static_cast<double>(fLoopStart);
    const double loopLength = static_cast<double>(fLoopLength);

    for (int32_t i = 0; i < frames; ++i)
    {
        if (fRampLeft > 0)
        {
            fGainLeft += fRampLeftStep;
            fGainRight += fRampRightStep;
            if (--fRampLeft == 0)
            {
                fGainLeft = fTargetLeft;
                fGainRight = fTargetRight;
            }
        }
        if constexpr (kShaped)
        {
            if (fControlLeft == 0)
            {
                ControlStep();
                fControlLeft = kControlFrames;
            }
            --fControlLeft;
            if (fHasFilterEnvelope) fFilterLevel = fFilterEnvelope.Next();
            if (fHasPitchEnvelope) fPitchLevel = fPitchEnvelope.Next();
            fLfoGain += fLfoGainStep;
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
        float l = Hermite(At(sourceLeft, index - 1), At(sourceLeft, index), At(sourceLeft, index + 1),
                          At(sourceLeft, index + 2), fraction);
        float r = sourceRight == sourceLeft
                      ? l
                      : Hermite(At(sourceRight, index - 1), At(sourceRight, index),
                                At(sourceRight, index + 1), At(sourceRight, index + 2), fraction);
        float shaped = level;
        if constexpr (kShaped)
        {
            if (fWidened)
            {
                const float mid = 0.5f * (l + r);
                const float side = 0.5f * (l - r) * fWidth;
                l = mid + side;
                r = mid - side;
                fWidth += fWidthStep;
            }
            if (fFiltered)
            {
                l = fFilter.Left(l);
                r = sourceRight == sourceLeft ? l : fFilter.Right(r);
            }
            if (fFiltered2)
            {
                l = fFilter2.Left(l);
                r = sourceRight == sourceLeft ? l : fFilter2.Right(r);
            }
            for (int32_t band = 0; band < fEqBands; ++band)
            {
                SfzFilter& eq = fEq[static_cast<size_t>(fEqInUse[static_cast<size_t>(band)])];
                l = eq.Left(l);
                r = sourceRight == sourceLeft ? l : eq.Right(r);
            }
            shaped *= fLfoGain;
        }
        left[i] += l * shaped * fGainLeft;
        right[i] += r * shaped * fGainRight;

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
