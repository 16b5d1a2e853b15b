#include "platform/sfz/SfzCurves.h"

#include <cctype>
#include <cmath>

namespace
{

std::string CurveValueShown(std::string_view value)
{
    constexpr size_t kShown = 40;
    return value.size() <= kShown ? std::string(value) : std::string(value.substr(0, kShown)) + "...";
}

// Curve values beyond this are no curve an instrument means.
constexpr double kMaxCurveValue = 1000.0;

} // namespace

SfzOpcodeResult ApplySfzCurveOpcode(SfzCurveDefinition& curve, std::string_view name, std::string_view value,
                                    std::string* error)
{
    auto fail = [&](const std::string& why)
    {
        if (error != nullptr) *error = why;
        return SfzOpcodeResult::Invalid;
    };
    double number = 0;
    const bool numeric = ParseSfzNumber(value, &number);
    if (name == "curve_index")
    {
        if (!numeric || number != std::floor(number) || number < 0 || number >= kSfzMaxCurves)
            return fail("value " + CurveValueShown(value) +
                        " of curve_index is not a curve number from 0 to " +
                        std::to_string(kSfzMaxCurves - 1));
        curve.index = static_cast<int32_t>(number);
        return SfzOpcodeResult::Applied;
    }
    if (name.size() < 2 || name.size() > 4 || name[0] != 'v') return SfzOpcodeResult::Unknown;
    int32_t point = 0;
    for (char c : name.substr(1))
    {
        if (!std::isdigit(static_cast<unsigned char>(c))) return SfzOpcodeResult::Unknown;
        point = point * 10 + (c - '0');
    }
    if (point > 127) return SfzOpcodeResult::Unknown;
    if (!numeric || std::fabs(number) > kMaxCurveValue)
        return fail("value " + CurveValueShown(value) + " of " + std::string(name) + " is not a curve value");
    curve.values[static_cast<size_t>(point)] = static_cast<float>(number);
    curve.given[static_cast<size_t>(point)] = true;
    return SfzOpcodeResult::Applied;
}

SfzCurveSet::SfzCurveSet() : fCurves(static_cast<size_t>(kSfzMaxCurves))
{
    for (size_t i = 0; i < 128; ++i)
    {
        const double x = static_cast<double>(i) / 127.0;
        const auto set = [&](size_t curve, double y) { fCurves[curve][i] = static_cast<float>(y); };
        for (size_t curve = 7; curve < fCurves.size(); ++curve)
            set(curve, x);
        set(0, x);
        set(1, 2 * x - 1);
        set(2, 1 - x);
        set(3, 1 - 2 * x);
        set(4, x * x);
        set(5, std::sqrt(x));
        set(6, std::sqrt(1 - x));
    }
}

void SfzCurveSet::Define(const SfzCurveDefinition& curve)
{
    if (curve.index < 0 || curve.index >= kSfzMaxCurves) return;
    std::array<float, 128> values = curve.values;
    std::array<bool, 128> given = curve.given;
    if (!given[0]) values[0] = 0.0f;
    if (!given[127]) values[127] = 1.0f;
    given[0] = given[127] = true;
    size_t last = 0;
    for (size_t i = 1; i < 128; ++i)
    {
        if (!given[i]) continue;
        for (size_t j = last + 1; j < i; ++j)
            values[j] = values[last] + (values[i] - values[last]) * static_cast<float>(j - last) /
                                           static_cast<float>(i - last);
        last = i;
    }
    fCurves[static_cast<size_t>(curve.index)] = values;
}
