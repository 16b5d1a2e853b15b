#pragma once

#include "platform/sfz/SfzRegion.h"

#include <cstdint>
#include <string>
#include <string_view>

// The effect buses regions send to with effect1 … effect4.
inline constexpr int32_t kSfzEffectBuses = 4;

// An <effect> header's settings, as the player plays them: a reverb (type=fverb) on one of the buses fx1
// … fx4. Percentages throughout, as the instrument gives them.
struct SfzReverbSettings
{
    double dry = 0;     // the bus's input passed on beside the reverb (the direct path has it already)
    double wet = 100;   // the reverb's output
    double input = 100; // the bus's input fed to the reverb
    double size = 50;   // of the room: its size and how long it rings
    double damp = 50;   // the tail's loss of highs as it rings
    double tone = 100;  // the brightness of what enters the reverb
};

struct SfzEffectSettings
{
    std::string origin; // the header's "file:line"
    std::string bus = "main";
    std::string type;
    SfzReverbSettings reverb;
    // reverb_predelay was given: the reverb has no delay of its own before the tail, so it is left out.
    bool predelay = false;
};

// fx1 … fx4 as 0 … 3, -1 for any other bus.
int32_t SfzEffectBusIndex(const std::string& bus);

// Sets one opcode of an <effect> header from its text: Applied, Unknown (warned of and left out), or Invalid
// with the reason in error (the file is refused, as a region's bad value refuses it).
SfzOpcodeResult ApplySfzEffectOpcode(SfzEffectSettings& effect, std::string_view name, std::string_view value,
                                     std::string* error);
