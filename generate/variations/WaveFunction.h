#pragma once

#include <cstdint>

// Periodic functions over song time with a bending curve: the engine of "Velocity Generator" and of the
// controller curve editor's function generator. 256 ticks per beat; frequency in cycles per beat.

// The kinds, as stored in the function menu.
namespace wave_function
{
inline constexpr int32_t kSine = 0;
inline constexpr int32_t kTriangle = 1;
inline constexpr int32_t kSawtooth = 2;
inline constexpr int32_t kSquare = 3;
inline constexpr int32_t kLinear = 4;
} // namespace wave_function

// Period 1, -1..1, rising from 0 at x = 0.
float TriangleWave(float x);

// The function's value at tick, nominally -amplitude..amplitude moved by twice the offset; phase is a
// fraction of a cycle (a shift of the ramp for Linear, which rises from -amplitude at tick 0 to +amplitude at
// length and ignores the frequency). An unknown kind gives 0.
float EvaluateWaveFunction(int32_t tick, int32_t kind, float frequency, float amplitude, float phase,
                           float offset, int32_t length);

// Bends a value of 0..1: positive linearity bows the curve upwards, negative downwards, 0 leaves it.
float ApplyLinearity(float value, float linearity);
