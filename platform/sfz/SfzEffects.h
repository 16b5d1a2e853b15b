#pragma once

#include "platform/sfz/SfzRegion.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The effect buses regions send to with effect1 … effect4.
inline constexpr int32_t kSfzEffectBuses = 4;

// The effects an <effect> header may name that the player plays, each through its own processing.
enum class SfzEffectType
{
    Unknown,
    Reverb,    // fverb
    Delay,     // delay
    Equaliser, // eq
    Compressor,
    Limiter,
    Gain,
    Width,
};

// The type= names, Unknown for one the player does not play.
SfzEffectType SfzEffectTypeOf(std::string_view type);

// Percentages throughout, as the instrument gives them, unless the name says otherwise.
struct SfzReverbSettings
{
    double dry = 0;     // the bus's input passed on beside the reverb (the direct path has it already)
    double wet = 100;   // the reverb's output
    double input = 100; // the bus's input fed to the reverb
    double size = 50;   // of the room: its size and how long it rings
    double damp = 50;   // the tail's loss of highs as it rings
    double tone = 100;  // the brightness of what enters the reverb
    double predelayMs = 0;
};

// A stereo echo: each side repeats after its own time.
struct SfzDelaySettings
{
    double dry = 0;
    double wet = 100;
    double input = 100;
    double feedback = 0; // of each echo fed back to echo again
    // Left, right: seconds and percent.
    std::array<double, 2> time{0, 0};
    std::array<double, 2> level{100, 100};
};

// The shortest and longest echo the delay plug-in plays, in seconds.
inline constexpr double kSfzShortestEcho = 0.1;
inline constexpr double kSfzLongestEcho = 10;

// One band of the equaliser: a peak, or a shelf below or above its frequency.
struct SfzEffectEqBand
{
    enum class Shape
    {
        Peak,
        LowShelf,
        HighShelf,
    };
    Shape shape = Shape::Peak;
    double frequency = 1000;
    double bandwidth = 1; // octaves
    double gainDb = 0;
};

struct SfzCompressorSettings
{
    double attackSeconds = 0.01;
    double releaseSeconds = 0.1;
    double thresholdDb = 0;
    double ratio = 1;
    double gainDb = 0; // after the compression
};

// The levels at which the buses reach the output: the direct sound's (directtomain) and each effect
// bus's return (fx1tomain … fx4tomain). Every one is at its full 100 unless the instrument sets it.
struct SfzBusLevels
{
    double direct = 100;
    std::array<double, kSfzEffectBuses> returns{100, 100, 100, 100};
};

// An <effect> header's settings, as the player plays them, on one of the buses fx1 … fx4.
struct SfzEffectSettings
{
    std::string origin; // the header's "file:line"
    std::string bus = "main";
    std::string type;
    SfzReverbSettings reverb;
    SfzDelaySettings delay;
    SfzEffectEqBand band; // eq_freq, eq_bw, eq_gain, eq_type: one band a header, a bus's headers in a row

    SfzCompressorSettings compressor;
    double gainDb = 0;
    double width = 100;      // 0 plays the bus in mono, -100 swaps its sides
    bool setsLevels = false; // directtomain or an fxNtomain
    bool setsEffect = false; // any other opcode

    // Only bus levels were given: the header sets up no effect of its own.
    bool LevelsOnly() const { return type.empty() && setsLevels && !setsEffect; }
};

// fx1 … fx4 as 0 … 3, -1 for any other bus.
int32_t SfzEffectBusIndex(const std::string& bus);

// Sets one opcode of an <effect> header from its text: Applied, Unknown (warned of and left out), or Invalid
// with the reason in error (the file is refused, as a region's bad value refuses it). The bus levels belong
// to the whole instrument, whichever header gives them: they land in levels.
SfzOpcodeResult ApplySfzEffectOpcode(SfzEffectSettings& effect, SfzBusLevels& levels, std::string_view name,
                                     std::string_view value, std::string* error);
