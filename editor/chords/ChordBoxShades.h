#pragma once

#include <cstdint>

// The shades of the chord boxes in a chords row: every other box a little lighter, so that neighbours of one
// chord name stay apart, and an edge darker than the box.
inline uint32_t ChordBoxShade(uint32_t colour, bool odd)
{
    const auto channel = [colour, odd](int shift)
    {
        const uint32_t c = colour >> shift & 0xFF;
        return (odd ? (c * 224 + 8160) / 256 : (c * 240 + 4080) / 256) << shift;
    };
    return (colour & 0xFF000000) | channel(16) | channel(8) | channel(0);
}

inline uint32_t ChordBoxEdge(uint32_t colour)
{
    const auto channel = [colour](int shift) { return ((colour >> shift & 0xFF) * 192 / 256) << shift; };
    return (colour & 0xFF000000) | channel(16) | channel(8) | channel(0);
}
