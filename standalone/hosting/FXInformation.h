#pragma once

#include <cstdint>

// One effect of an instrument's effect chain.
struct FXInformation
{
    uint32_t effect = 0; // the effect's instrument_id
    bool muted = false;
};

// Runs one effect of a chain for the render thread: the instrument manager finds the instance by its id.
class HostedEffectProcessor
{
public:
    virtual ~HostedEffectProcessor() = default;
    // inputs and outputs: two channel pointers each. False when there is no such effect.
    virtual bool ProcessEffect(uint32_t effect, float** inputs, float** outputs, int32_t frames) = 0;
};
