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

// The sRGB transfer function with clamping: 0 for x <= 0 or NaN, 1 for x >= 1.
float LinearToSRGB(float linear);

// An sRGB colour (0xAARRGGBB) in OKLCh: hue in degrees (0 to 360), chroma, lightness, alpha (0 to 1).
void ColorToHCL(const uint32_t* colour, float* hue, float* chroma, float* lightness, float* alpha);
