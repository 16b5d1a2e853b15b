#include "platform/sfz/SfzEffects.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{

// Percentages of the header's settings, 0 … 100.
double* PercentField(SfzEffectSettings& effect, std::string_view name)
{
    const std::array<std::pair<std::string_view, double*>, 26> fields = {{
        {"reverb_dry", &effect.reverb.dry},
        {"reverb_wet", &effect.reverb.wet},
        {"reverb_input", &effect.reverb.input},
        {"reverb_size", &effect.reverb.size},
        {"reverb_damp", &effect.reverb.damp},
        {"reverb_tone", &effect.reverb.tone},
        {"delay_dry", &effect.delay.dry},
        {"delay_wet", &effect.delay.wet},
        {"delay_input", &effect.delay.input},
        {"delay_feedback", &effect.delay.feedback},
        {"delay_levell", &effect.delay.level[0]},
        {"delay_levelr", &effect.delay.level[1]},
        {"phaser_depth", &effect.phaser.depth},
        {"phaser_feedback", &effect.phaser.feedback},
        {"phaser_wet", &effect.phaser.wet},
        {"disto_depth", &effect.distortion.depth},
        {"disto_tone", &effect.distortion.tone},
        {"disto_dry", &effect.distortion.dry},
        {"disto_wet", &effect.distortion.wet},
        {"bitred", &effect.lofi.bitred},
        {"decim", &effect.lofi.decim},
        {"apan_depth", &effect.autoPan.depth},
        {"apan_dry", &effect.autoPan.dry},
        {"apan_wet", &effect.autoPan.wet},
        {"tdfir_dry", &effect.convolver.dry},
        {"tdfir_wet", &effect.convolver.wet},
    }};
    for (const auto& [opcode, field] : fields)
        if (name == opcode) return field;
    return nullptr;
}

// The buses the format names: the main output, the auxiliary outputs, the effect buses and the MIDI one.
bool IsBusName(std::string_view bus)
{
    if (bus == "main" || bus == "midi") return true;
    auto numbered = [&](std::string_view stem, char last) {
        return bus.size() == stem.size() + 1 && bus.starts_with(stem) && bus.back() >= '1' &&
               bus.back() <= last;
    };
    return numbered("aux", '8') || numbered("fx", '4');
}

std::string ShownEffectText(std::string_view text)
{
    constexpr size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

SfzOpcodeResult ApplyEqOpcode(SfzEffectEqBand& band, std::string_view name, std::string_view value,
                              std::string* error)
{
    const std::string_view rest = name.substr(3);
    if (rest == "freq") return ReadSfzNumberInRange(name, value, 0, 30000, &band.frequency, error);
    if (rest == "bw") return ReadSfzNumberInRange(name, value, 0, 4, &band.bandwidth, error);
    if (rest == "gain") return ReadSfzNumberInRange(name, value, -96, 24, &band.gainDb, error);
    if (rest == "type")
    {
        if (value == "peak")
            band.shape = SfzEffectEqBand::Shape::Peak;
        else if (value == "lshelf")
            band.shape = SfzEffectEqBand::Shape::LowShelf;
        else if (value == "hshelf")
            band.shape = SfzEffectEqBand::Shape::HighShelf;
        else
        {
            if (error != nullptr)
                *error = "value " + ShownEffectText(value) + " of " + std::string(name) +
                         " is not an equaliser band (peak, lshelf, hshelf)";
            return SfzOpcodeResult::Invalid;
        }
        return SfzOpcodeResult::Applied;
    }
    return SfzOpcodeResult::Unknown;
}

// filter_type takes fil_type's words, read as a region reads them.
SfzOpcodeResult ApplyFilterTypeOpcode(SfzEffectFilterSettings& filter, std::string_view value,
                                      std::string* error)
{
    SfzRegion scratch;
    std::string why;
    const SfzOpcodeResult read = ApplySfzOpcode(scratch, "fil_type", value, &why);
    filter.type = scratch.filter.type;
    if (read == SfzOpcodeResult::Substituted && error != nullptr)
        *error = "filter_type " + ShownEffectText(value) +
                 (filter.type == SfzFilterType::None
                      ? " is not built: the bus plays unfiltered"
                      : " is not built: the bus plays through the nearest of its kind");
    else if (read != SfzOpcodeResult::Applied && error != nullptr)
        *error = why;
    return read;
}

SfzOpcodeResult ApplyWaveOpcode(SfzFlexWave& wave, std::string_view name, std::string_view value,
                                std::string* error)
{
    double number = 0;
    const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 15, &number, error);
    if (read != SfzOpcodeResult::Applied) return read;
    if (number != std::floor(number))
    {
        if (error != nullptr)
            *error = std::string(name) + "=" + ShownEffectText(value) + " is not a wave number";
        return SfzOpcodeResult::Invalid;
    }
    if (number <= 7)
    {
        wave = static_cast<SfzFlexWave>(static_cast<int32_t>(number));
        return SfzOpcodeResult::Applied;
    }
    // Sample and hold and steps need a voice's own draws and steps; the rest have no shape in the documents.
    wave = SfzFlexWave::Sine;
    if (error != nullptr) *error = std::string(name) + "=" + ShownEffectText(value) + " plays as a sine";
    return SfzOpcodeResult::Substituted;
}

// An on or off of the header.
SfzOpcodeResult ApplySwitchOpcode(bool& field, std::string_view name, std::string_view value,
                                  std::string* error)
{
    if (value == "on" || value == "off")
    {
        field = value == "on";
        return SfzOpcodeResult::Applied;
    }
    if (error != nullptr)
        *error = "value " + ShownEffectText(value) + " of " + std::string(name) + " is not on or off";
    return SfzOpcodeResult::Invalid;
}

SfzOpcodeResult ApplyEffectOpcode(SfzEffectSettings& effect, std::string_view name, std::string_view value,
                                  std::string* error)
{
    if (double* field = PercentField(effect, name))
        return ReadSfzNumberInRange(name, value, 0, 100, field, error);
    if (name == "reverb_predelay")
        return ReadSfzNumberInRange(name, value, 0, 10000, &effect.reverb.predelayMs, error);
    if (name == "delay_timel" || name == "delay_timer")
    {
        double& time = effect.delay.time[name.back() == 'l' ? 0 : 1];
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, kSfzLongestEcho, &time, error);
        if (read != SfzOpcodeResult::Applied || time >= kSfzShortestEcho) return read;
        if (error != nullptr)
            *error = std::string(name) + "=" + ShownEffectText(value) +
                     " is shorter than the delay plays: it echoes after 0.1 s";
        return SfzOpcodeResult::Substituted;
    }
    if (name.starts_with("eq_")) return ApplyEqOpcode(effect.band, name, value, error);
    SfzCompressorSettings& compressor = effect.compressor;
    if (name == "comp_attack")
        return ReadSfzNumberInRange(name, value, 0, 10, &compressor.attackSeconds, error);
    if (name == "comp_release")
        return ReadSfzNumberInRange(name, value, 0, 10, &compressor.releaseSeconds, error);
    if (name == "comp_threshold")
        return ReadSfzNumberInRange(name, value, -96, 0, &compressor.thresholdDb, error);
    if (name == "comp_ratio") return ReadSfzNumberInRange(name, value, 1, 100, &compressor.ratio, error);
    if (name == "comp_gain") return ReadSfzNumberInRange(name, value, -96, 96, &compressor.gainDb, error);
    if (name == "comp_stlink") return ApplySwitchOpcode(compressor.stereoLink, name, value, error);
    SfzPhaserSettings& phaser = effect.phaser;
    if (name == "phaser_freq")
        return ReadSfzNumberInRange(name, value, 0, kSfzFastestEffectLfo, &phaser.frequency, error);
    if (name == "phaser_stages")
    {
        double stages = 0;
        const SfzOpcodeResult read =
            ReadSfzNumberInRange(name, value, 1, kSfzMostPhaserStages, &stages, error);
        if (read != SfzOpcodeResult::Applied) return read;
        if (stages != std::floor(stages))
        {
            if (error != nullptr)
                *error = "phaser_stages=" + ShownEffectText(value) + " is not a whole number of stages";
            return SfzOpcodeResult::Invalid;
        }
        phaser.stages = static_cast<int32_t>(stages);
        phaser.shaped = true;
        return read;
    }
    if (name == "phaser_waveform")
    {
        const SfzOpcodeResult read = ApplyWaveOpcode(phaser.wave, name, value, error);
        phaser.shaped = phaser.shaped || read != SfzOpcodeResult::Invalid;
        return read;
    }
    SfzEffectFilterSettings& filter = effect.filter;
    if (name == "filter_type") return ApplyFilterTypeOpcode(filter, value, error);
    if (name == "filter_cutoff")
    {
        filter.cutoffSet = true;
        return ReadSfzNumberInRange(name, value, 0, 100000, &filter.cutoff, error);
    }
    if (name == "filter_resonance") return ReadSfzNumberInRange(name, value, 0, 40, &filter.resonance, error);
    SfzGateSettings& gate = effect.gate;
    if (name == "gate_threshold") return ReadSfzNumberInRange(name, value, -96, 0, &gate.thresholdDb, error);
    if (name == "gate_attack") return ReadSfzNumberInRange(name, value, 0, 10, &gate.attackSeconds, error);
    if (name == "gate_release") return ReadSfzNumberInRange(name, value, 0, 10, &gate.releaseSeconds, error);
    if (name == "gate_stlink") return ApplySwitchOpcode(gate.stereoLink, name, value, error);
    SfzAutoPanSettings& autoPan = effect.autoPan;
    if (name == "apan_freq")
        return ReadSfzNumberInRange(name, value, 0, kSfzFastestEffectLfo, &autoPan.frequency, error);
    if (name == "apan_phase") return ReadSfzNumberInRange(name, value, 0, 180, &autoPan.phase, error);
    if (name == "apan_waveform") return ApplyWaveOpcode(autoPan.wave, name, value, error);
    if (name == "tdfir_impulse")
    {
        if (value.empty())
        {
            if (error != nullptr) *error = "tdfir_impulse= names no file";
            return SfzOpcodeResult::Invalid;
        }
        effect.convolver.impulse = std::string(value);
        return SfzOpcodeResult::Applied;
    }
    if (name == "gain") return ReadSfzNumberInRange(name, value, -96, 24, &effect.gainDb, error);
    if (name == "width") return ReadSfzNumberInRange(name, value, -100, 100, &effect.width, error);
    return SfzOpcodeResult::Unknown;
}

} // namespace

SfzEffectType SfzEffectTypeOf(std::string_view type)
{
    constexpr std::array<std::pair<std::string_view, SfzEffectType>, 14> kTypes = {{
        {"fverb", SfzEffectType::Reverb},
        {"delay", SfzEffectType::Delay},
        {"eq", SfzEffectType::Equaliser},
        {"comp", SfzEffectType::Compressor},
        {"limiter", SfzEffectType::Limiter},
        {"gain", SfzEffectType::Gain},
        {"width", SfzEffectType::Width},
        {"phaser", SfzEffectType::Phaser},
        {"disto", SfzEffectType::Distortion},
        {"filter", SfzEffectType::Filter},
        {"lofi", SfzEffectType::Lofi},
        {"gate", SfzEffectType::Gate},
        {"apan", SfzEffectType::AutoPan},
        {"tdfir", SfzEffectType::Convolver},
    }};
    for (const auto& [name, kind] : kTypes)
        if (type == name) return kind;
    return SfzEffectType::Unknown;
}

int32_t SfzEffectBusIndex(const std::string& bus)
{
    if (bus.size() == 3 && bus.starts_with("fx") && bus[2] >= '1' && bus[2] <= '4') return bus[2] - '1';
    return -1;
}

SfzOpcodeResult ApplySfzEffectOpcode(SfzEffectSettings& effect, SfzBusLevels& levels, std::string_view name,
                                     std::string_view value, std::string* error)
{
    if (name == "bus")
    {
        if (!IsBusName(value))
        {
            if (error != nullptr)
                *error = "value " + ShownEffectText(value) +
                         " of bus is not a bus (main, aux1 … aux8, fx1 … fx4, midi)";
            return SfzOpcodeResult::Invalid;
        }
        effect.bus = std::string(value);
        return SfzOpcodeResult::Applied;
    }
    if (name == "type")
    {
        if (value.empty())
        {
            if (error != nullptr) *error = "type= names no effect";
            return SfzOpcodeResult::Invalid;
        }
        effect.type = std::string(value);
        return SfzOpcodeResult::Applied;
    }
    double* level = nullptr;
    if (name == "directtomain")
        level = &levels.direct;
    else if (name.size() == 9 && name.starts_with("fx") && name.ends_with("tomain") && name[2] >= '1' &&
             name[2] <= '4')
        level = &levels.returns[static_cast<size_t>(name[2] - '1')];
    if (level != nullptr)
    {
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 100, level, error);
        effect.setsLevels = effect.setsLevels || read == SfzOpcodeResult::Applied;
        return read;
    }
    const SfzOpcodeResult read = ApplyEffectOpcode(effect, name, value, error);
    effect.setsEffect = effect.setsEffect || read != SfzOpcodeResult::Unknown;
    return read;
}
