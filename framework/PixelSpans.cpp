#include "framework/PDrawSurface.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The spans carry almost every pixel of the user interface. The SIMD paths compute exactly the scalar
// formulas of PixelBlend.h: every intermediate d x (256 - A) + s x A stays below 65536, so 16-bit lanes hold
// it without saturation.

void FillPixels(uint32_t* pixels, int32_t count, uint32_t value)
{
    if (pixels == nullptr || count <= 0) return;
    std::fill_n(pixels, count, value);
}

void BlendPixel(uint32_t* pixel, uint32_t colour)
{
    if (pixel == nullptr) return;
    *pixel = pixel::Blend(*pixel, colour, colour >> 24);
}

void FillPixelsBlended(uint32_t* pixels, int32_t count, uint32_t colour)
{
    if (pixels == nullptr || count <= 0) return;
    const uint32_t a = colour >> 24;
    int32_t i = 0;
#if defined(__SSE2__)
    // Per byte: (d x (256 - A) + s' x A) >> 8, where s' is the colour with its alpha byte raised to 255.
    const __m128i zero = _mm_setzero_si128();
    const __m128i inverse = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i source = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour | 0xFF000000u)), zero);
    const __m128i sourceTimesA =
        _mm_mullo_epi16(_mm_unpacklo_epi64(source, source), _mm_set1_epi16(static_cast<short>(a)));
    for (; i + 4 <= count; i += 4)
    {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), sourceTimesA), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), sourceTimesA), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i)
        pixels[i] = pixel::Blend(pixels[i], colour, a);
}

namespace
{

void BlendRow(const uint32_t* source, uint32_t* destination, int32_t count)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        __m128i result[2];
        for (int half = 0; half < 2; ++half)
        {
            const __m128i s16 = half == 0 ? _mm_unpacklo_epi8(s, zero) : _mm_unpackhi_epi8(s, zero);
            const __m128i d16 = half == 0 ? _mm_unpacklo_epi8(d, zero) : _mm_unpackhi_epi8(d, zero);
            // Each pixel's alpha into all four of its lanes.
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
            result[half] = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(k256, a)), _mm_mullo_epi16(s16, a)), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(result[0], result[1]));
    }
#endif
    for (; i < count; ++i)
        destination[i] = pixel::BitmapBlend(destination[i], source[i]);
}

} // namespace

void BlitPixels(bool blend, int32_t alpha, const uint32_t* source, int32_t sourceStride, int32_t width,
                int32_t height, uint32_t* destination, int32_t destinationStride, int32_t destinationWidth,
                int32_t destinationHeight)
{
    if (alpha <= 0 || source == nullptr || destination == nullptr) return;
    const int32_t w = std::min(width, destinationWidth);
    const int32_t h = std::min(height, destinationHeight);
    if (w <= 0 || h <= 0 || sourceStride <= 0 || destinationStride <= 0) return;

    const size_t rowBytes = static_cast<size_t>(w) * 4;
    int32_t runs = h;
    int32_t runLength = w;
    // Rows that follow one another without a gap in both blocks are one run.
    if (static_cast<size_t>(sourceStride) == rowBytes && static_cast<size_t>(destinationStride) == rowBytes &&
        static_cast<int64_t>(w) * h <= INT32_MAX)
    {
        runs = 1;
        runLength = w * h;
    }

    const auto* s = reinterpret_cast<const uint8_t*>(source);
    auto* d = reinterpret_cast<uint8_t*>(destination);
    for (int32_t row = 0; row < runs; ++row)
    {
        const auto* src =
            reinterpret_cast<const uint32_t*>(s + static_cast<size_t>(row) * size_t(sourceStride));
        auto* dst = reinterpret_cast<uint32_t*>(d + static_cast<size_t>(row) * size_t(destinationStride));
        if (alpha < 255)
            pixel::GlobalAlphaRow(src, dst, runLength, static_cast<uint32_t>(alpha));
        else if (blend)
            BlendRow(src, dst, runLength);
        else
            std::memmove(dst, src, static_cast<size_t>(runLength) * 4);
    }
}

void pixel::GlobalAlphaRow(const uint32_t* source, uint32_t* destination, int32_t count, uint32_t alpha)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // d + floor((s - d) x m / 32768) as d + mulhi(2 (s - d), m): the high half of the signed 16-bit product
    // is the floor of the quotient, and 2 (s - d) and m < 32768 both fit 16 bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i g = _mm_set1_epi16(static_cast<short>(alpha));
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        __m128i result[2];
        for (int half = 0; half < 2; ++half)
        {
            const __m128i s16 = half == 0 ? _mm_unpacklo_epi8(s, zero) : _mm_unpackhi_epi8(s, zero);
            const __m128i d16 = half == 0 ? _mm_unpacklo_epi8(d, zero) : _mm_unpackhi_epi8(d, zero);
            const __m128i sourceAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
            const __m128i m = _mm_srli_epi16(_mm_mullo_epi16(g, sourceAlpha), 1);
            const __m128i twiceDelta = _mm_slli_epi16(_mm_sub_epi16(s16, d16), 1);
            result[half] = _mm_add_epi16(d16, _mm_mulhi_epi16(twiceDelta, m));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(result[0], result[1]));
    }
#endif
    for (; i < count; ++i)
        destination[i] = pixel::GlobalAlphaBlend(destination[i], source[i], alpha);
}

void pixel::MaskBlendRows(const uint8_t* mask, int32_t maskStride, uint32_t* destination,
                          int32_t destinationStride, int32_t width, int32_t height, uint32_t colour)
{
#if defined(__SSE2__)
    // Per pixel A = (mask x colour alpha) >> 8 and the source (colour channels, alpha byte colour alpha | A);
    // then (d x (256 - A) + source x A) >> 8 in every lane, as in the blend spans.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i colourAlpha = _mm_set1_epi16(static_cast<short>(colour >> 24));
    const __m128i rgb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour & 0x00FFFFFFu)), zero);
    const __m128i rgb2 = _mm_unpacklo_epi64(rgb, rgb);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
#endif
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* m = mask + size_t(row) * size_t(maskStride);
        uint32_t* d = destination + size_t(row) * size_t(destinationStride);
        int32_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= width; i += 4)
        {
            uint32_t m4;
            std::memcpy(&m4, m + i, 4);
            if (m4 == 0) continue; // the empty parts of glyphs
            // The four mask bytes widened to 16 bits, each repeated over its pixel's four lanes.
            const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), zero);
            const __m128i a16 = _mm_srli_epi16(_mm_mullo_epi16(m16, colourAlpha), 8);
            const __m128i aPairs = _mm_unpacklo_epi16(a16, a16);
            const __m128i aLo = _mm_unpacklo_epi32(aPairs, aPairs);
            const __m128i aHi = _mm_unpackhi_epi32(aPairs, aPairs);
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i sourceLo =
                _mm_or_si128(rgb2, _mm_and_si128(alphaLanes, _mm_or_si128(colourAlpha, aLo)));
            const __m128i sourceHi =
                _mm_or_si128(rgb2, _mm_and_si128(alphaLanes, _mm_or_si128(colourAlpha, aHi)));
            const __m128i lo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_sub_epi16(k256, aLo)),
                              _mm_mullo_epi16(sourceLo, aLo)),
                8);
            const __m128i hi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_sub_epi16(k256, aHi)),
                              _mm_mullo_epi16(sourceHi, aHi)),
                8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < width; ++i)
            if (m[i] != 0) d[i] = pixel::MaskBlend(d[i], colour, m[i]);
    }
}
