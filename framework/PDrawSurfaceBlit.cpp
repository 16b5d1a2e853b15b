#include "framework/PDrawSurface.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <cmath>

// Places the source's clip rectangle with its top-left corner on the destination's top-left corner, clips
// the destination to this surface and the source to its own clip and pixels, and hands the overlap to the
// blit as (source bytes, source stride, destination pixels, destination stride, width, height). The final
// ranges are checked in whole pixels against both pixel areas, so no coordinate can reach past either.
template <typename Blit>
void PDrawSurface::BlitFrom(const PDrawSurface* source, const PRect& destination, int32_t sourceBytesPerPixel,
                            Blit blit)
{
    if (fBytesPerPixel != 4 || fPixels == nullptr || source == nullptr || source->fPixels == nullptr ||
        source->fBytesPerPixel != sourceBytesPerPixel)
        return;

    PRect target;
    int32_t targetColumn = 0, targetRow = 0;
    const int32_t targetWidth = ClipBytes(destination, &target, nullptr, nullptr, &targetColumn, &targetRow);
    if (targetWidth <= 0) return;

    const double offsetX = std::floor(double(source->fClipLeft)) - std::floor(double(destination.left));
    const double offsetY = std::floor(double(source->fClipTop)) - std::floor(double(destination.top));
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY)) return;
    const PRect wanted{float(target.left + offsetX), float(target.top + offsetY),
                       float(target.right + offsetX), float(target.bottom + offsetY)};
    PRect picked;
    int32_t sourceColumn = 0, sourceRow = 0;
    if (source->ClipBytes(wanted, &picked, nullptr, nullptr, &sourceColumn, &sourceRow) <= 0) return;

    // Whole-pixel indices of both clipped areas.
    int64_t sx = sourceColumn, sy = sourceRow;
    const int64_t tx0 = targetColumn, ty0 = targetRow;
    const int64_t tx1 = tx0 + targetWidth, ty1 = ty0 + int64_t(target.bottom - target.top);
    int64_t sw = int64_t(picked.right - picked.left), sh = int64_t(picked.bottom - picked.top);

    // Source index + shift = destination index; whole numbers unless an origin is fractional.
    const double shiftX = std::floor(double(source->fOriginX) - offsetX - fOriginX + 0.5);
    const double shiftY = std::floor(double(source->fOriginY) - offsetY - fOriginY + 0.5);
    if (!(std::fabs(shiftX) < 1e12 && std::fabs(shiftY) < 1e12)) return;
    int64_t dx = sx + static_cast<int64_t>(shiftX), dy = sy + static_cast<int64_t>(shiftY);
    if (dx < tx0)
    {
        sx += tx0 - dx;
        sw -= tx0 - dx;
        dx = tx0;
    }
    if (dy < ty0)
    {
        sy += ty0 - dy;
        sh -= ty0 - dy;
        dy = ty0;
    }
    const int64_t w = std::min({sw, tx1 - dx, int64_t(source->fWidth) - sx});
    const int64_t h = std::min({sh, ty1 - dy, int64_t(source->fHeight) - sy});
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0 || dx < 0 || dy < 0 || dx + w > fWidth || dy + h > fHeight)
        return;

    const uint8_t* from =
        source->fPixels + (size_t(sy) * size_t(source->fWidth) + size_t(sx)) * size_t(sourceBytesPerPixel);
    auto* to = reinterpret_cast<uint32_t*>(fPixels) + size_t(dy) * size_t(fWidth) + size_t(dx);
    blit(from, source->fWidth * sourceBytesPerPixel, to, fWidth * 4, static_cast<int32_t>(w),
         static_cast<int32_t>(h));
}

void PDrawSurface::DrawBitmap(const PDrawSurface* bitmap, const PRect& destination, int32_t mode)
{
    BlitFrom(
        bitmap, destination, 4,
        [mode](const uint8_t* from, int32_t fromStride, uint32_t* to, int32_t toStride, int32_t w, int32_t h)
        {
            BlitPixels(mode == pixel_mode::Blend, 255, reinterpret_cast<const uint32_t*>(from), fromStride, w,
                       h, to, toStride, w, h);
        });
}

void PDrawSurface::DrawBitmapAlpha(const PDrawSurface* bitmap, const PRect& destination, uint8_t alpha)
{
    BlitFrom(bitmap, destination, 4,
             [alpha](const uint8_t* from, int32_t fromStride, uint32_t* to, int32_t toStride, int32_t w,
                     int32_t h) {
                 BlitPixels(true, alpha, reinterpret_cast<const uint32_t*>(from), fromStride, w, h, to,
                            toStride, w, h);
             });
}

void PDrawSurface::DrawAlphaMask(const PDrawSurface* mask, const PRect& destination, uint32_t colour)
{
    BlitFrom(mask, destination, 1,
             [colour](const uint8_t* from, int32_t fromStride, uint32_t* to, int32_t toStride, int32_t w,
                      int32_t h) { pixel::MaskBlendRows(from, fromStride, to, toStride / 4, w, h, colour); });
}
