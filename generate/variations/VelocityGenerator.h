#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Velocity Generator": note loudness from a periodic function of time (WaveFunction.h), on a phrase as
// levels, on a track as expression factors over the whole song, with a live picture of the function kept in
// its display parameter.

// Parameter order (the callback reads them by position).
namespace velocity_generator_param
{
inline constexpr int32_t kFunction = 0;
inline constexpr int32_t kDisplay = 1;
inline constexpr int32_t kFrequency = 2;
inline constexpr int32_t kAmplitude = 3;
inline constexpr int32_t kPhase = 4;
inline constexpr int32_t kOffset = 5;
inline constexpr int32_t kLinearity = 6;
inline constexpr int32_t kRandomness = 7;
} // namespace velocity_generator_param

// The length a track run spans when there is no song to measure.
inline constexpr int32_t kVelocityGeneratorFallbackLength = 4096;

void VelocityGeneratorCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
