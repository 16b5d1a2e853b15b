/*
 * Holds two process-wide, zero-initialised sample arrays; the silent one must never be written,
 * since all callers share it.
 */
#include "standalone/hosting/HostedRenderBuffers.h"

namespace
{
std::array<float, HostedRenderBuffers::kMaxFrames> gHostedSilence{};
std::array<float, HostedRenderBuffers::kMaxFrames> gHostedDiscard{};
} // namespace

float* HostedSilentInput()
{
    return gHostedSilence.data();
}

float* HostedDiscardOutput()
{
    return gHostedDiscard.data();
}
