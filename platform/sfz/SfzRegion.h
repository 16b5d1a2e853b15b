#pragma once

#include "platform/sfz/SfzFlexModulation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SfzCurveSet;

// Curves are numbered 0 … kSfzMaxCurves - 1.
inline constexpr int32_t kSfzMaxCurves = 256;

enum class SfzLoopMode
{
    NoLoop,
    OneShot,
    LoopContinuous,
    LoopSustain,
};

enum class SfzTrigger
{
    Attack,
    Release,
    First,  // a note-on while no other key is held
    Legato, // a note-on while another key is held
};

enum class SfzFilterType
{
    None, // no cutoff given, or a type this player does not build
    LowPass1Pole,
    LowPass2Pole,
    HighPass1Pole,
    HighPass2Pole,
    BandPass2Pole,
    BandReject2Pole,
    Peaking,   // fil_gain dB at the cutoff
    LowShelf,  // fil_gain dB below the cutoff
    HighShelf, // fil_gain dB above it
};

// A filter of a region: cutoff in Hz, moved by keytrack cents a key from keycenter and by veltrack cents at
// full velocity; resonance is the gain at the cutoff in dB, gain the peaking and shelving kinds' dB. No
// cutoff, no filter.
struct SfzFilterSettings
{
    SfzFilterType type = SfzFilterType::LowPass2Pole;
    bool cutoffSet = false;
    double cutoff = 0;
    double resonance = 0;
    double keytrack = 0;
    int32_t keycenter = 60;
    double veltrack = 0;
    double gain = 0;
};

// One band of a region's equaliser: a peak of gain dB (and vel2gain more at full velocity) at frequency Hz
// (vel2freq more), bandwidth octaves wide.
struct SfzEqBand
{
    double frequency = 0;
    double bandwidth = 1;
    double gain = 0;
    double velocityGain = 0;
    double velocityFrequency = 0;
};

inline constexpr size_t kSfzEqBands = 3;

// How a voice ends when another region's group turns it off or a polyphony limit takes it.
enum class SfzOffMode
{
    Fast,   // a few milliseconds
    Normal, // the region's own amplitude release
    Time,   // off_time seconds
};

// One envelope generator's settings (seconds; sustain in percent of the envelope's full level).
struct SfzEnvelopeTimes
{
    double delay = 0;
    double attack = 0;
    double hold = 0;
    double decay = 0;
    double sustain = 100;
    double release = 0;
};

// What a controller adds to one stage of an envelope at its full value (ampeg_attack_oncc74=0.5), its
// value read through a curve (ampeg_attack_curvecc74; 0, the straight line, unless given).
struct SfzEnvelopeCcModulation
{
    double SfzEnvelopeTimes::*stage = nullptr;
    int32_t controller = 0;
    double amount = 0;
    int32_t curve = 0;
};

// An envelope's settings with what velocity adds to each of them at full velocity (the vel2 opcodes) and
// what controllers add.
struct SfzEnvelopeSettings
{
    SfzEnvelopeTimes times;
    SfzEnvelopeTimes velocity{0, 0, 0, 0, 0, 0};
    std::vector<SfzEnvelopeCcModulation> controllers;

    // The times of a note of this velocity (0 … 127) with these 128 controller values (none: nullptr) read
    // through the instrument's curves (none: the straight line), kept within the ranges the file may give.
    SfzEnvelopeTimes At(int32_t noteVelocity, const uint8_t* controllerValues,
                        const SfzCurveSet* curves = nullptr) const;
};

// A sine low-frequency oscillator: depth in the target's unit (dB for amplitude, cents for pitch and cutoff),
// reached fade seconds after the delay.
struct SfzLfo
{
    double frequency = 0;
    double depth = 0;
    double delay = 0;
    double fade = 0;
};

enum class SfzCcTarget
{
    Amplitude, // the region's level is multiplied by depth percent of the curve's value
    Volume,    // dB added
    Pan,       // percent added
    Cutoff,    // cents added
    Pitch,     // cents added
    Cutoff2,   // cents added to the second filter's cutoff
    // Added to the depth of an LFO, in its unit.
    AmplitudeLfoDepth,
    PitchLfoDepth,
    FilterLfoDepth,
    // Hz added to the rate of an LFO.
    AmplitudeLfoRate,
    PitchLfoRate,
    FilterLfoRate,
    // Added to an equaliser band: dB of gain, Hz of frequency, octaves of bandwidth; eq1 … eq3 in turn.
    Eq1Gain,
    Eq1Frequency,
    Eq1Bandwidth,
    Eq2Gain,
    Eq2Frequency,
    Eq2Bandwidth,
    Eq3Gain,
    Eq3Frequency,
    Eq3Bandwidth,
    Width, // percent added to a stereo sample's width
};

// A controller's effect on one of the region's settings: depth times the controller's value read through a
// curve (0 … 1 for curve 0, the default). The controller may also be one of the sources past 127 (pitch
// bend, aftertouch). smooth: milliseconds over which a change of the value takes effect (the time constant
// of a glide towards it), 0 for at once.
struct SfzCcModulation
{
    SfzCcTarget target = SfzCcTarget::Volume;
    int32_t controller = 0;
    double depth = 0;
    int32_t curve = 0;
    double smooth = 0;
    double step = 0; // the effect moves in steps of this size (pitch_stepcc1), 0 for smoothly
    // False while only a curve, a smoothing or a step is given: such a modulation moves nothing.
    bool depthSet = false;
};

// A crossfade of key, velocity or a controller's value: the level rises from 0 at inLo to full at inHi and
// falls from full at outLo to 0 at outHi (the defaults: full everywhere).
struct SfzCrossfade
{
    int32_t inLo = 0;
    int32_t inHi = 0;
    int32_t outLo = 127;
    int32_t outHi = 127;

    // The share of the level at value: straight (gain) or keeping the power of two layers together (power).
    double Gain(int32_t value, bool power) const;
};

struct SfzCcCrossfade
{
    int32_t controller = 0;
    SfzCrossfade fade;
};

// The region plays only while the controller's value lies in lo … hi.
struct SfzCcRange
{
    int32_t controller = 0;
    int32_t lo = 0;
    int32_t hi = 127;
};

// One playable region with every opcode it inherited from its <global>, <master> and <group> applied.
// Times are seconds, levels are the file's own units (dB, percent, cents).
struct SfzRegion
{
    std::string sample; // a full path after loading, or "*silence"
    std::string origin; // "file:line" of the <region> header, for messages

    int32_t lokey = 0;
    int32_t hikey = 127;
    int32_t lovel = 1;
    int32_t hivel = 127;
    int32_t pitchKeycenter = 60;
    int32_t pitchKeytrack = 100;
    int32_t transpose = 0;
    double tune = 0;

    double volume = 0;
    double amplitude = 100;
    double pan = 0;
    // Of a stereo sample, percent of its channels' difference kept: 100 as recorded, 0 both sides the
    // channels' mean, -100 the channels swapped.
    double width = 100;
    double ampVeltrack = 100;
    // effect1 … effect4: the share (0 … 1) of the voice's output sent to the buses fx1 … fx4, besides the
    // whole of it that goes straight out.
    std::array<float, 4> effectSends{};
    // dB a key above amp_keycenter.
    double ampKeytrack = 0;
    int32_t ampKeycenter = 60;
    // amp_velcurve_N points (velocity, level 0 … 1) in the order given; when there are any, the level of a
    // velocity lies on the straight lines between them (0 at velocity 0 and 1 at 127 unless given) in place
    // of amp_veltrack's curve.
    struct VelocityPoint
    {
        int32_t velocity;
        double level;
    };
    std::vector<VelocityPoint> ampVelcurve;

    SfzEnvelopeSettings ampeg;
    // Filter and pitch envelopes move the cutoff and the pitch by depth cents at their full level, and by
    // vel2depth cents more at full velocity.
    SfzEnvelopeSettings fileg;
    double filegDepth = 0;
    double filegVel2Depth = 0;
    SfzEnvelopeSettings pitcheg;
    double pitchegDepth = 0;
    double pitchegVel2Depth = 0;
    SfzLfo amplfo;
    SfzLfo pitchlfo;
    SfzLfo fillfo;
    // egN_ and lfoN_, in the order first named.
    std::vector<SfzFlexEnvelopeSettings> flexEnvelopes;
    std::vector<SfzFlexLfoSettings> flexLfos;

    // Two filters one after the other (the second: cutoff2, fil2_type, ...). The envelope and LFO of the
    // filter move the first; the numbered ones may move either.
    SfzFilterSettings filter;
    SfzFilterSettings filter2;
    // eq1 … eq3, at 50 Hz, 500 Hz and 5 kHz until given.
    SfzEqBand eq[kSfzEqBands] = {{50, 1, 0, 0, 0}, {500, 1, 0, 0, 0}, {5000, 1, 0, 0, 0}};

    std::vector<SfzCcModulation> ccModulations;
    std::vector<SfzCcRange> ccRanges;
    // on_loccN … on_hiccN: the region is started by its controller's value coming into the range (and by no
    // note), at its key centre with the value as its velocity, and plays through.
    std::vector<SfzCcRange> ccTriggers;
    SfzCrossfade keyCrossfade;
    SfzCrossfade velocityCrossfade;
    std::vector<SfzCcCrossfade> ccCrossfades;
    // xf_keycurve, xf_velcurve, xf_cccurve: power unless gain is asked for.
    bool keyCrossfadePower = true;
    bool velocityCrossfadePower = true;
    bool ccCrossfadePower = true;

    // Key switches: -1 where unset. swLokey … swHikey are the keys that switch; sw_last picks the regions of
    // the last of them pressed (sw_default before any), sw_down / sw_up want a key held / not held,
    // sw_previous wants the note before this one on that key.
    int32_t swLokey = -1;
    int32_t swHikey = -1;
    int32_t swLast = -1;
    int32_t swDefault = -1;
    int32_t swDown = -1;
    int32_t swUp = -1;
    int32_t swPrevious = -1;

    // Without a loop_mode, a sample that carries a loop of its own loops continuously, any other plays once.
    bool loopModeSet = false;
    SfzLoopMode loopMode = SfzLoopMode::NoLoop;
    // -1 when the region names none: the sample file's loop then applies. The end is the loop's last frame.
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
    int64_t offset = 0;
    int64_t end = -1; // the last frame played, -1 for the sample's own end
    double delay = 0; // seconds before the voice starts, besides its envelope's delay
    // Each voice draws up to this much more, once as it starts (the format's unipolar randomness): dB of
    // level, cents of pitch and of cutoff, seconds of delay, frames of offset.
    double ampRandom = 0;
    double pitchRandom = 0;
    double filRandom = 0;
    double delayRandom = 0;
    int64_t offsetRandom = 0;

    SfzTrigger trigger = SfzTrigger::Attack;
    int32_t seqLength = 1;
    int32_t seqPosition = 1;
    double lorand = 0;
    double hirand = 1;
    int32_t bendUp = 200;
    int32_t bendDown = -200;
    // Milliseconds over which a bend takes effect (the time constant of a glide towards it), 0 for at once.
    double bendSmooth = 0;
    // bend_stepup, bend_stepdown (bend_step both): cents the bend moves in, 0 for smoothly.
    double bendStepUp = 0;
    double bendStepDown = 0;
    int64_t group = 0;
    int64_t offBy = 0;
    SfzOffMode offMode = SfzOffMode::Fast;
    double offTime = 0.006;
    // 0: no limit. The first counts this region's own voices; the second every voice of its group number
    // (given in <group>, <master> or <global>); the third the voices of the group on one key.
    int32_t polyphony = 0;
    int32_t groupPolyphony = 0;
    int32_t notePolyphony = 0;
};

enum class SfzOpcodeResult
{
    Applied,
    Unknown,
    Invalid,     // the error text says why
    Substituted, // applied in a form this player can play; the error text says how, as a warning
};

// Sets one opcode of the region from its text. Numbers outside an opcode's range are refused rather than
// clamped: a value that far off means the file is damaged or hostile, and playing it would only hide that.
// inGroup: the opcode comes from a <group>, <master> or <global> header rather than the <region> itself (a
// polyphony given there limits the whole group).
SfzOpcodeResult ApplySfzOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                               std::string* error, bool inGroup = false);

// A number of the opcode within min … max: Applied, or Invalid with the reason in error.
SfzOpcodeResult ReadSfzNumberInRange(std::string_view name, std::string_view value, double min, double max,
                                     double* number, std::string* error);

// A decimal number of the instrument text (no hexadecimal, no "inf"); false when the text is none.
bool ParseSfzNumber(std::string_view text, double* out);

// A MIDI key from a number (-1 stands for no key) or a note name ("c4" is 60, "f#3", "eb5"); nothing when
// the text is neither.
std::optional<int32_t> ParseSfzKey(std::string_view text);
