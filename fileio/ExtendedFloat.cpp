#include "fileio/ExtendedFloat.h"

#include <cmath>

double ExtendedToDouble(const uint8_t bytes[10])
{
    const int32_t exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const uint32_t hi =
        (uint32_t{bytes[2]} << 24) | (uint32_t{bytes[3]} << 16) | (uint32_t{bytes[4]} << 8) | bytes[5];
    const uint32_t lo =
        (uint32_t{bytes[6]} << 24) | (uint32_t{bytes[7]} << 16) | (uint32_t{bytes[8]} << 8) | bytes[9];
    double value = 0.0;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = 1e300; // infinity and NaN alike: a rate no caller can take
    else
        value = std::ldexp(static_cast<double>(hi), exponent - 16414) +
                std::ldexp(static_cast<double>(lo), exponent - 16446);
    return (bytes[0] & 0x80) != 0 ? -value : value;
}

void DoubleToExtended(double value, uint8_t bytes[10])
{
    for (int i = 0; i < 10; ++i)
        bytes[i] = 0;
    if (value == 0.0) return;
    const int sign = std::signbit(value) ? 0x8000 : 0;
    int exponent = 0;
    double mantissa = std::frexp(std::fabs(value), &exponent);
    int32_t biased = 0;
    uint32_t hi = 0;
    uint32_t lo = 0;
    if (exponent > 16384 || !(mantissa < 1.0))
    {
        biased = sign | 0x7FFF;
    }
    else
    {
        biased = exponent + 16382;
        if (biased < 0)
        {
            mantissa = std::ldexp(mantissa, biased);
            biased = 0;
        }
        biased |= sign;
        const double scaled = std::ldexp(mantissa, 32);
        const double high = std::floor(scaled);
        hi = static_cast<uint32_t>(high);
        lo = static_cast<uint32_t>(std::floor(std::ldexp(scaled - high, 32)));
    }
    bytes[0] = static_cast<uint8_t>(biased >> 8);
    bytes[1] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 4; ++i)
    {
        bytes[2 + i] = static_cast<uint8_t>(hi >> (24 - 8 * i));
        bytes[6 + i] = static_cast<uint8_t>(lo >> (24 - 8 * i));
    }
}
