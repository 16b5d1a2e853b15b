#pragma once

#include "playback/SfzInstrument.h"

#include <fluidsynth.h>

#include <array>
#include <cstdint>
#include <vector>

struct RosterSnapshot;
class StereoResampler;

// The part of the roster that belongs to the render thread alone, buffers included (allocated once).
struct RosterRenderState
{
    static constexpr int32_t kStep = 64;
    static constexpr int32_t kChannels = 64;
    // Steps FluidSynth renders in one call when no queued event falls between them: one call for many
    // steps saves the library's per-call work and keeps each voice's data in the cache for longer.
    static constexpr int32_t kMaxRun = 16;
    static constexpr int32_t kRunFrames = kStep * kMaxRun;

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // FluidSynth renders its channel f into output f % groups. Its channels are handed to ours the first
    // time ours needs one (a program, an event), and kept: -1 where none is given out yet. A FluidSynth
    // channel not given out is in the state one of our channels that was never touched would be in.
    int32_t groups = kChannels;
    std::array<int8_t, kChannels> fluidChannel{}; // ours -> FluidSynth's
    std::array<int8_t, kChannels> fluidOwner{};   // FluidSynth's -> ours
    // Whose buffers an output renders into: the first of our channels given one of its FluidSynth channels.
    std::array<int8_t, kChannels> groupOwner{};
    const RosterSnapshot* applied = nullptr;
    std::array<SfzInstrument*, kChannels> slots{};
    std::array<uint64_t, kChannels> serials{};
    float gain = -1.0f; // the gain FluidSynth was last given; below 0 before the first block
    int32_t outputRate = 0;
    int32_t synthRate = 0;
    StereoResampler* resampler = nullptr;
    // The output frame at which the next step starts: queued events are timed in output frames, whatever
    // rate the synthesiser runs at, and rate changes must not make this jump.
    double stepStart = 0.0;
    bool started = false; // a block has rendered (set-up's preparation is over)

    // A run of steps of every channel, the effects and the mix.
    std::array<std::array<float, kRunFrames>, kChannels> left{};
    std::array<std::array<float, kRunFrames>, kChannels> right{};
    std::array<std::array<float, kRunFrames>, 4> effects{};
    // What FluidSynth fills each step: per output, the buffers of its owner once a note was played into it
    // (left, right; null for an output never played, which has no voice, so its step is +0.0 and is not
    // fetched), and the effects (reverb left, reverb right, chorus left, chorus right). playedChannels: the
    // owners given those buffers.
    uint64_t playedChannels = 0;
    std::array<float*, 2 * kChannels> dryPointers{};
    std::array<float*, 4> effectPointers{};
    std::array<float, kRunFrames> mixLeft{};
    std::array<float, kRunFrames> mixRight{};

    // Rendered frames the caller has not taken yet (a step is 64 frames; blocks need not be).
    std::vector<float> pendingLeft;
    std::vector<float> pendingRight;
    int32_t pendingStart = 0;
    int32_t pendingCount = 0;
};
