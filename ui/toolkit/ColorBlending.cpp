#include "ui/toolkit/ColorBlending.h"

#include "framework/ColorConversion.h"

#include <algorithm>

namespace
{

uint32_t Blend(uint32_t base, uint32_t overlay)
{
    const uint32_t a = overlay >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t b = (base >> shift) & 0xFF;
        const uint32_t o = (overlay >> shift) & 0xFF;
        out |= ((b * (256 - a) + o * a) >> 8) << shift;
    }
    return out;
}

template <typename Change> uint32_t ChangeHSV(uint32_t colour, Change change)
{
    uint8_t h, s, v;
    RGBToHSV(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), &h, &s, &v);
    change(&h, &s);
    uint8_t r, g, b;
    HSVToRGB(h, s, v, &r, &g, &b);
    return (colour & 0xFF000000) | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

} // namespace

uint32_t BlendColors(uint32_t base, uint32_t overlay)
{
    return (base & 0xFF000000) | Blend(base, overlay);
}

uint32_t BlendColorsSetAlpha(uint32_t base, uint32_t overlay, int alpha)
{
    const uint32_t a = alpha == -1 ? base >> 24 : uint32_t(alpha) & 0xFF;
    return a << 24 | Blend(base, overlay);
}

uint32_t SaturateColor(uint32_t colour, int amount)
{
    return ChangeHSV(colour,
                     [amount](uint8_t*, uint8_t* s) { *s = uint8_t(std::clamp(*s + amount, 0, 255)); });
}

uint32_t SetColorSaturation(uint32_t colour, int saturation)
{
    return ChangeHSV(colour, [saturation](uint8_t*, uint8_t* s) { *s = uint8_t(saturation); });
}

uint32_t* RotateColorHue(const uint32_t* colour, uint32_t* out, int amount)
{
    if (colour == nullptr || out == nullptr) return out;
    *out = ChangeHSV(*colour, [amount](uint8_t* h, uint8_t*) { *h = uint8_t(*h + amount); });
    return out;
}
