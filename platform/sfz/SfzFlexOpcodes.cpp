#include "platform/sfz/SfzFlexOpcodes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace
{

constexpr double kFlexMaxSeconds = 100.0;
constexpr double kFlexMaxCents = 12000.0;
constexpr double kFlexMaxSmoothMs = 10000.0;

struct FlexTargetSpec
{
    std::string_view name;
    SfzFlexTarget target;
    double min;
    double max;
};

constexpr std::array kFlexTargetSpecs = {
    FlexTargetSpec{"amplitude", SfzFlexTarget::Amplitude, -100, 100},
    FlexTargetSpec{"volume", SfzFlexTarget::Volume, -144, 48},
    FlexTargetSpec{"pan", SfzFlexTarget::Pan, -200, 200},
    FlexTargetSpec{"width", SfzFlexTarget::Width, -200, 200},
    FlexTargetSpec{"pitch", SfzFlexTarget::Pitch, -kFlexMaxCents, kFlexMaxCents},
    FlexTargetSpec{"cutoff", SfzFlexTarget::Cutoff, -kFlexMaxCents, kFlexMaxCents},
    FlexTargetSpec{"cutoff2", SfzFlexTarget::Cutoff2, -kFlexMaxCents, kFlexMaxCents},
    FlexTargetSpec{"resonance", SfzFlexTarget::Resonance, -40, 40},
    FlexTargetSpec{"resonance2", SfzFlexTarget::Resonance2, -40, 40},
    FlexTargetSpec{"eq1gain", SfzFlexTarget::Eq1Gain, -96, 96},
    FlexTargetSpec{"eq1freq", SfzFlexTarget::Eq1Frequency, -30000, 30000},
    FlexTargetSpec{"eq1bw", SfzFlexTarget::Eq1Bandwidth, -4, 4},
    FlexTargetSpec{"eq2gain", SfzFlexTarget::Eq2Gain, -96, 96},
    FlexTargetSpec{"eq2freq", SfzFlexTarget::Eq2Frequency, -30000, 30000},
    FlexTargetSpec{"eq2bw", SfzFlexTarget::Eq2Bandwidth, -4, 4},
    FlexTargetSpec{"eq3gain", SfzFlexTarget::Eq3Gain, -96, 96},
    FlexTargetSpec{"eq3freq", SfzFlexTarget::Eq3Frequency, -30000, 30000},
    FlexTargetSpec{"eq3bw", SfzFlexTarget::Eq3Bandwidth, -4, 4},
};

// The digits at the start of text, as a number of at most three digits; how many were read in *length.
std::optional<int32_t> LeadingFlexNumber(std::string_view text, size_t* length)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (digits == 0 || digits > 3) return std::nullopt;
    int32_t value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = value * 10 + (text[i] - '0');
    *length = digits;
    return value;
}

// A whole number of text and nothing after it.
std::optional<int32_t> WholeFlexNumber(std::string_view text)
{
    size_t length = 0;
    const std::optional<int32_t> number = LeadingFlexNumber(text, &length);
    if (!number || length != text.size()) return std::nullopt;
    return number;
}

// A target's depth (eg1_pitch=1200) or a source's share of it (eg1_pitch_oncc1=600, lfo1_freq_oncc1=2).
std::optional<SfzOpcodeResult> ApplyFlexDepthOpcode(SfzFlexDepths& depths, std::string_view name,
                                                    std::string_view rest, std::string_view value,
                                                    std::string* error, bool lfo)
{
    // eg1_freq_lfo2=3, lfo1_depth_lfo2=50: the modulator moves another LFO; lfo1_freq_lfo2_oncc1=2: a
    // source's share of that.
    constexpr std::array kLinks = {
        std::pair{std::string_view("freq_lfo"), SfzFlexLinkKind::Frequency},
        std::pair{std::string_view("depthadd_lfo"), SfzFlexLinkKind::DepthAdd},
        std::pair{std::string_view("depth_lfo"), SfzFlexLinkKind::Depth},
    };
    for (const auto& [stem, linkKind] : kLinks)
    {
        if (!rest.starts_with(stem)) continue;
        const SfzFlexLinkKind kind = linkKind; // a lambda below takes it, which a binding cannot be
        size_t digits = 0;
        const std::optional<int32_t> moved = LeadingFlexNumber(rest.substr(stem.size()), &digits);
        if (!moved || *moved < 1 || *moved > kSfzMaxFlexModulators) return SfzOpcodeResult::Unknown;
        const std::string_view after = rest.substr(stem.size() + digits);
        std::optional<int32_t> source;
        if (!after.empty())
        {
            if (!after.starts_with("_oncc")) return SfzOpcodeResult::Unknown;
            source = WholeFlexNumber(after.substr(5));
            if (!source || !IsSfzSource(*source)) return SfzOpcodeResult::Unknown;
        }
        double number = 0;
        const double bound = kind == SfzFlexLinkKind::Frequency ? 100.0 : 1000.0;
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, -bound, bound, &number, error);
        if (read != SfzOpcodeResult::Applied) return read;
        auto link =
            std::find_if(depths.links.begin(), depths.links.end(),
                         [&](const SfzFlexLink& known) { return known.kind == kind && known.lfo == *moved; });
        if (link == depths.links.end())
        {
            depths.links.push_back({kind, *moved, -1, 0.0, {}, -1});
            link = depths.links.end() - 1;
        }
        if (!source)
        {
            link->amount = number;
            return read;
        }
        auto share = std::find_if(link->sources.begin(), link->sources.end(),
                                  [&](const SfzFlexLinkSource& known) { return known.source == *source; });
        if (share != link->sources.end())
            share->amount = number;
        else
            link->sources.push_back({*source, number});
        return read;
    }
    std::array<FlexTargetSpec, kFlexTargetSpecs.size() + 1> targets{};
    std::copy(kFlexTargetSpecs.begin(), kFlexTargetSpecs.end(), targets.begin());
    targets.back() = FlexTargetSpec{"freq", SfzFlexTarget::Rate, -100, 100};
    for (const FlexTargetSpec& target : targets)
    {
        if (target.name.empty() || (target.target == SfzFlexTarget::Rate && !lfo)) continue;
        if (!rest.starts_with(target.name)) continue;
        const std::string_view after = rest.substr(target.name.size());
        double number = 0;
        if (after.empty())
        {
            if (target.target == SfzFlexTarget::Rate) return std::nullopt; // lfoN_freq: the LFO's own
            const SfzOpcodeResult read =
                ReadSfzNumberInRange(name, value, target.min, target.max, &number, error);
            if (read != SfzOpcodeResult::Applied) return read;
            depths.depth[static_cast<size_t>(target.target)] = number;
            depths.given[static_cast<size_t>(target.target)] = true;
            return read;
        }
        // lfo1_freq_smoothcc1=100: the LFO's target glides when that source moves it.
        if (lfo && after.starts_with("_smoothcc"))
        {
            const std::optional<int32_t> source = WholeFlexNumber(after.substr(9));
            if (!source || !IsSfzSource(*source)) return SfzOpcodeResult::Unknown;
            const SfzOpcodeResult read =
                ReadSfzNumberInRange(name, value, 0, kFlexMaxSmoothMs, &number, error);
            if (read != SfzOpcodeResult::Applied) return read;
            auto known =
                std::find_if(depths.smoothing.begin(), depths.smoothing.end(),
                             [&](const SfzFlexSourceSmoothing& smoothing)
                             { return smoothing.target == target.target && smoothing.source == *source; });
            if (known != depths.smoothing.end())
                known->milliseconds = number;
            else
                depths.smoothing.push_back({target.target, *source, number});
            return read;
        }
        // lfo1_pitch_stepcc1=100: that source's share of the depth moves in steps.
        if (lfo && after.starts_with("_stepcc"))
        {
            const std::optional<int32_t> source = WholeFlexNumber(after.substr(7));
            if (!source || !IsSfzSource(*source)) return SfzOpcodeResult::Unknown;
            const SfzOpcodeResult read =
                ReadSfzNumberInRange(name, value, 0, std::max(-target.min, target.max), &number, error);
            if (read != SfzOpcodeResult::Applied) return read;
            auto known = std::find_if(depths.sources.begin(), depths.sources.end(),
                                      [&](const SfzFlexSourceDepth& depth)
                                      { return depth.target == target.target && depth.source == *source; });
            if (known != depths.sources.end())
                known->step = number;
            else
                depths.sources.push_back({target.target, *source, 0, number});
            return read;
        }
        if (!after.starts_with("_oncc")) continue;
        const std::optional<int32_t> source = WholeFlexNumber(after.substr(5));
        if (!source || !IsSfzSource(*source)) return SfzOpcodeResult::Unknown;
        const SfzOpcodeResult read =
            ReadSfzNumberInRange(name, value, target.min, target.max, &number, error);
        if (read != SfzOpcodeResult::Applied) return read;
        auto known = std::find_if(depths.sources.begin(), depths.sources.end(),
                                  [&](const SfzFlexSourceDepth& depth)
                                  { return depth.target == target.target && depth.source == *source; });
        if (known != depths.sources.end())
            known->amount = number;
        else
            depths.sources.push_back({target.target, *source, number});
        return read;
    }
    return std::nullopt;
}

// A wave's number (lfo1_wave=3, lfo1_wave2=12); one not built plays as a sine and says so.
SfzOpcodeResult ApplyFlexWaveOpcode(SfzFlexLfoWave& wave, std::string_view name, std::string_view value,
                                    std::string* error)
{
    double reading = 0;
    const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 15, &reading, error);
    if (read != SfzOpcodeResult::Applied) return read;
    const auto number = static_cast<int32_t>(std::lround(reading));
    wave.sounds = true;
    wave.waveGiven = true;
    if (number <= static_cast<int32_t>(SfzFlexWave::SawDown) ||
        number == static_cast<int32_t>(SfzFlexWave::SampleAndHold) ||
        number == static_cast<int32_t>(SfzFlexWave::Stepped))
    {
        wave.wave = static_cast<SfzFlexWave>(number);
        return read;
    }
    wave.wave = SfzFlexWave::Sine;
    if (error != nullptr)
        *error = "wave " + std::to_string(number) + " of " + std::string(name) +
                 " is not built; the LFO plays a sine";
    return SfzOpcodeResult::Substituted;
}

template <typename Settings> Settings& FlexModulatorOf(std::vector<Settings>& list, int32_t number)
{
    for (Settings& settings : list)
        if (settings.number == number) return settings;
    list.push_back(Settings{});
    list.back().number = number;
    return list.back();
}

SfzOpcodeResult ApplyFlexEnvelopeOpcode(SfzRegion& region, int32_t number, std::string_view name,
                                        std::string_view rest, std::string_view value, std::string* error)
{
    SfzFlexEnvelopeSettings& envelope = FlexModulatorOf(region.flexEnvelopes, number);
    if (const auto result = ApplyFlexDepthOpcode(envelope.depths, name, rest, value, error, false))
        return *result;
    double reading = 0;
    if (rest == "sustain")
    {
        const SfzOpcodeResult read =
            ReadSfzNumberInRange(name, value, 0, kSfzMaxFlexPoints - 1, &reading, error);
        if (read == SfzOpcodeResult::Applied) envelope.sustain = static_cast<int32_t>(std::lround(reading));
        return read;
    }
    if (rest == "loop")
    {
        const SfzOpcodeResult read =
            ReadSfzNumberInRange(name, value, 0, kSfzMaxFlexPoints - 1, &reading, error);
        if (read == SfzOpcodeResult::Applied) envelope.loop = static_cast<int32_t>(std::lround(reading));
        return read;
    }
    if (rest == "loop_count")
    {
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 1e6, &reading, error);
        if (read == SfzOpcodeResult::Applied) envelope.loopCount = static_cast<int32_t>(std::lround(reading));
        return read;
    }
    if (rest == "loop_shape")
    {
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, -100, 100, &reading, error);
        if (read == SfzOpcodeResult::Applied)
        {
            envelope.loopShape = reading;
            envelope.loopShaped = true;
        }
        return read;
    }
    if (rest == "ampeg")
    {
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 1, &reading, error);
        if (read == SfzOpcodeResult::Applied) envelope.ampeg = reading >= 0.5;
        return read;
    }
    // The point count follows from the points given.
    if (rest == "points") return ReadSfzNumberInRange(name, value, 0, kSfzMaxFlexPoints, &reading, error);
    struct FlexPointSpec
    {
        std::string_view stem;
        double SfzFlexPoint::*field;
        double min;
        double max;
    };
    constexpr std::array kPointSettings = {
        FlexPointSpec{"time", &SfzFlexPoint::time, 0, kFlexMaxSeconds},
        FlexPointSpec{"level", &SfzFlexPoint::level, -1, 1},
        FlexPointSpec{"shape", &SfzFlexPoint::shape, -100, 100},
    };
    for (const FlexPointSpec& setting : kPointSettings)
    {
        if (!rest.starts_with(setting.stem)) continue;
        const std::string_view numbered = rest.substr(setting.stem.size());
        size_t length = 0;
        const std::optional<int32_t> point = LeadingFlexNumber(numbered, &length);
        if (!point || *point >= kSfzMaxFlexPoints) return SfzOpcodeResult::Unknown;
        // eg1_time2_oncc1: a controller's share of the point's time or level.
        std::optional<int32_t> controller;
        if (length < numbered.size())
        {
            const std::string_view source = numbered.substr(length);
            const bool shapes = setting.field == &SfzFlexPoint::shape;
            if (shapes || !source.starts_with("_oncc")) return SfzOpcodeResult::Unknown;
            controller = WholeFlexNumber(source.substr(5));
            if (!controller || *controller > 127) return SfzOpcodeResult::Unknown;
        }
        const double min = controller ? -setting.max : setting.min;
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, min, setting.max, &reading, error);
        if (read != SfzOpcodeResult::Applied) return read;
        if (envelope.points.size() <= static_cast<size_t>(*point))
            envelope.points.resize(static_cast<size_t>(*point) + 1);
        if (!controller)
        {
            envelope.points[static_cast<size_t>(*point)].*setting.field = reading;
            return read;
        }
        const bool level = setting.field == &SfzFlexPoint::level;
        auto known = std::find_if(envelope.pointSources.begin(), envelope.pointSources.end(),
                                  [&](const SfzFlexPointSource& source) {
                                      return source.point == *point && source.level == level &&
                                             source.controller == *controller;
                                  });
        if (known != envelope.pointSources.end())
            known->amount = reading;
        else
            envelope.pointSources.push_back({*point, level, *controller, reading});
        return read;
    }
    return SfzOpcodeResult::Unknown;
}

SfzOpcodeResult ApplyFlexLfoOpcode(SfzRegion& region, int32_t number, std::string_view name,
                                   std::string_view rest, std::string_view value, std::string* error)
{
    SfzFlexLfoSettings& lfo = FlexModulatorOf(region.flexLfos, number);
    if (const auto result = ApplyFlexDepthOpcode(lfo.depths, name, rest, value, error, true)) return *result;
    double reading = 0;
    // lfoN_wave, lfoN_ratio, lfoN_scale, lfoN_offset: the first wave's; with 2 … 8 after them, another's.
    for (const std::string_view stem : {"wave", "ratio", "scale", "offset"})
    {
        if (!rest.starts_with(stem)) continue;
        const std::string_view numbered = rest.substr(stem.size());
        int32_t index = 1;
        if (!numbered.empty())
        {
            const std::optional<int32_t> number = WholeFlexNumber(numbered);
            if (!number || *number < 1 || *number > kSfzMaxFlexWaves) return SfzOpcodeResult::Unknown;
            index = *number;
        }
        SfzFlexLfoWave& wave = lfo.waves[static_cast<size_t>(index - 1)];
        if (stem == "wave") return ApplyFlexWaveOpcode(wave, name, value, error);
        const SfzOpcodeResult read = stem == "ratio"
                                         ? ReadSfzNumberInRange(name, value, 0, 100, &reading, error)
                                         : ReadSfzNumberInRange(name, value, -100, 100, &reading, error);
        if (read != SfzOpcodeResult::Applied) return read;
        (stem == "ratio" ? wave.ratio : stem == "scale" ? wave.scale : wave.offset) = reading;
        wave.sounds = true;
        return read;
    }
    if (rest == "steps")
    {
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 1, kSfzMaxFlexSteps, &reading, error);
        if (read == SfzOpcodeResult::Applied) lfo.stepCount = static_cast<int32_t>(std::lround(reading));
        return read;
    }
    // lfo1_step01=100: a step's value, in percent of the depths.
    if (rest.starts_with("step"))
    {
        const std::string_view numbered = rest.substr(4);
        size_t length = 0;
        const std::optional<int32_t> step = LeadingFlexNumber(numbered, &length);
        if (!step || *step < 1 || *step > kSfzMaxFlexSteps) return SfzOpcodeResult::Unknown;
        // lfo1_step2_oncc1=50: a source's share of the step's value.
        if (length < numbered.size())
        {
            const std::string_view after = numbered.substr(length);
            if (!after.starts_with("_oncc")) return SfzOpcodeResult::Unknown;
            const std::optional<int32_t> source = WholeFlexNumber(after.substr(5));
            if (!source || !IsSfzSource(*source)) return SfzOpcodeResult::Unknown;
            auto known = std::find_if(lfo.stepSources.begin(), lfo.stepSources.end(),
                                      [&](const SfzFlexStepSource& moved)
                                      { return moved.step == *step - 1 && moved.source == *source; });
            if (known == lfo.stepSources.end() && lfo.stepSources.size() >= kSfzMaxFlexStepSources)
                return SfzOpcodeResult::Unknown;
            const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, -200, 200, &reading, error);
            if (read != SfzOpcodeResult::Applied) return read;
            if (lfo.steps.size() < static_cast<size_t>(*step))
                lfo.steps.resize(static_cast<size_t>(*step), 0.0);
            if (known != lfo.stepSources.end())
                known->amount = reading / 100.0;
            else
                lfo.stepSources.push_back({*step - 1, *source, reading / 100.0});
            return read;
        }
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, -100, 100, &reading, error);
        if (read != SfzOpcodeResult::Applied) return read;
        if (lfo.steps.size() < static_cast<size_t>(*step)) lfo.steps.resize(static_cast<size_t>(*step), 0.0);
        lfo.steps[static_cast<size_t>(*step - 1)] = reading / 100.0;
        return read;
    }
    struct FlexSettingSpec
    {
        std::string_view setting;
        double SfzFlexLfoSettings::*field;
        double max;
    };
    constexpr std::array kSettings = {
        FlexSettingSpec{"freq", &SfzFlexLfoSettings::frequency, 100},
        FlexSettingSpec{"delay", &SfzFlexLfoSettings::delay, kFlexMaxSeconds},
        FlexSettingSpec{"fade", &SfzFlexLfoSettings::fade, kFlexMaxSeconds},
        FlexSettingSpec{"phase", &SfzFlexLfoSettings::phase, 1},
    };
    for (const FlexSettingSpec& setting : kSettings)
    {
        if (rest == setting.setting)
        {
            const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, setting.max, &reading, error);
            if (read == SfzOpcodeResult::Applied) lfo.*setting.field = reading;
            return read;
        }
        // lfo1_delay_oncc1: a controller's share, read as the voice starts (the rate's is a depth above).
        if (setting.field == &SfzFlexLfoSettings::frequency || !rest.starts_with(setting.setting)) continue;
        const std::string_view source = rest.substr(setting.setting.size());
        if (!source.starts_with("_oncc")) continue;
        const std::optional<int32_t> controller = WholeFlexNumber(source.substr(5));
        if (!controller || *controller > 127) return SfzOpcodeResult::Unknown;
        const SfzOpcodeResult read =
            ReadSfzNumberInRange(name, value, -setting.max, setting.max, &reading, error);
        if (read != SfzOpcodeResult::Applied) return read;
        auto known =
            std::find_if(lfo.startSources.begin(), lfo.startSources.end(),
                         [&](const SfzFlexLfoStartSource& start)
                         { return start.setting == setting.field && start.controller == *controller; });
        if (known != lfo.startSources.end())
            known->amount = reading;
        else
            lfo.startSources.push_back({setting.field, *controller, reading});
        return read;
    }
    return SfzOpcodeResult::Unknown;
}

} // namespace

std::optional<SfzOpcodeResult> ApplySfzFlexOpcode(SfzRegion& region, std::string_view name,
                                                  std::string_view value, std::string* error)
{
    const bool envelope = name.starts_with("eg");
    const bool lfo = name.starts_with("lfo");
    if (!envelope && !lfo) return std::nullopt;
    const std::string_view numbered = name.substr(envelope ? 2 : 3);
    size_t length = 0;
    const std::optional<int32_t> number = LeadingFlexNumber(numbered, &length);
    if (!number || length >= numbered.size() || numbered[length] != '_') return std::nullopt;
    if (*number < 1 || *number > kSfzMaxFlexModulators) return SfzOpcodeResult::Unknown;
    const std::string_view rest = numbered.substr(length + 1);
    // Made on first use, so a modulator named only by an opcode left out does not stay behind.
    const size_t envelopes = region.flexEnvelopes.size();
    const size_t lfos = region.flexLfos.size();
    const SfzOpcodeResult result = envelope
                                       ? ApplyFlexEnvelopeOpcode(region, *number, name, rest, value, error)
                                       : ApplyFlexLfoOpcode(region, *number, name, rest, value, error);
    if (result == SfzOpcodeResult::Unknown || result == SfzOpcodeResult::Invalid)
    {
        region.flexEnvelopes.resize(envelopes);
        region.flexLfos.resize(lfos);
    }
    return result;
}
