#include "ui/toolkit/ColorBlending.h"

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
