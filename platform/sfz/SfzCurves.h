#pragma once

#include "platform/sfz/SfzRegion.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A <curve> of the instrument text: its number and the values its vNNN opcodes gave.
struct SfzCurveDefinition
{
    int32_t index = -1; // -1 until curve_index is given
    std::array<float, 128> values{};
    std::array<bool, 128> given{};
};

// Sets curve_index or one vNNN point of the curve; Unknown for any other opcode.
SfzOpcodeResult ApplySfzCurveOpcode(SfzCurveDefinition& curve, std::string_view name, std::string_view value,
                                    std::string* error);

// The curves controllers are read through: 128 values for each controller value. 0 … 6 are the format's own
// until the instrument defines them again (0 linear from 0 to 1, 1 from -1 to 1, 2 from 1 to 0, 3 from 1 to
// -1, 4 the square, 5 the square root, 6 the square root falling); a number defined nowhere is the straight
// line of 0.
class SfzCurveSet
{
public:
    SfzCurveSet();
    // The points between two given ones lie on a straight line; v000 is 0 and v127 is 1 unless given.
    void Define(const SfzCurveDefinition& curve);
    float Value(int32_t curve, int32_t value) const
    {
        if (curve < 0 || curve >= kSfzMaxCurves) curve = 0;
        return fCurves[static_cast<size_t>(curve)][static_cast<size_t>(value & 127)];
    }

private:
    std::vector<std::array<float, 128>> fCurves;
};
