#pragma once

#include "framework/PRandom.h"

#include <cstdint>
#include <numeric>
#include <vector>

// The random draws of track generation. Every one takes one step of the process-wide state, so a
// generation repeats exactly from a given state: the number and order of draws are part of the result.
namespace idea_random
{
inline float Fraction15()
{
    return RandomGlobalFraction15();
}

inline float Fraction31()
{
    return RandomDouble(nullptr);
}

// The integer part of fraction × count, at most count - 1 (0 for no elements).
inline int32_t Scaled(float fraction, int32_t count)
{
    if (count <= 0) return 0;
    const auto index = static_cast<int32_t>(fraction * static_cast<float>(count));
    return index < count ? index : count - 1;
}

// k distinct indices out of n, in random order: each draws a value, then the largest values are taken in
// turn (the first among equals).
inline std::vector<int32_t> OrderedSample(int32_t k, int32_t n)
{
    std::vector<float> values(static_cast<size_t>(n > 0 ? n : 0));
    for (float& value : values)
        value = Fraction31();
    std::vector<int32_t> picked;
    for (int32_t taken = 0; taken < k && taken < n; ++taken)
    {
        int32_t best = 0;
        for (int32_t i = 1; i < n; ++i)
            if (values[static_cast<size_t>(i)] > values[static_cast<size_t>(best)]) best = i;
        picked.push_back(best);
        values[static_cast<size_t>(best)] = -1000.0f;
    }
    return picked;
}

// Shuffles the list in place: two entries swap; longer lists swap every place with a drawn other place.
inline void Shuffle(std::vector<int32_t>& list)
{
    const auto c = static_cast<int32_t>(list.size());
    if (c == 2)
    {
        std::swap(list[0], list[1]);
        return;
    }
    if (c < 2) return;
    for (int32_t l = 0; l < c; ++l)
    {
        const float r = Fraction15();
        int32_t v = r > 0.999f ? c - 1 : static_cast<int32_t>(static_cast<float>(c) * r);
        if (v == l) v = l < c - 1 ? l + 1 : l - 1;
        std::swap(list[static_cast<size_t>(l)], list[static_cast<size_t>(v)]);
    }
}

// 0 .. count - 1, shuffled.
inline std::vector<int32_t> ShuffledIndices(int32_t count)
{
    std::vector<int32_t> list(static_cast<size_t>(count > 0 ? count : 0));
    std::iota(list.begin(), list.end(), 0);
    Shuffle(list);
    return list;
}
} // namespace idea_random
