#include "model/curves/MIDICCShapes.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCPoint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace curveshape
{
namespace
{
constexpr int kBellHalf = 8192;
constexpr int kBellEntries = 2 * kBellHalf + 1;

using BellTable = std::array<float, kBellEntries>;

const BellTable& GetBellTable()
{
    // A function-local static: built exactly once even when several threads evaluate at once.
    static const BellTable table = []
    {
        BellTable t{};
        for (int i = 0; i < kBellEntries - 1; ++i)
        {
            const double x = static_cast<double>(i - kBellHalf) / kBellHalf;
            t[i] = x == 0.0 ? 1.0f : static_cast<float>(0.17846185 + 0.18256404 * std::sin(4.5 * x) / x);
        }
        t[kBellEntries - 1] = t[0];
        return t;
    }();
    return table;
}

// pow that never sees a negative base: only ticks outside the segment produce one.
float Power(float base, float exponent)
{
    return std::pow(std::max(base, 0.0f), exponent);
}

// The eased fraction of shape 0 (and, mirrored, shape 6).
float ExponentialWeight(float f, float u)
{
    const float g = std::max(f, 0.0f);
    return u >= 1.0f ? Power(g, u) : 1.0f - Power(1.0f - g, 1.0f / u);
}

float SCurveWeight(float f, float u)
{
    const float m = 2.0f * f;
    if (f >= 0.5f)
        return u >= 1.0f ? 1.0f - 0.5f * Power(2.0f - m, u) : 0.5f + 0.5f * Power(m - 1.0f, 1.0f / u);
    return u >= 1.0f ? 0.5f * Power(m, u) : 0.5f * (1.0f - Power(1.0f - m, 1.0f / u));
}
} // namespace

float Bell(float x)
{
    if (!(x >= -1.0f && x <= 1.0f)) return 0.0f;
    const int index = static_cast<int>(x * kBellHalf + kBellHalf);
    return GetBellTable()[static_cast<size_t>(std::clamp(index, 0, kBellEntries - 1))];
}

float SegmentValue(const MIDICCPoint& p, const MIDICCPoint& n, int32_t tick)
{
    if (p.tick == n.tick) return p.value;
    const float f = static_cast<float>(static_cast<double>(tick - static_cast<int64_t>(p.tick)) /
                                       static_cast<double>(static_cast<int64_t>(n.tick) - p.tick));
    const float d = n.value - p.value;
    const float u = p.tension;
    float result = 0.0f;
    switch (static_cast<MIDICCShape>(p.shape))
    {
    case MIDICCShape::Exponential:
        result = u == 1.0f ? p.value + d * f : p.value + d * ExponentialWeight(f, u);
        break;
    case MIDICCShape::ExponentialSCurve:
        result = u == 1.0f ? p.value + d * f : p.value + d * SCurveWeight(f, u);
        break;
    case MIDICCShape::SmoothRise:
        result = p.value + d * Bell(f - 1.0f);
        break;
    case MIDICCShape::StepAtStart:
        result = n.value;
        break;
    case MIDICCShape::SmoothFall:
        result = n.value + (p.value - n.value) * Bell(f);
        break;
    case MIDICCShape::Hold:
        result = p.value;
        break;
    case MIDICCShape::MirroredExponential:
        result = n.value + (p.value - n.value) * ExponentialWeight(1.0f - f, u);
        break;
    default:
        return 0.0f;
    }
    // A tension read from a damaged file (zero, negative, not a number) must not turn into a value the
    // renderer cannot convert: such a segment holds its start value.
    return std::isfinite(result) ? result : p.value;
}
} // namespace curveshape
