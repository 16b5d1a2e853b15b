#include "ui/window/DragCursorImage.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UICursor.h"

#include <algorithm>
#include <climits>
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

namespace
{
// The image's pixel at (x, y) with its corners rounded: each 3 x 3 corner square keeps only what lies inside
// the circle of radius 3 whose centre is 3 pixels in from both edges.
uint32_t RoundedPixel(const PDrawSurface& image, int32_t x, int32_t y)
{
    const uint32_t pixel = image.PixelAt(x, y);
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const bool left = x < kCornerRadius;
    const bool right = x >= width - kCornerRadius;
    const bool top = y < kCornerRadius;
    const bool bottom = y >= height - kCornerRadius;
    if (!(left || right) || !(top || bottom)) return pixel;
    const auto r = static_cast<float>(kCornerRadius);
    const float cx = left ? r : float(width) - r;
    const float cy = top ? r : float(height) - r;
    return ScaleAlpha(pixel, CornerCoverage(float(x), float(y), cx, cy));
}

bool Drawable(const PDrawSurface* image)
{
    return image != nullptr && image->Pixels() != nullptr && image->Width() > 0 && image->Height() > 0;
}
} // namespace

bool BuildDragPicture(const PDrawSurface* image, int32_t hotX, int32_t hotY, const PDrawSurface* second,
                      const PDrawSurface* third, drag_cursor_image* out)
{
    if (out == nullptr) return false;
    // Bottom first: the third image, then the second, then the image itself on top.
    struct layer
    {
        const PDrawSurface* image;
        int32_t offset;
    };
    const layer layers[] = {{third, 2 * kDragPileStep}, {second, kDragPileStep}, {image, 0}};
    int32_t left = INT32_MAX;
    int32_t top = INT32_MAX;
    int32_t right = INT32_MIN;
    int32_t bottom = INT32_MIN;
    for (const layer& each : layers)
    {
        if (!Drawable(each.image)) continue;
        left = std::min(left, each.offset);
        top = std::min(top, each.offset);
        right = std::max(right, each.offset + each.image->Width());
        bottom = std::max(bottom, each.offset + each.image->Height());
    }
    if (left == INT32_MAX) return false;
    out->width = right - left;
    out->height = bottom - top;
    out->hotX = hotX - left;
    out->hotY = hotY - top;
    out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    for (const layer& each : layers)
    {
        if (!Drawable(each.image)) continue;
        const int32_t dx = each.offset - left;
        const int32_t dy = each.offset - top;
        for (int32_t y = 0; y < each.image->Height(); ++y)
            for (int32_t x = 0; x < each.image->Width(); ++x)
            {
                uint32_t& pixel = out->pixels[static_cast<size_t>(y + dy) * static_cast<size_t>(out->width) +
                                              static_cast<size_t>(x + dx)];
                pixel = BlendOver(pixel, RoundedPixel(*each.image, x, y));
            }
    }
    for (uint32_t& pixel : out->pixels)
        pixel = FadeDragPixel(pixel);
    return true;
}

void DragCursorFromPicture(const drag_cursor_image& picture, drag_cursor_image* out)
{
    if (out == nullptr) return;
    // Cut to the largest side a cursor may have, keeping the hot spot inside.
    const int32_t width = std::min(picture.width, kMaxDragCursorSide);
    const int32_t height = std::min(picture.height, kMaxDragCursorSide);
    const int32_t left = std::clamp(picture.hotX - width / 2, 0, picture.width - width);
    const int32_t top = std::clamp(picture.hotY - height / 2, 0, picture.height - height);
    out->width = width;
    out->height = height;
    out->hotX = std::clamp(picture.hotX - left, 0, std::max(width - 1, 0));
    out->hotY = std::clamp(picture.hotY - top, 0, std::max(height - 1, 0));
    out->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                picture.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(picture.width) +
                               static_cast<size_t>(left + x)];

    cursor_image arrow;
    if (UICursor::GetDragArrowImage(&arrow))
        for (int32_t y = 0; y < arrow.height; ++y)
            for (int32_t x = 0; x < arrow.width; ++x)
            {
                const int32_t tx = out->hotX + x;
                const int32_t ty = out->hotY + y;
                if (tx >= width || ty >= height) continue;
                uint32_t& pixel = out->pixels[static_cast<size_t>(ty) * static_cast<size_t>(width) +
                                              static_cast<size_t>(tx)];
                pixel = BlendOver(pixel, arrow.pixels[static_cast<size_t>(y) * arrow.width + x]);
            }
}

bool BuildDragCursorImage(const PDrawSurface& image, int32_t hotX, int32_t hotY, drag_cursor_image* out)
{
    drag_cursor_image picture;
    if (out == nullptr || !BuildDragPicture(&image, hotX, hotY, nullptr, nullptr, &picture)) return false;
    DragCursorFromPicture(picture, out);
    return true;
}
