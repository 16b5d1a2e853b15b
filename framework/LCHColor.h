#pragma once

#include <cstdint>

// A colour in the OKLCh space: hue in degrees, chroma, lightness, alpha (0 to 1), in that order.
struct LCHColor
{
    float hue = 0.0f;
    float chroma = 0.0f;
    float lightness = 0.0f;
    float alpha = 1.0f;

    // Through OKLab and linear sRGB, sRGB-encoded and clamped per channel; each channel and the alpha become
    // trunc(value x 255). NaN components give 0 for that channel.
    uint32_t ToARGB() const;
};
