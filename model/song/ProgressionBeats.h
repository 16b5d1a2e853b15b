#pragma once

#include <cstdint>
#include <span>
#include <vector>

// How many beats each chord of a progression gets when the progression is fitted into a part of `beats`
// beats in a bar of `numerator` beats: bar-shaped lengths (whole, half and quarter bars) where they fit,
// the most consonant chords getting the longer ones. Ties are broken by the global random state.
struct BeatDistribution
{
    std::vector<int32_t> beats;
    // Beats the shortening could not take away; above 0 means the progression did not fit.
    int32_t remaining = 0;
};

// weights: one per chord (their consonance), at least two chords.
BeatDistribution DistributeBeats(int numerator, int64_t beats, std::span<const float> weights);
