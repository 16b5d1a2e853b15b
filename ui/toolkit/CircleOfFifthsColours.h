#pragma once

#include <cstdint>

template <typename T> class TArray;

// The twelve colours of the circle of fifths' rainbow scheme, one per position from the top, built on first
// use and never changed.
const TArray<uint32_t>& CircleOfFifthsColours();

// The colour of a segment: entry segment mod 12, entry 0 for a negative segment.
uint32_t CircleOfFifthsColour(int segment);
