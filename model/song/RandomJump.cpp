#include "model/song/RandomJump.h"

#include <array>

namespace
{
// 128 bits: the two state words.
struct Bits
{
    uint64_t lo = 0; // s0
    uint64_t hi = 0; // s1
};

// A 128 × 128 matrix over GF(2), one column per state bit.
using Matrix = std::array<Bits, 128>;

Bits Apply(const Matrix& m, Bits v)
{
    Bits out;
    for (int j = 0; j < 128; ++j)
    {
        const uint64_t word = j < 64 ? v.lo : v.hi;
        if (((word >> (j & 63)) & 1u) == 0) continue;
        out.lo ^= m[static_cast<size_t>(j)].lo;
        out.hi ^= m[static_cast<size_t>(j)].hi;
    }
    return out;
}

// The step's matrix raised to 2^0 … 2^63.
const std::array<Matrix, 64>& StepPowers()
{
    static const std::array<Matrix, 64> powers = []
    {
        std::array<Matrix, 64> p{};
        for (int j = 0; j < 128; ++j)
        {
            RandomState unit{j < 64 ? uint64_t{1} << j : 0, j >= 64 ? uint64_t{1} << (j - 64) : 0};
            RandomStep(unit);
            p[0][static_cast<size_t>(j)] = {unit.s0, unit.s1};
        }
        for (size_t i = 1; i < p.size(); ++i)
            for (size_t j = 0; j < 128; ++j)
                p[i][j] = Apply(p[i - 1], p[i - 1][j]);
        return p;
    }();
    return powers;
}
} // namespace

void RandomJump(RandomState& state, uint64_t steps)
{
    if (steps == 0) return;
    // A few steps are cheaper taken one by one.
    if (steps <= 256)
    {
        for (uint64_t i = 0; i < steps; ++i)
            RandomStep(state);
        return;
    }
    const std::array<Matrix, 64>& powers = StepPowers();
    Bits v{state.s0, state.s1};
    for (size_t i = 0; i < 64; ++i)
        if (((steps >> i) & 1u) != 0) v = Apply(powers[i], v);
    state = {v.lo, v.hi};
}
