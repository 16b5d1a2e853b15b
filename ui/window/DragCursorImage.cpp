#include "ui/window/DragCursorImage.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UICursor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kCornerRadius = 3;

// The share of the pixel inside the circle of the corner, sampled 4 x 4.
float CornerCoverage(float px, float py, float cx, float cy)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
        {
            const float x = px + (static_cast<float>(sx) + 0.5f) / 4 - cx;
            const float y = py + (static_cast<float>(sy) + 0.5f) / 4 - cy;
            if (x * x + y * y <= float(kCornerRadius * kCornerRadius)) ++hits;
        }
    return static_cast<float>(hits) / 16;
}

uint32_t ScaleAlpha(uint32_t pixel, float share)
{
    const auto alpha = static_cast<uint32_t>(std::lround(static_cast<float>(pixel >> 24) * share));
    return (std::min<uint32_t>(alpha, 255) << 24) | (pixel & 0xFFFFFF);
}

// Straight-alpha "over" of a pixel of the arrow onto the picture.
uint32_t BlendOver(uint32_t under, uint32_t over)
{
    const uint32_t oa = over >> 24;
    if (oa == 0) return under;
    const uint32_t ua = under >> 24;
    const uint32_t outA255 = oa * 255 + ua * (255 - oa); // alpha × 255
    if (outA255 == 0) return 0;
    uint32_t result = (((outA255 + 127) / 255) & 0xFF) << 24;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t oc = (over >> shift) & 0xFF;
        const uint32_t uc = (under >> shift) & 0xFF;
        const uint32_t channel = (oc * oa * 255 + uc * ua * (255 - oa) + outA255 / 2) / outA255;
        result |= std::min<uint32_t>(channel, 255) << shift;
    }
    return result;
}
} // namespace

uint32_t FadeDragPixel(uint32_t pixel)
{
    const uint32_t faded = (pixel >> 1) + (pixel >> 2) + (pixel >> 3);
    return (faded & 0xFF000000u) | (pixel & 0x00FFFFFFu);
}

bool BuildDragCursorImage(const PDrawSurface& image, int32_t hotX, int32_t hotY, drag_cursor_image* out)
{
    if (out == nullptr || image.Pixels() == nullptr || image.Width() <= 0 || image.Height() <= 0)
        return false;
    // Cut to the largest side a cursor may have, keeping the hot spot inside.
    const int32_t width = std::min(image.Width(), kMaxDragCursorSide);
    const int32_t height = std::min(image.Height(), kMaxDragCursorSide);
    const int32_t left = std::clamp(hotX - width / 2, 0, image.Width() - width);
    const int32_t top = std::clamp(hotY - height / 2, 0, image.Height() - height);
    out->width = width;
    out->height = height;
    out->hotX = std::clamp(hotX - left, 0, width - 1);
    out->hotY = std::clamp(hotY - top, 0, height - 1);
    out->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out->pixels[static_cast<size_t>(y) * width + x] = image.PixelAt(left + x, top + y);

    // The corners: each 3 x 3 corner square keeps only what lies inside the circle of radius 3 whose centre
    // is 3 pixels in from both edges.
    auto round = [&](int32_t x0, int32_t y0, float cx, float cy)
    {
        for (int32_t y = y0; y < y0 + kCornerRadius; ++y)
            for (int32_t x = x0; x < x0 + kCornerRadius; ++x)
            {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                uint32_t& pixel = out->pixels[static_cast<size_t>(y) * width + x];
                pixel = ScaleAlpha(pixel, CornerCoverage(float(x), float(y), cx, cy));
            }
    };
    const auto r = static_cast<float>(kCornerRadius);
    round(0, 0, r, r);
    round(width - kCornerRadius, 0, float(width) - r, r);
    round(0, height - kCornerRadius, r, float(height) - r);
    round(width - kCornerRadius, height - kCornerRadius, float(width) - r, float(height) - r);

    for (uint32_t& pixel : out->pixels)
        pixel = FadeDragPixel(pixel);

    cursor_image arrow;
    if (UICursor::GetDragArrowImage(&arrow))
        for (int32_t y = 0; y < arrow.height; ++y)
            for (int32_t x = 0; x < arrow.width; ++x)
            {
                const int32_t tx = out->hotX + x;
                const int32_t ty = out->hotY + y;
                if (tx >= width || ty >= height) continue;
                uint32_t& pixel = out->pixels[static_cast<size_t>(ty) * width + tx];
                pixel = BlendOver(pixel, arrow.pixels[static_cast<size_t>(y) * arrow.width + x]);
            }
    return true;
}
