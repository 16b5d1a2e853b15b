#pragma once

#include "playback/RosterRenderState.h"
#include "playback/SendBus.h"

#include <fluidsynth.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The reverb and chorus of the roster's further synthesisers: a FluidSynth synthesiser that plays no voice,
// whose effects hear the sends of every part but the first, summed (SendBus.h). Those parts then render
// without effects of their own: a song spread over four synthesisers runs the effects twice (the first part
// keeps its own) where each part ran its own before, the sum the same within rounding (the effects are
// linear). The first part keeps its own because a part that hands out its sends does so through FluidSynth's
// LADSPA host, whose buffers cost memory by the part's outputs (32 KB each), and the first part has the most.
// Made while reverb or chorus is on and the roster spreads over several parts, when the send bus module and
// FluidSynth's LADSPA host are at hand; otherwise each part keeps its own effects.
class SharedEffects
{
public:
    // Null, with the reason, when the module does not load or FluidSynth's LADSPA host does not take it.
    static std::unique_ptr<SharedEffects> Make(bool reverb, bool chorus, double rate, std::string& reason);
    ~SharedEffects();
    SharedEffects(const SharedEffects&) = delete;
    SharedEffects& operator=(const SharedEffects&) = delete;

    // Render thread: a bus the further parts' sends of a run are summed into (the run's frames at most
    // RosterRenderState::kLongestRunFrames).
    float* Sends(send_bus::Bus bus) { return Buffer(static_cast<size_t>(bus)); }
    // Render thread: the effects of frames of the summed sends, into Effect().
    void Render(int32_t frames);
    // Reverb left, chorus left, reverb right, chorus right (as a part's effects), of the last Render.
    const float* Effect(size_t index) const { return Buffer(2 + index); }
    // Render thread.
    void SetSampleRate(float rate);
    // Before the render thread's first block: a silent run with the effects left out (their modulation does
    // not move), which makes the buffers the first runs touch.
    void Warm(int32_t frames);

private:
    SharedEffects() = default;
    void Run(int32_t frames);

    send_bus::GiveBackSlotFunction fGiveBackSlot = nullptr;
    bool fReverb = false;
    bool fChorus = false;
    fluid_settings_t* fSettings = nullptr;
    fluid_synth_t* fSynth = nullptr;
    int32_t fSlotIndex = -1;
    send_bus::Slot* fSlot = nullptr;
    // The two buses' sums, then the four effect outputs, then the two silent outputs, a longest run each, in
    // zeroed pages: playing live touches only the start of each.
    static constexpr size_t kBuffers = 8;
    ZeroedArray<float> fBuffers =
        MakeZeroedArray<float>(kBuffers * static_cast<size_t>(RosterRenderState::kLongestRunFrames));
    float* Buffer(size_t index) const
    {
        return fBuffers.get() + index * static_cast<size_t>(RosterRenderState::kLongestRunFrames);
    }
    std::array<float*, 4> fEffectPointers{};
};
