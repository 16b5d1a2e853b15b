#include "editor/timeline/FunctionGenerator.h"

#include "generate/variations/WaveFunction.h"
#include "model/curves/MIDICCCurve.h"

#include <algorithm>
#include <cmath>

FunctionGeneratorSettings& FunctionGeneratorSettings::Current()
{
    static FunctionGeneratorSettings settings;
    return settings;
}

void FunctionGeneratorSettings::Reset()
{
    function = 0;
    frequency = 0.2f;
    amplitude = 1.0f;
    phase = 0.0f;
    offset = 0.0f;
    linearity = 0.0f;
    randomness = 0.0f;
}

namespace function_generator
{
namespace
{
// The sine's segment tensions imitate its bows with power curves.
constexpr float kLeaveMid = 0.58823526f; // 1 / 1.7
constexpr float kLeavePeak = 1.7f;
// A period shorter than this many ticks, or a range needing more passes, would only flood the curve.
constexpr double kMaxPasses = 100000;

struct Emitter
{
    MIDICCCurve& curve;
    float low;
    float high;
    float randomness;
    RandomState* randomState;

    void operator()(double tick, float level, float tension, bool random) const
    {
        if (random && randomness > 0 && randomState != nullptr)
            level = std::clamp(level + RandomDouble(randomState) * randomness - randomness / 2, 0.0f, 1.0f);
        curve.AddPoint(static_cast<int32_t>(tick), MapLevel(level, low, high), tension, 0);
    }
};
} // namespace

float EvaluateFunctionAt(const FunctionGeneratorSettings& s, int32_t tick, int32_t length,
                         RandomState* randomState)
{
    float w = EvaluateWaveFunction(tick, s.function, s.frequency, s.amplitude, s.phase, s.offset, length);
    if (randomState != nullptr && s.randomness > 0)
        w += RandomDouble(randomState) * s.randomness - s.randomness / 2;
    return std::clamp(ApplyLinearity(w * 0.5f + 0.5f, s.linearity), 0.0f, 1.0f);
}

float MapLevel(float level, float low, float high)
{
    if (low != 0 || high != 1) return low + (high - low) * level;
    return level;
}

void SetValuesInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& settings, int32_t start,
                      int32_t end, float low, float high, RandomState* randomState)
{
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        if (point->tick > end) break;
        if (point->tick < start) continue;
        point->value =
            MapLevel(EvaluateFunctionAt(settings, point->tick - start, end - start, randomState), low, high);
    }
    curve.InvalidateRenderCache();
}

void ReplaceEventsInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& settings, int32_t start,
                          int32_t end, float low, float high, RandomState* randomState)
{
    curve.DeletePointsBetween(start, end);
    for (int64_t t = start; t <= end; t += 16)
    {
        const auto tick = static_cast<int32_t>(t);
        curve.AddPoint(
            tick, MapLevel(EvaluateFunctionAt(settings, tick - start, end - start, randomState), low, high),
            1.0f, 0);
    }
}

void GenerateCurveInRange(MIDICCCurve& curve, const FunctionGeneratorSettings& s, int32_t start, int32_t end,
                          float low, float high, RandomState* randomState)
{
    curve.DeletePointsBetween(start, end);
    const Emitter emit{curve, low, high, s.randomness, randomState};
    const float lambda = s.linearity;
    auto shaped = [lambda](float level) { return lambda != 0 ? ApplyLinearity(level, lambda) : level; };
    const float mid = shaped(0.5f + s.offset);
    const float top = shaped(0.5f + s.offset + s.amplitude / 2);
    const float bottom = shaped(0.5f + s.offset - s.amplitude / 2);
    if (!(s.frequency > 0))
    {
        // No period: the level at the phase, held.
        emit(start, mid, 1.0f, true);
        return;
    }
    const double a = start;
    const double e = end / 256.0;
    double k = a / 256.0;
    // The period in single precision, as the settings are: 1 / 0.2 is then exactly 5 quarters.
    const double p = 1.0f / s.frequency;
    if ((e - k) / p > kMaxPasses) return;
    const float g = lambda == 0 ? 1.0f : lambda > 0 ? 1 + 6 * lambda : 1 / (1 - 6 * lambda);
    const float phi = s.phase;
    const bool positive = s.amplitude >= 0;

    switch (s.function)
    {
    case 1: // triangle
    {
        const float tTop = positive ? g : 1 / g;
        const float tBottom = positive ? 1 / g : g;
        const float startLevel = shaped(0.5f + s.offset + s.amplitude * TriangleWave(phi) / 2);
        if (phi == 0)
        {
            emit(a, mid, 1 / g, false);
            emit(a + 64 * p, top, tTop, true);
            k += p / 4;
        }
        else if (phi < 0.25f)
        {
            emit(a, startLevel, tTop, true);
            emit(256 * (k + p / 4 - p * phi), top, tTop, true);
            k += p / 4 - p * phi;
        }
        else if (phi < 0.75f)
        {
            emit(a, startLevel, tTop, true);
            emit(a + 256 * p * (0.75 - phi), bottom, tBottom, true);
            k += p * (0.25 - phi);
            k += p;
            emit(256 * k, top, tTop, true);
        }
        else
        {
            emit(a, startLevel, tTop, true);
            emit(a + 64 * p + 256 * (p - p * phi), top, tTop, true);
            k += p - p * phi + p / 4;
        }
        while (k <= e)
        {
            emit(256 * k + 128 * p, bottom, tBottom, true);
            k += p;
            emit(256 * k, top, tTop, true);
        }
        break;
    }
    case 2: // sawtooth
    {
        const float tension = positive ? g : 1 / g;
        if (phi == 0)
            emit(a, top, tension, true);
        else
        {
            emit(a, shaped(0.5f + s.offset + s.amplitude * (0.5f - phi)), tension, true);
            const double t = 256 * (k + p - p * phi);
            emit(t, bottom, tension, true);
            emit(t, top, tension, true);
            k += p - p * phi;
        }
        while (k <= e)
        {
            k += p;
            emit(256 * k, bottom, tension, true);
            emit(256 * k, top, tension, true);
        }
        break;
    }
    case 3: // square
    {
        bool fromB = false;
        if (phi < 0.5f)
            emit(a, top, 1.0f, true);
        else
        {
            emit(a, bottom, 1.0f, true);
            fromB = true;
        }
        k -= p * phi;
        while (k <= e)
        {
            if (!fromB)
            {
                const double t = 256 * k + 128 * p;
                emit(t, top, 1.0f, true);
                emit(t, bottom, 1.0f, true);
            }
            fromB = false;
            k += p;
            emit(256 * k, bottom, 1.0f, true);
            emit(256 * k, top, 1.0f, true);
        }
        break;
    }
    default: // sine
    {
        float tM0 = kLeaveMid, tTop = kLeavePeak, tM1 = kLeaveMid, tBot = kLeavePeak;
        if (lambda > 0 && positive)
        {
            tM0 = 0.36764702f / g;
            tTop = 2.72f * g;
        }
        else if (lambda < 0 && positive)
        {
            tM1 = 0.9411764f * g;
            tBot = 1.0625f / g;
        }
        else if (lambda > 0)
        {
            tM1 = 0.36764702f / g;
            tBot = 2.72f * g;
        }
        else if (lambda < 0)
        {
            tM0 = 0.9411764f * g;
            tTop = 1.0625f / g;
        }
        const double d = 32 * p * lambda;
        const double sign = positive ? 1 : -1;
        const float midLevel = mid - 0.2f * lambda;
        const float startLevel =
            shaped(0.5f + s.offset + s.amplitude * static_cast<float>(std::sin(2 * M_PI * phi)) / 2);
        int entry = 0; // 0 A, 1 B, 2 C, 3 D
        if (phi == 0)
            emit(a - d, midLevel, kLeaveMid, false);
        else if (phi < 0.25f)
            emit(a, startLevel, tM0, true);
        else if (phi < 0.5f)
        {
            emit(a, startLevel, tTop, true);
            entry = 1;
        }
        else if (phi < 0.75f)
        {
            emit(a, startLevel, tM1, true);
            entry = 2;
        }
        else
        {
            emit(a, startLevel, tBot, true);
            entry = 3;
        }
        if (phi != 0) k -= p * phi;
        while (k <= e)
        {
            if (entry <= 0) emit(256 * k + 64 * p, top, tTop, true);
            if (entry <= 1) emit(256 * k + 128 * p + sign * d, midLevel, tM1, false);
            if (entry <= 2) emit(256 * k + 192 * p, bottom, tBot, true);
            entry = 0;
            k += p;
            emit(256 * k - sign * d, midLevel, tM0, false);
        }
        break;
    }
    }
}
} // namespace function_generator
