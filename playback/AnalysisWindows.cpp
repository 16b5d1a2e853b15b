/*
 * Fills a caller's buffer, which must hold n floats, with window weights. The cosine-based shapes
 * share one loop that supplies the angle; the triangular and rectangular ones compute theirs
 * directly.
 */
#include "playback/AnalysisWindows.h"

#include <cmath>
#include <numbers>

namespace
{

// Fills weights with shape(i) for the cosine-sum windows, whose angle x = 2πi/(n−1) is rounded to single
// precision before its cosines are taken.
template <typename Shape> void FillCosineWindow(float* weights, int32_t n, Shape shape)
{
    if (weights == nullptr || n <= 0) return;
    // A single point would make the divisor n - 1 zero.
    if (n == 1)
    {
        weights[0] = 1;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // Dividing by n - 1 puts the last point at a full turn: n = 5 gives 0, π/2, π, 3π/2 and
        // 2π.
        const auto x = static_cast<float>(2 * std::numbers::pi * i / (n - 1));
        weights[i] = shape(x);
    }
}

} // namespace

void MakeBlackmanHarrisWindow(float* weights, int32_t n)
{
    FillCosineWindow(weights, n,
                     [](float x) {
                         return 0.35875f - 0.48829f * std::cos(x) + 0.14128f * std::cos(2 * x) -
                                0.01168f * std::cos(3 * x);
                     });
}

void MakeBlackmanWindow(float* weights, int32_t n)
{
    FillCosineWindow(weights, n,
                     [](float x) { return 0.42f - 0.5f * std::cos(x) + 0.08f * std::cos(2 * x); });
}

void MakeHammingWindow(float* weights, int32_t n)
{
    // The ends stay above zero: 0.54 - 0.46 = 0.08.
    FillCosineWindow(weights, n, [](float x) { return 0.54f - 0.46f * std::cos(x); });
}

void MakeHannWindow(float* weights, int32_t n)
{
    // For n = 5 the weights are about 0, 0.5, 1, 0.5, 0.
    FillCosineWindow(weights, n, [](float x) { return (1 - std::cos(x)) * 0.5f; });
}

void MakeTriangularWindow(float* weights, int32_t n)
{
    if (weights == nullptr || n <= 0) return;
    if (n == 1)
    {
        weights[0] = 1;
        return;
    }
    // The centre falls between two points when n is even: n = 4 gives 0, 2/3, 2/3, 0, so no weight
    // reaches 1.
    const double half = (n - 1) / 2.0;
    for (int32_t i = 0; i < n; ++i)
        weights[i] = static_cast<float>(1 - std::abs(2 * (i - half) / (n - 1)));
}

void MakeRectangularWindow(float* weights, int32_t n)
{
    for (int32_t i = 0; weights != nullptr && i < n; ++i)
        weights[i] = 1;
}
