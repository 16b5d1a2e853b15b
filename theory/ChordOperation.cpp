/*
 * Removes the intervals named in mask, adds those asked for by value, and returns an ascending
 * list without duplicates. The bits of value are read as plain semitone offsets or, when
 * kChordOperationAuto is set, as degrees looked up in the scale. Clearing comes before adding, so
 * an interval set in both mask and value ends up in the chord.
 */
#include "theory/ChordOperation.h"

#include "theory/Scale.h"

#include <algorithm>
#include <array>

namespace
{
// The intervals a degree may take, the plain one first (8, 10 and 12 take none).
const std::vector<int>& DegreeCandidates(int degree)
{
    static const std::array<std::vector<int>, 14> candidates = {{
        {},
        {0},
        {2, 1},
        {4, 3},
        {5},
        {7, 6, 8},
        {9},
        {11, 10},
        {},
        {14, 13, 15},
        {},
        {17, 16, 18},
        {},
        {21, 20, 22},
    }};
    return candidates[static_cast<size_t>(degree)];
}
} // namespace

std::vector<int> ApplyChordOperationToIntervals(const std::vector<int>& intervals, int root,
                                                const Scale* scale, uint32_t value, uint32_t mask)
{
    std::vector<int> result;
    for (int interval : intervals)
    {
        // Intervals outside 0 to 29 have no mask bit and are kept; the range test also keeps the
        // shift valid.
        const bool cleared =
            interval >= 0 && interval < kChordOperationIntervals && (mask >> interval & 1) != 0;
        if (!cleared && std::find(result.begin(), result.end(), interval) == result.end())
            result.push_back(interval);
    }
    auto add = [&](int interval)
    {
        if (std::find(result.begin(), result.end(), interval) == result.end()) result.push_back(interval);
    };
    if ((value & kChordOperationAuto) != 0)
    {
        for (int degree = 1; degree <= 13; ++degree)
        {
            // For degree 3, 4 is added if the scale holds root + 4, else 3 if it holds root + 3,
            // else nothing.
            if ((value >> degree & 1) == 0 || scale == nullptr) continue;
            for (int candidate : DegreeCandidates(degree))
                if (scale->ContainsNote(root + candidate))
                {
                    add(candidate);
                    break;
                }
        }
    }
    else
        for (int k = 0; k < kChordOperationIntervals; ++k)
            if ((value >> k & 1) != 0) add(k);
    std::sort(result.begin(), result.end());
    return result;
}
