/*
 * Compares the wave shapes, the triangle helper and the linearity bend with formulas written out
 * again in double precision. Expected stands beside EvaluateWaveFunction for five kinds, sampled
 * every 37 ticks in four settings, leaving out points next to a jump. The other tests pin single
 * points, the direction of the bend and its fixed ends.
 */
#include "generate/variations/WaveFunction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace wf = wave_function;

// The shapes written out from their definitions: a cycle every 256 / f ticks, the offset counted twice.
double Cycles(int tick, double f, double phase)
{
    return tick / 256.0 * f + phase;
}

double Fraction(double x)
{
    // floor, unlike a cast to int, keeps negative input in 0..1: -0.25 gives 0.75.
    return x - std::floor(x);
}

double Expected(int kind, int tick, double f, double a, double p, double o, int length)
{
    const double fr = Fraction(Cycles(tick, f, p));
    switch (kind)
    {
    case wf::kSine:
        // 6.28 cannot be swapped for two pi: at frequency 1 the two drift about 0.05 radians apart
        // by tick 4070, far beyond the tolerance of 2e-4.
        return std::sin(tick * (6.28 / 256.0) * f + p * 6.28) * a + 2 * o;
    case wf::kTriangle:
        // Up from 0 to 1 over the first quarter, down to -1 over the next half, back up to 0.
        return (fr < 0.25 ? 4 * fr : fr < 0.75 ? 2 - 4 * fr : 4 * fr - 4) * a + 2 * o;
    case wf::kSawtooth:
        return (1 - 2 * fr) * a + 2 * o;
    case wf::kSquare:
        return (fr < 0.5 ? a : -a) + 2 * o;
    case wf::kLinear:
        // Frequency plays no part, and the ramp runs on past the length: tick 4070 with length 512
        // and phase 0.3 gives about 15.5.
        return (2.0 * tick / length + 2 * p - 1) * a + 2 * o;
    default:
        return 0;
    }
}

TEST(WaveFunctionTest, ShapesAtSamplePoints)
{
    struct Setting
    {
        double f, a, p, o;
        int length;
    };
    const Setting settings[] = {
        {0.25, 1, 0, 0, 4096},
        {1, 0.5, 0.1, 0.25, 1024},
        {0.1, -1, 0.75, -0.2, 3000},
        {0.5, 1, 0.3, 0, 512},
    };
    // The kinds are walked by number, so they have to stay consecutive from kSine to kLinear.
    for (int kind = wf::kSine; kind <= wf::kLinear; ++kind)
        for (const Setting& s : settings)
            for (int tick = 0; tick <= 4096; tick += 37)
            {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " tick " << tick << " f " << s.f);
                const double want = Expected(kind, tick, s.f, s.a, s.p, s.o, s.length);
                const float got =
                    EvaluateWaveFunction(tick, kind, static_cast<float>(s.f), static_cast<float>(s.a),
                                         static_cast<float>(s.p), static_cast<float>(s.o), s.length);
                // Square jumps at half cycles, where single precision may fall on either side.
                const double fr = Fraction(Cycles(tick, s.f, s.p));
                if (kind == wf::kSquare && (std::fabs(fr - 0.5) < 1e-5 || fr < 1e-5 || fr > 1 - 1e-5))
                    continue;
                // The sawtooth jumps only at whole cycles, from -1 back to 1. The triangle has no
                // jump and needs no gap.
                if (kind == wf::kSawtooth && (fr < 1e-5 || fr > 1 - 1e-5)) continue;
                EXPECT_NEAR(got, want, 2e-4);
            }
    // A kind outside the known ones gives plain 0; even the offset, which would add 1 here, is
    // dropped.
    EXPECT_EQ(EvaluateWaveFunction(100, 5, 1, 1, 0, 0.5f, 100), 0.0f);
    EXPECT_EQ(EvaluateWaveFunction(100, -1, 1, 1, 0, 0.5f, 100), 0.0f);
}

TEST(WaveFunctionTest, TrianglePoints)
{
    // The cycle has length 1 and goes on outside 0..1: -0.25 reads like 0.75, and 2.25 like 0.25.
    const float points[][2] = {{0, 0},          {0.125f, 0.5f}, {0.25f, 1},   {0.5f, 0}, {0.75f, -1},
                               {0.875f, -0.5f}, {1, 0},         {-0.25f, -1}, {2.25f, 1}};
    for (const auto& point : points)
        EXPECT_NEAR(TriangleWave(point[0]), point[1], 1e-6f) << point[0];
}

TEST(WaveFunctionTest, LinearityBendsAsItsFormulaSays)
{
    for (const float c : {-1.0f, -0.35f, -0.1f, 0.0f, 0.1f, 0.5f, 1.0f})
        for (const float v : {-0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f})
        {
            double want = v;
            // The exponent grows from 1 to 11 with the size of c. For v 0.5, c 0.1 gives 1 - 0.5^2
            // = 0.75 and c -0.1 gives 0.25. The minus sign is taken off v before pow, because a
            // negative base with a fractional exponent such as 4.5 has no real result.
            if (c > 0)
                want = 1 - std::pow(std::fabs(1 - v), 1 + 10.0 * c);
            else if (c < 0)
                want = v >= 0 ? std::pow(v, 1 - 10.0 * c) : -std::pow(-v, 1 - 10.0 * c);
            EXPECT_NEAR(ApplyLinearity(v, c), want, 1e-5) << "v " << v << " c " << c;
        }
    // Upwards for positive linearity, downwards for negative; the ends stay.
    EXPECT_NEAR(ApplyLinearity(0.5f, 1), 1 - std::pow(0.5, 11), 1e-6);
    EXPECT_GT(ApplyLinearity(0.5f, 0.3f), 0.5f);
    EXPECT_LT(ApplyLinearity(0.5f, -0.3f), 0.5f);
    for (const float c : {-1.0f, 1.0f})
    {
        EXPECT_NEAR(ApplyLinearity(0, c), 0, 1e-6);
        EXPECT_NEAR(ApplyLinearity(1, c), 1, 1e-6);
    }
}
} // namespace
