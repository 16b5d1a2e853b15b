#include "framework/PDrawSurface.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <cmath>

namespace
{

uint32_t EdgeCoverage(float amount)
{
    const float v = 255.0f * amount;
    return v >= 255.0f ? 255u : (v > 0.0f ? static_cast<uint32_t>(v) : 0u);
}

uint32_t ApplyMode(uint32_t d, int32_t mode, uint32_t rgb, uint32_t alpha)
{
    switch (mode)
    {
    case pixel_mode::Copy:
        return rgb | alpha << 24;
    case pixel_mode::Blend:
        return pixel::Blend(d, rgb, alpha);
    case pixel_mode::SetAlpha:
        return pixel::SetAlpha(d, alpha);
    default:
        return pixel::MultiplyAlpha(d, alpha);
    }
}

// The colour of a ring's gradient at a position: colourFrom up to `from`, colourTo beyond `to`, each
// channel linear between them, truncated.
uint32_t GradientAt(float position, float from, uint32_t colourFrom, float to, uint32_t colourTo)
{
    if (!(position > from)) return colourFrom;
    if (position >= to) return colourTo;
    const float t = (position - from) / (to - from);
    uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float a = float(pixel::Channel(colourFrom, shift));
        const float b = float(pixel::Channel(colourTo, shift));
        const float v = a + (b - a) * t;
        colour |= (v > 0.0f ? static_cast<uint32_t>(std::min(v, 255.0f)) : 0u) << shift;
    }
    return colour;
}

} // namespace

void PDrawSurface::DrawCircle(float cx, float cy, float radius, float ringWidth, uint32_t colour,
                              int32_t mode, int32_t gradientKind, float gradientFrom, uint32_t colourFrom,
                              float gradientTo, uint32_t colourTo)
{
    if (fBytesPerPixel != 4 || mode < pixel_mode::Copy || mode > pixel_mode::MultiplyAlpha) return;
    PRect c;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(
        {cx - radius - 1.0f, cy - radius - 1.0f, cx + radius + 1.0f, cy + radius + 1.0f}, &c, &p, &skip);
    if (w <= 0 || p == nullptr) return;

    const float r = radius;
    const bool ring = ringWidth >= 0.0f;
    const bool gradient = gradientKind == 3 || gradientKind == 4;
    const uint32_t baseAlpha = gradient ? colourFrom >> 24 : colour >> 24;
    const int32_t rows = static_cast<int32_t>(c.bottom - c.top);

    for (int32_t row = 0; row < rows; ++row, p += w + skip)
    {
        const float y = c.top + float(row);
        const float ddy = y + 0.5f - cy;
        for (int32_t i = 0; i < w; ++i)
        {
            const float x = c.left + float(i);
            const float ddx = x + 0.5f - cx;
            const float d = std::sqrt(ddx * ddx + ddy * ddy);
            uint32_t& target = p[i];

            if (!ring)
            {
                uint32_t coverage = 0;
                if (d <= r - 0.5f)
                    coverage = 255;
                else if (d <= r + 0.5f)
                    coverage = EdgeCoverage(r + 0.5f - d);
                const bool inside = d <= r + 0.5f;
                switch (mode)
                {
                case pixel_mode::Copy:
                    target = inside ? (colour & 0x00FFFFFFu) | coverage << 24 : 0u;
                    break;
                case pixel_mode::Blend:
                    if (coverage > 0) target = pixel::Blend(target, colour, ((colour >> 24) * coverage) >> 8);
                    break;
                case pixel_mode::SetAlpha:
                    target = pixel::SetAlpha(target, coverage);
                    break;
                default:
                    target = pixel::MultiplyAlpha(target, coverage);
                    break;
                }
                continue;
            }

            uint32_t coverage = 0;
            bool innerEdge = false;
            if (d > r + 0.5f)
            {
                if (mode != pixel_mode::Blend) target = 0;
                continue;
            }
            if (d > r - 0.5f)
                coverage = EdgeCoverage(r + 0.5f - d);
            else if (d < r - ringWidth - 0.5f)
                continue; // the hole shows what is there
            else if (d < r - ringWidth + 0.5f)
            {
                coverage = EdgeCoverage(d - (r - ringWidth - 0.5f));
                innerEdge = true;
            }
            else
                coverage = 255;

            uint32_t rgb = colour & 0x00FFFFFFu;
            if (gradientKind == 3)
                rgb = GradientAt(x + y, gradientFrom, colourFrom, gradientTo, colourTo) & 0x00FFFFFFu;
            else if (gradientKind == 4)
                rgb = GradientAt(x - y, gradientFrom, colourFrom, gradientTo, colourTo) & 0x00FFFFFFu;
            const uint32_t alpha = gradientKind == 0 || gradient ? (coverage * baseAlpha) >> 8 : coverage;

            if (innerEdge && mode == pixel_mode::Copy)
                target = pixel::Blend(target, rgb, coverage); // merges with what the hole shows
            else
                target = ApplyMode(target, mode, rgb, alpha);
        }
    }
}

void PDrawSurface::FillCircleFromColumn(float cx, float cy, float radius, int32_t side)
{
    if (fBytesPerPixel != 4) return;
    PRect c;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(
        {cx - radius - 1.0f, cy - radius - 1.0f, cx + radius + 1.0f, cy + radius + 1.0f}, &c, &p, &skip);
    if (w <= 0 || p == nullptr) return;

    const double column = std::floor(static_cast<double>(cx)) - (side < 0 ? 1.0 : 0.0) - fOriginX;
    const int32_t rows = static_cast<int32_t>(c.bottom - c.top);
    for (int32_t row = 0; row < rows; ++row, p += w + skip)
    {
        const float y = c.top + float(row);
        const double rowIndex = std::floor(static_cast<double>(y) - fOriginY);
        const uint32_t sample = column >= 0.0 && column < fWidth && rowIndex >= 0.0 && rowIndex < fHeight
                                    ? PixelAt(static_cast<int32_t>(column), static_cast<int32_t>(rowIndex))
                                    : 0u;
        const float ddy = y + 0.5f - cy;
        for (int32_t i = 0; i < w; ++i)
        {
            const float ddx = c.left + float(i) + 0.5f - cx;
            const float d = std::sqrt(ddx * ddx + ddy * ddy);
            if (!(d <= radius + 0.5f)) continue;
            const uint32_t alpha = d > radius - 0.5f ? EdgeCoverage(radius + 0.5f - d) : 255u;
            p[i] = pixel::Blend(p[i], sample, alpha);
        }
    }
}

void PDrawSurface::DrawShadedBall(float cx, float cy, float radius, uint32_t colour)
{
    if (fBytesPerPixel != 4) return;
    PRect box;
    uint32_t* base = nullptr;
    int32_t skip = 0;
    if (ClipRect(Clip(), &box, &base, &skip) <= 0) return;
    const float r = radius;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;

    const float x0 = cx - r - 1.0f;
    const float y0 = cy - r - 1.0f;
    const float xLimit = cx + r + 1.0f;
    const float yLimit = cy + r + 1.0f;
    const float hx = cx - 0.3f * r;
    const float hy = cy - 0.3f * r;

    // Sample positions step by whole pixels from the square's corner; only those that land in the clip box
    // are visited, so a huge radius costs no more than the box.
    // Beyond 2^24 steps a float position no longer moves by whole pixels; such a ball draws nothing.
    auto range = [](float start, float limit, float low, float high, int64_t* first, int64_t* last)
    {
        const double from = std::max(0.0, std::floor(double(low) - start) - 1.0);
        const double to = std::min(std::ceil(double(limit) - start), std::ceil(double(high) - start) + 1.0);
        if (!(from < 16777216.0 && to > from)) return false;
        *first = static_cast<int64_t>(from);
        *last = static_cast<int64_t>(std::min(to, from + 65536.0));
        return true;
    };
    int64_t i0, i1, j0, j1;
    if (!range(x0, xLimit, box.left, box.right, &i0, &i1) ||
        !range(y0, yLimit, box.top, box.bottom, &j0, &j1))
        return;

    for (int64_t j = j0; j < j1; ++j)
    {
        const float y = y0 + float(j);
        if (!(y < yLimit)) break;
        const float py = std::floor(y);
        if (py < box.top || py >= box.bottom) continue;
        uint32_t* rowPixels = base + static_cast<size_t>(py - box.top) * size_t(fWidth);
        for (int64_t i = i0; i < i1; ++i)
        {
            const float x = x0 + float(i);
            if (!(x < xLimit)) break;
            const float px = std::floor(x);
            if (px < box.left || px >= box.right) continue;

            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (d > r + 0.5f) continue;
            uint32_t alpha = 255;
            if (d > r - 0.5f) alpha = 255 - EdgeCoverage(d - (r - 0.5f));

            const float h = std::sqrt((x - hx) * (x - hx) + (y - hy) * (y - hy));
            uint32_t rgb = 0;
            if (h > r)
            {
                const double v = std::trunc(static_cast<double>(h - r) * 30.0);
                const auto darken = static_cast<uint32_t>(std::fmod(v, 256.0));
                for (int shift = 0; shift < 24; shift += 8)
                    rgb |= ((pixel::Channel(colour, shift) * (256 - darken)) >> 8) << shift;
            }
            else
            {
                float q = r > 0.0f ? 1.0f / (h * 3.0f / r + 0.5f) - 0.3f : 0.0f;
                q = q > 0.0f ? (q < 1.0f ? q : 1.0f) : 0.0f;
                const auto light = static_cast<uint32_t>(q * 250.0f);
                for (int shift = 0; shift < 24; shift += 8)
                    rgb |= ((light * 255 + pixel::Channel(colour, shift) * (256 - light)) >> 8) << shift;
            }
            uint32_t& target = rowPixels[static_cast<size_t>(px - box.left)];
            target = pixel::Blend(target, rgb, alpha);
        }
    }
}
