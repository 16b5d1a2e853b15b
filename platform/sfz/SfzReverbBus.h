#pragma once

#include "platform/sfz/SfzEffects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class LadspaInstance;
class LadspaPlugin;

// The reverb plug-in the buses play through: GVerb (gverb_1216.so) of the swh-plugins package, found where
// LADSPA hosts look. Null, with the reason in error, when it is not installed or will not load.
std::shared_ptr<LadspaPlugin> OpenSfzReverbPlugin(std::string* error);

// One effect bus (fx1 … fx4) and its reverb. Voices add what they send into Left() and Right() over a block
// of up to kBlock frames; Mix then runs the reverb over the block and adds its output. Made on the owner's
// thread; Clear, Left, Right and Mix neither allocate nor lock.
class SfzReverbBus
{
public:
    static constexpr int32_t kBlock = 256;

    SfzReverbBus(std::shared_ptr<LadspaPlugin> plugin, const SfzReverbSettings& settings, int32_t sampleRate);
    ~SfzReverbBus();
    SfzReverbBus(const SfzReverbBus&) = delete;
    SfzReverbBus& operator=(const SfzReverbBus&) = delete;

    // False when the plug-in would not run at that rate.
    bool Ok() const;

    // Empties the input for the next block.
    void Clear(int32_t frames);
    float* Left() { return fInLeft.data(); }
    float* Right() { return fInRight.data(); }
    // received: a voice sent to the bus in this block. A bus that received nothing runs on only while its
    // tail still sounds, so an instrument whose regions send nothing plays exactly as without the bus.
    void Mix(float* left, float* right, int32_t frames, bool received);
    // Stops the tail at once (all sound off); the reverb's memory of it is left to fade unheard.
    void Silence() { fRinging = false; }

private:
    std::unique_ptr<LadspaInstance> fReverb;
    SfzReverbSettings fSettings;
    bool fRinging = false;
    std::array<float, kBlock> fInLeft{};
    std::array<float, kBlock> fInRight{};
    std::array<float, kBlock> fMono{};
    std::array<float, kBlock> fOutLeft{};
    std::array<float, kBlock> fOutRight{};
};
