#pragma once

#include "playback/RosterRenderState.h"

#include <fluidsynth.h>

#include <array>
#include <cstdint>
#include <vector>

class SfzInstrument;
class StereoResampler;

// What the render thread needs to know of the roster's fonts and channel slots at one moment. Never changed
// once published: a change publishes a new one, and the old one is freed after the render thread has moved
// on.
class SharedEffects;

struct RosterSnapshot
{
    struct Slot
    {
        uint64_t serial = 0; // a new assignment; the render thread applies a slot whose serial changed
        int32_t font = -1;   // the index of its SF2 font in every part's list; -1 for none
        int32_t bank = 0;
        int32_t program = 0;
        SfzInstrument* sfz = nullptr;
    };

    uint64_t generation = 0;
    // The parts made so far; the render thread takes over those it does not have yet.
    std::vector<RosterRenderState::Part*> parts;
    // The further parts' shared effects, made with the first of them (null before, or where each part runs
    // its own).
    SharedEffects* sharedEffects = nullptr;
    // The SF2 fonts each part should hold, its own copies, in the same order for every part.
    std::vector<std::vector<fluid_sfont_t*>> partFonts;
    std::array<Slot, 64> slots{};
    int32_t outputRate = 0;
    int32_t synthRate = 0;
    StereoResampler* resampler = nullptr; // null when the synthesiser renders at the output rate
};
