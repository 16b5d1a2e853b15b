#include "generate/variations/WaveFunction.h"

#include <cmath>

namespace
{
constexpr float kCyclesPerTick = 0.00390625f; // 1 / 256
// The function generator takes a cycle as 6.28 radians; stored settings sound as they always did.
constexpr float kCycleRadians = 6.28f;
constexpr float kRadiansPerTick = 0.02453125f; // 6.28 / 256
constexpr float kLinearityScale = 10.0f;
} // namespace

float TriangleWave(float x)
{
    const float y = x - std::floor(x);
    if (y < 0.25f) return 4.0f * y;
    if (y < 0.75f) return 1.0f - 4.0f * (y - 0.25f);
    return 4.0f * (y - 0.75f) - 1.0f;
}

float EvaluateWaveFunction(int32_t tick, int32_t kind, float frequency, float amplitude, float phase,
                           float offset, int32_t length)
{
    const auto t = static_cast<float>(tick);
    const float x = t * kCyclesPerTick * frequency + phase;
    const float fraction = x - std::floor(x);
    const float shift = 2.0f * offset;
    switch (kind)
    {
    case wave_function::kSine:
        return std::sin(t * kRadiansPerTick * frequency + phase * kCycleRadians) * amplitude + shift;
    case wave_function::kTriangle:
        return TriangleWave(x) * amplitude + shift;
    case wave_function::kSawtooth:
        return (1.0f - 2.0f * fraction) * amplitude + shift;
    case wave_function::kSquare:
        return (fraction < 0.5f ? amplitude : -amplitude) + shift;
    case wave_function::kLinear:
        return (2.0f * t / static_cast<float>(length) + 2.0f * phase - 1.0f) * amplitude + shift;
    default:
        return 0.0f;
    }
}

float ApplyLinearity(float value, float linearity)
{
    if (linearity == 0.0f) return value;
    if (linearity > 0.0f) return 1.0f - std::pow(std::fabs(1.0f - value), 1.0f + kLinearityScale * linearity);
    const float exponent = 1.0f - kLinearityScale * linearity;
    return value >= 0.0f ? std::pow(value, exponent) : -std::pow(-value, exponent);
}
