#pragma once

#include "model/song/TempoSegment.h"

#include <cstddef>
#include <vector>

// One complete tempo map: the segments in tick order, each starting where the previous one ends. Built whole
// by a rebuild and never changed once published (PublishedTempoMap).
struct TempoMap
{
    std::vector<TempoSegment> segments;

    bool IsEmpty() const { return segments.empty(); }
    int Count() const { return static_cast<int>(segments.size()); }
    const TempoSegment& At(int index) const { return segments[static_cast<std::size_t>(index)]; }
    const TempoSegment& First() const { return segments.front(); }
    const TempoSegment& Last() const { return segments.back(); }
};
