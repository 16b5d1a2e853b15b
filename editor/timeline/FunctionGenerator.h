#pragma once

#include "framework/PRandom.h"

#include <cstdint>

class MIDICCCurve;

// The settings of the controller lanes' function generator: program-wide, shared by every lane editor and
// kept for the program run (not saved).
struct FunctionGeneratorSettings
{
    int32_t function = 0;   // 0 sine, 1 triangle, 2 sawtooth, 3 square
    float frequency = 0.2f; // cycles per quarter note
    float amplitude = 1.0f;
    float phase = 0.0f;
    float offset = 0.0f;
    float linearity = 0.0f;
    float randomness = 0.0f;
    int8_t range = 0; // 0 all, 1 the timeline selection

    static FunctionGeneratorSettings& Current();
    // The defaults; the range stays.
    void Reset();
};

namespace function_generator
{
// The curve level (0 to 1) at a tick counted from the start of a range of length ticks; random draws only
// with a state and randomness.
float EvaluateFunctionAt(const FunctionGeneratorSettings& settings, int32_t tick, int32_t length,
                         RandomState* randomState);
// A level mapped into the lane's value range: itself for 0 to 1.
float MapLevel(float level, float low, float high);

// New values for the points with start <= tick <= end (the curve's own ticks), none added or removed.
void SetValuesInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& settings, int32_t start,
                      int32_t end, float low, float high, RandomState* randomState);
// The events in [start, end] replaced by one every 16 ticks from start up to and including end.
void ReplaceEventsInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& settings, int32_t start,
                          int32_t end, float low, float high, RandomState* randomState);
// The points in [start, end] replaced by points at the waveform's characteristic places, the segment
// tensions giving the shape between them; the last period may reach past end.
void GenerateCurveInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& settings, int32_t start,
                          int32_t end, float low, float high, RandomState* randomState);
} // namespace function_generator
