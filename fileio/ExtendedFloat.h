#pragma once

#include <cstdint>

// The 80-bit IEEE 754 extended numbers of AIFF sample rates: sign and 15-bit exponent biased by 16383, then a
// 64-bit mantissa with its integer bit explicit, all big-endian.
double ExtendedToDouble(const uint8_t bytes[10]);
void DoubleToExtended(double value, uint8_t bytes[10]);
