#pragma once

#include "platform/sfz/SfzModulationSources.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The numbered envelopes (egN_) and LFOs (lfoN_) of a region, each with its own targets. A voice keeps the
// state of each in a fixed array, so their numbers are bounded: eg1 … eg8, lfo1 … lfo8, points 0 … 31.
inline constexpr int32_t kSfzMaxFlexModulators = 8;
inline constexpr int32_t kSfzMaxFlexPoints = 32;

// What a numbered modulator moves, and in what unit its depth is given.
enum class SfzFlexTarget
{
    Amplitude, // percent: an envelope multiplies the level by depth percent of its own level, an LFO swings
               // it by depth percent about the level
    Volume,    // dB
    Pan,       // percent
    Pitch,     // cents
    Cutoff,    // cents of the first filter
    Cutoff2,   // cents of the second filter
    Resonance, // dB of the first filter
    Resonance2,
    Rate, // Hz added to an LFO's frequency (lfoN_freq_onccX)
    // An equaliser band's gain (dB), frequency (Hz) and bandwidth (octaves): eq1 … eq3 in turn.
    Eq1Gain,
    Eq1Frequency,
    Eq1Bandwidth,
    Eq2Gain,
    Eq2Frequency,
    Eq2Bandwidth,
    Eq3Gain,
    Eq3Frequency,
    Eq3Bandwidth,
    Width, // percent of a stereo sample's width
};

inline constexpr size_t kSfzFlexTargets = 19;

// A source's effect on a modulator's depth for one target: amount at the source's full value.
struct SfzFlexSourceDepth
{
    SfzFlexTarget target = SfzFlexTarget::Pitch;
    int32_t source = 0; // a controller or one of the sources above
    double amount = 0;
    double step = 0; // lfo1_pitch_stepcc1: the source's share moves in steps of this size, 0 for smoothly
};

// Milliseconds over which a change of a source's value takes effect on an LFO's target (lfo1_freq_smoothcc1):
// the time constant of a glide towards it.
struct SfzFlexSourceSmoothing
{
    SfzFlexTarget target = SfzFlexTarget::Pitch;
    int32_t source = 0;
    double milliseconds = 0;
};

// A modulator moving an LFO of its region (lfo2_freq_lfo1=2, eg1_depth_lfo1=100, eg1_depthadd_lfo1=50): at
// the modulator's full value it adds amount Hz to the LFO's rate, or amount percent of its output to the
// share of its depths it plays. The depth links multiply that share (from 1), the depthadd links add to it.
enum class SfzFlexLinkKind
{
    Frequency,
    Depth,
    DepthAdd,
};

// lfo1_freq_lfo2_oncc1=3: a source's share of a link's amount at the source's full value.
struct SfzFlexLinkSource
{
    int32_t source = 0;
    double amount = 0;
};

// A voice works out the amounts of up to this many links of its region that sources move; the rest play
// their own amounts alone.
inline constexpr int32_t kSfzMaxMovedFlexLinks = 16;

struct SfzFlexLink
{
    SfzFlexLinkKind kind = SfzFlexLinkKind::Frequency;
    int32_t lfo = 0;       // the number of the LFO moved
    int32_t lfoIndex = -1; // where that LFO is in the region's list, once the region is complete
    double amount = 0;
    std::vector<SfzFlexLinkSource> sources;
    // Where a voice keeps this link's amount as its sources move it (-1: the amount alone), once the region
    // is complete.
    int32_t movedIndex = -1;
};

struct SfzFlexDepths
{
    std::array<double, kSfzFlexTargets> depth{};
    std::array<bool, kSfzFlexTargets> given{};
    std::vector<SfzFlexSourceDepth> sources;
    std::vector<SfzFlexSourceSmoothing> smoothing;
    std::vector<SfzFlexLink> links;

    bool Moves(SfzFlexTarget target) const
    {
        const auto index = static_cast<size_t>(target);
        if (given[index]) return true;
        for (const SfzFlexSourceDepth& source : sources)
            if (source.target == target) return true;
        return false;
    }
};

// A point of an envelope: reached time seconds after the one before (point 0 after the sound starts, from a
// level of 0), at level (-1 … 1), along a curve bent by shape (0 straight, above 0 slow to start, below 0
// quick to start).
struct SfzFlexPoint
{
    double time = 0;
    double level = 0;
    double shape = 0;
};

// A controller's share of a point's time (seconds) or level at its full value (eg1_time2_oncc1=0.5).
struct SfzFlexPointSource
{
    int32_t point = 0;
    bool level = false;
    int32_t controller = 0;
    double amount = 0;
};

struct SfzFlexEnvelopeSettings
{
    int32_t number = 0;
    std::vector<SfzFlexPoint> points;
    std::vector<SfzFlexPointSource> pointSources;
    // The point the envelope waits at while the key is held; the points after it play once it is let go.
    int32_t sustain = 0;
    // egN_loop: on reaching the sustain point with the key held, the envelope goes back to this point (in
    // the point's own time) and through the points up to the sustain point again, loopCount times or, at 0,
    // for as long as the key is held; after that it waits at the sustain point. None: -1. A loop point after
    // the sustain point makes no loop.
    int32_t loop = -1;
    int32_t loopCount = 0;
    // egN_loop_shape: the curve of the way back to the loop point in place of that point's own.
    double loopShape = 0;
    bool loopShaped = false;
    // egN_ampeg: the envelope shapes the level in place of the amplitude envelope, and the voice ends once
    // it has passed its last point after the key is let go.
    bool ampeg = false;
    SfzFlexDepths depths;
};

// lfoN_wave's numbers: the format's own list (12 is its sample and hold, twice a cycle; 13 plays the steps).
enum class SfzFlexWave
{
    Triangle = 0,
    Sine = 1,
    Pulse75 = 2,
    Square = 3,
    Pulse25 = 4,
    Pulse12 = 5,
    SawUp = 6,
    SawDown = 7,
    SampleAndHold = 12,
    Stepped = 13,
};

// An LFO sums up to eight waves (lfoN_wave, lfoN_wave2 … lfoN_wave8): each runs at ratio times the LFO's
// rate and adds scale times its value plus offset.
inline constexpr int32_t kSfzMaxFlexWaves = 8;
// lfoN_stepX: a stepped LFO's values, one a step, the cycle shared out evenly among them.
inline constexpr int32_t kSfzMaxFlexSteps = 128;

struct SfzFlexLfoWave
{
    SfzFlexWave wave = SfzFlexWave::Sine;
    double ratio = 1;
    double scale = 1;
    double offset = 0;
    // The first wave always sounds; another once any of its four opcodes is given.
    bool sounds = false;
    // lfoN_wave itself was given: without it, an LFO given steps plays them.
    bool waveGiven = false;
};

struct SfzFlexLfoSettings;

// A controller's share of an LFO's delay, fade (seconds) or start phase at its full value
// (lfo1_delay_oncc1=0.5), read as the voice starts.
struct SfzFlexLfoStartSource
{
    double SfzFlexLfoSettings::*setting = nullptr;
    int32_t controller = 0;
    double amount = 0;
};

// lfo1_step2_oncc1=50: a source's share of a step's value (-2 … 2, a fraction of the depths) at its full
// value; the step's value stays within -1 … 1. A voice follows up to kSfzMaxFlexStepSources of them an LFO.
inline constexpr size_t kSfzMaxFlexStepSources = 32;

struct SfzFlexStepSource
{
    int32_t step = 0; // from 0
    int32_t source = 0;
    double amount = 0;
};

struct SfzFlexLfoSettings
{
    int32_t number = 0;
    double frequency = 0;
    std::array<SfzFlexLfoWave, kSfzMaxFlexWaves> waves{SfzFlexLfoWave{.sounds = true}};
    // lfoN_steps: how many of steps play (0: as many as are given); values -1 … 1.
    int32_t stepCount = 0;
    std::vector<double> steps;
    std::vector<SfzFlexStepSource> stepSources;
    double delay = 0;
    double fade = 0;
    double phase = 0; // 0 … 1 of a cycle, where the wave starts
    SfzFlexDepths depths;
    std::vector<SfzFlexLfoStartSource> startSources;
};
