#pragma once

#include "platform/sfz/SfzEffects.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LadspaPlugin;

// The most frames a bus runs its effects over at once.
inline constexpr int32_t kSfzBusBlock = 256;

// The LADSPA plug-ins the effects play through (of the swh-plugins package), each library opened once and
// kept for the buses of later instruments too. Belongs to the owner's thread.
class SfzEffectPlugins
{
public:
    SfzEffectPlugins();
    ~SfzEffectPlugins();
    // The plug-in of that label in that library, found where LADSPA hosts look; null with the reason in
    // error when it is not installed or will not load.
    std::shared_ptr<LadspaPlugin> Open(const std::string& fileName, const std::string& label,
                                       std::string* error);

private:
    std::map<std::string, std::shared_ptr<LadspaPlugin>> fOpen;
};

// One effect of a bus, working on the bus's two sides in place over up to kSfzBusBlock frames; Process
// neither allocates nor locks.
class SfzBusEffect
{
public:
    virtual ~SfzBusEffect() = default;
    virtual void Process(float* left, float* right, int32_t frames) = 0;
    // How long, in frames, what enters may stay silent inside before it comes out (a delay line's length).
    virtual int64_t MemoryFrames() const { return 0; }
};

// Why an effect could not be made: what to warn of, and a key that is the same for every effect the same
// missing plug-in leaves out, so that it is said once.
struct SfzEffectProblem
{
    std::string warning;
    std::string key;
};

// The effect of the header at that rate; null with the problem when its plug-in is missing, has other ports
// than the ones it is set up through, or will not run at that rate, or when a convolver's impulse response
// is missing, unnamed or too long.
std::unique_ptr<SfzBusEffect> MakeSfzBusEffect(const SfzEffectSettings& settings, SfzEffectPlugins& plugins,
                                               int32_t sampleRate, SfzEffectProblem* problem);

// One effect bus (fx1 … fx4) and its effects, played in the order given. Voices add what they send into
// Left() and Right() over a block of up to kSfzBusBlock frames; Mix then runs the effects over the block and
// adds their output at the bus's level. Made on the owner's thread; Clear, Left, Right and Mix neither
// allocate nor lock.
class SfzEffectBus
{
public:
    explicit SfzEffectBus(std::vector<std::unique_ptr<SfzBusEffect>> effects);
    ~SfzEffectBus();
    SfzEffectBus(const SfzEffectBus&) = delete;
    SfzEffectBus& operator=(const SfzEffectBus&) = delete;

    // Empties the input for the next block.
    void Clear(int32_t frames);
    float* Left() { return fLeft.data(); }
    float* Right() { return fRight.data(); }
    // received: a voice sent to the bus in this block. A bus that received nothing runs on only while its
    // tail still sounds, so an instrument whose regions send nothing plays exactly as without the bus.
    void Mix(float* left, float* right, int32_t frames, bool received, float level);
    // Stops the tail at once (all sound off); the effects' memory of it is left to fade unheard.
    void Silence() { fRinging = false; }

private:
    std::vector<std::unique_ptr<SfzBusEffect>> fEffects;
    bool fRinging = false;
    int64_t fMemoryFrames = 0;
    int64_t fQuietFrames = 0;
    std::array<float, kSfzBusBlock> fLeft{};
    std::array<float, kSfzBusBlock> fRight{};
};
