#pragma once

#include <cstdint>

// The per-pixel formulas of the renderer, shared by its fills, lines, discs and blits. Pixels are
// 0xAARRGGBB with straight alpha. Every division rounds toward minus infinity; d + floor((s - d) x A / 256)
// is computed as (d x (256 - A) + s x A) >> 8, which is the same number and needs no signed arithmetic.
namespace pixel
{

constexpr uint32_t Mix(uint32_t d, uint32_t s, uint32_t a)
{
    return (d * (256 - a) + s * a) >> 8;
}

constexpr uint32_t Channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

// Blend: colour channels toward the colour by its alpha, the alpha byte toward 255 by the same amount.
constexpr uint32_t Blend(uint32_t d, uint32_t colour, uint32_t a)
{
    return Mix(Channel(d, 0), Channel(colour, 0), a) | Mix(Channel(d, 8), Channel(colour, 8), a) << 8 |
           Mix(Channel(d, 16), Channel(colour, 16), a) << 16 | Mix(Channel(d, 24), 255, a) << 24;
}

// The line blend: colour channels as Blend, the destination alpha kept.
constexpr uint32_t LineBlend(uint32_t d, uint32_t colour, uint32_t a)
{
    return Mix(Channel(d, 0), Channel(colour, 0), a) | Mix(Channel(d, 8), Channel(colour, 8), a) << 8 |
           Mix(Channel(d, 16), Channel(colour, 16), a) << 16 | (d & 0xFF000000u);
}

constexpr uint32_t SetAlpha(uint32_t d, uint32_t a)
{
    return (d & 0x00FFFFFFu) | a << 24;
}

constexpr uint32_t MultiplyAlpha(uint32_t d, uint32_t a)
{
    return (d & 0x00FFFFFFu) | ((Channel(d, 24) * a) >> 8) << 24;
}

// Bitmap blend at full global alpha: all four bytes toward the source by the source's alpha.
constexpr uint32_t BitmapBlend(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    return Mix(Channel(d, 0), Channel(s, 0), a) | Mix(Channel(d, 8), Channel(s, 8), a) << 8 |
           Mix(Channel(d, 16), Channel(s, 16), a) << 16 | Mix(Channel(d, 24), a, a) << 24;
}

// Global alpha g below 255: m = (g x source alpha) >> 1 and each byte d + floor((s - d) x m / 32768).
constexpr uint32_t GlobalAlphaBlend(uint32_t d, uint32_t s, uint32_t g)
{
    const uint32_t m = (g * (s >> 24)) >> 1;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= ((Channel(d, shift) * (32768 - m) + Channel(s, shift) * m) >> 15) << shift;
    return result;
}

// Mask blit: A = (mask x colour alpha) >> 8; colour channels as Blend with A; the alpha byte moves toward
// (colour alpha OR A) by A.
constexpr uint32_t MaskBlend(uint32_t d, uint32_t colour, uint32_t mask)
{
    const uint32_t ca = colour >> 24;
    const uint32_t a = (mask * ca) >> 8;
    return Mix(Channel(d, 0), Channel(colour, 0), a) | Mix(Channel(d, 8), Channel(colour, 8), a) << 8 |
           Mix(Channel(d, 16), Channel(colour, 16), a) << 16 | Mix(Channel(d, 24), ca | a, a) << 24;
}

// Rows of the blits, with SIMD where it pays; the same numbers as the formulas above.
// Strides in bytes for the mask and in pixels for the destination.
void MaskBlendRows(const uint8_t* mask, int32_t maskStride, uint32_t* destination, int32_t destinationStride,
                   int32_t width, int32_t height, uint32_t colour);
void GlobalAlphaRow(const uint32_t* source, uint32_t* destination, int32_t count, uint32_t alpha);

} // namespace pixel
