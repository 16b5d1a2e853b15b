#include "platform/sfz/SfzEffects.h"

#include <array>
#include <utility>

namespace
{

constexpr std::array kReverbOpcodes = {
    std::pair{std::string_view("reverb_dry"), &SfzReverbSettings::dry},
    std::pair{std::string_view("reverb_wet"), &SfzReverbSettings::wet},
    std::pair{std::string_view("reverb_input"), &SfzReverbSettings::input},
    std::pair{std::string_view("reverb_size"), &SfzReverbSettings::size},
    std::pair{std::string_view("reverb_damp"), &SfzReverbSettings::damp},
    std::pair{std::string_view("reverb_tone"), &SfzReverbSettings::tone},
};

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

} // namespace

int32_t SfzEffectBusIndex(const std::string& bus)
{
    if (bus.size() == 3 && bus.starts_with("fx") && bus[2] >= '1' && bus[2] <= '4') return bus[2] - '1';
    return -1;
}

SfzOpcodeResult ApplySfzEffectOpcode(SfzEffectSettings& effect, std::string_view name, std::string_view value,
                                     std::string* error)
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
    for (const auto& [opcode, field] : kReverbOpcodes)
        if (name == opcode)
        {
            double number = 0;
            const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 100, &number, error);
            if (read == SfzOpcodeResult::Applied) effect.reverb.*field = number;
            return read;
        }
    if (name == "reverb_predelay")
    {
        double milliseconds = 0;
        const SfzOpcodeResult read = ReadSfzNumberInRange(name, value, 0, 10000, &milliseconds, error);
        if (read == SfzOpcodeResult::Applied) effect.predelay = milliseconds > 0;
        return read;
    }
    return SfzOpcodeResult::Unknown;
}
