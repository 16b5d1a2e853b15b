#pragma once

#include <algorithm>

// A closed range of times [start, end]; (0, -1) is the empty range.
template <typename T> struct TimeRange
{
    T start = 0;
    T end = -1;

    bool IsEmpty() const { return end < start; }

    // The overlap of two ranges, or the empty range. A single-tick range overlaps when its tick lies in
    // [other.start, other.end); otherwise other must start inside this range, end inside it (after its
    // start) or enclose it.
    TimeRange Intersect(const TimeRange& other) const
    {
        const bool overlaps = start == end ? (start >= other.start && start < other.end)
                                           : ((other.start >= start && other.start < end) ||
                                              (other.end > start && other.end <= end) ||
                                              (other.start < start && other.end > end));
        if (!overlaps) return TimeRange{};
        return TimeRange{std::max(start, other.start), std::min(end, other.end)};
    }
};
