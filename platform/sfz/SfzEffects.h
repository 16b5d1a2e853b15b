#pragma once

#include "platform/sfz/SfzFlexModulation.h"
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
    Phaser,
    Distortion, // disto
    Filter,
    Lofi,
    Gate,
    AutoPan,   // apan
    Convolver, // tdfir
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
    // comp_stlink: both sides moved by the louder of them, as the player did before the opcode was read;
    // off, each by its own level.
    bool stereoLink = true;
};

// A phaser: the bus's sound through a chain of all-pass stages swept by an LFO, mixed with itself into
// moving notches.
struct SfzPhaserSettings
{
    double frequency = 1; // of the LFO, Hz
    double depth = 50;    // of the sweep
    double feedback = 0;
    // The phased share of the output, the rest the bus as it is: half and half, where the notches are
    // deepest.
    double wet = 50;
    // phaser_stages, phaser_waveform: the all-pass stages swept and the LFO's wave. With neither given the
    // plug-in plays, its own stages swept by a sine; with either, the player's own phaser.
    int32_t stages = 0; // 0 for the plug-in's
    SfzFlexWave wave = SfzFlexWave::Sine;
    bool shaped = false;
};

// The player's own phaser: the most stages, and how many the format's "dual-notch" phaser has unless
// phaser_stages says (two first-order all-passes make each notch).
inline constexpr int32_t kSfzMostPhaserStages = 12;
inline constexpr int32_t kSfzDualNotchStages = 4;

// The LFO-driven plug-ins' reach: the phaser's sweep and the autopan.
inline constexpr double kSfzFastestEffectLfo = 100;

// disto: a tube-like saturation, uneven in its halves, then a low pass that darkens it as the tone falls.
struct SfzDistortionSettings
{
    double depth = 50;
    double tone = 100; // 100 leaves it unfiltered
    double dry = 0;
    double wet = 100;
};

// filter: the region filter's kinds and meanings (fil_type, cutoff, resonance) on the bus.
struct SfzEffectFilterSettings
{
    SfzFilterType type = SfzFilterType::LowPass2Pole;
    bool cutoffSet = false; // with no cutoff, as with a region's, the bus is not filtered
    double cutoff = 0;
    double resonance = 0; // dB
};

// lofi: 0 leaves the sound as it is; 100 is one bit (bitred) or a thousandth of the rate (decim).
struct SfzLofiSettings
{
    double bitred = 0;
    double decim = 0;
};

struct SfzGateSettings
{
    double thresholdDb = -70; // as low as the plug-in goes: everything but near-silence passes
    double attackSeconds = 0.001;
    double releaseSeconds = 0.1;
    // gate_stlink: off (as the player did before the opcode was read) lets each side open by its own level;
    // on opens and closes both together by the louder.
    bool stereoLink = false;
};

// apan: each side's level moved by an LFO, the right side's wave phase degrees behind the left's.
struct SfzAutoPanSettings
{
    double frequency = 1; // Hz
    double depth = 50;    // how far each side dips at the wave's top, percent
    double phase = 180;
    SfzFlexWave wave = SfzFlexWave::Sine;
    double dry = 0;
    double wet = 100;
};

// tdfir: the bus convolved with an impulse response, a sound file whose path the parser resolves as a
// sample's.
struct SfzConvolverSettings
{
    std::string impulse;
    double dry = 0;
    double wet = 100;
};

// The longest impulse response the convolver takes, in seconds.
inline constexpr double kSfzLongestImpulse = 10;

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
    SfzPhaserSettings phaser;
    SfzDistortionSettings distortion;
    SfzEffectFilterSettings filter;
    SfzLofiSettings lofi;
    SfzGateSettings gate;
    SfzAutoPanSettings autoPan;
    SfzConvolverSettings convolver;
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
