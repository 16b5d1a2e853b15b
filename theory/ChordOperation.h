#pragma once

#include <cstdint>
#include <vector>

class Scale;

// One button of the chord operations: the intervals (bit k = k semitones above the root, k = 0 … 29) that
// mask clears and value puts back. With kChordOperationAuto in value the other value bits name chord
// degrees (bit e = degree e) whose interval is the first of that degree's candidates found in the scale.
inline constexpr uint32_t kChordOperationAuto = 0x40000000;
inline constexpr int kChordOperationIntervals = 30;

// The chord's intervals after the operation, ascending; root is the chord's pitch class, scale the one in
// force at the chord (only read by automatic operations; null adds nothing for them).
std::vector<int> ApplyChordOperationToIntervals(const std::vector<int>& intervals, int root,
                                                const Scale* scale, uint32_t value, uint32_t mask);
