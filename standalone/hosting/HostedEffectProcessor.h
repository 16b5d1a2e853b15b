#pragma once

#include <cstdint>

// Runs one effect of an instrument's chain for the render thread: the instrument manager finds the instance
// by its id.
class HostedEffectProcessor
{
public:
    virtual ~HostedEffectProcessor() = default;
    // inputs and outputs: two channel pointers each. False when there is no such effect.
    virtual bool ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames) = 0;
};
