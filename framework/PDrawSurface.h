#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct LCHColor;

// Colours are 0xAARRGGBB with straight alpha; in memory a pixel is the bytes B, G, R, A. Coordinates are
// float pixels, a pixel (x, y) covering [x, x + 1) x [y, y + 1).

// The pixel modes of the fills. Any other value draws nothing.
namespace pixel_mode
{
constexpr int32_t Copy = 0;
constexpr int32_t Blend = 1;
constexpr int32_t SetAlpha = 2;
constexpr int32_t MultiplyAlpha = 3;
} // namespace pixel_mode

// A rectangle of pixels placed in a coordinate space, with a clip rectangle. Colour surfaces have 4 bytes per
// pixel; glyph masks 1 (they are only ever a blit source: every drawing call on a mask surface draws
// nothing). Rows are width x bytes-per-pixel bytes, top row first, no padding.
//
// Every drawing call clips to the clip rectangle and to the pixel area first, so no rectangle, line or blit
// writes outside the pixels, whatever its coordinates (NaN, infinite or huge ones included). A surface
// without pixels (never set up, or a failed set-up) draws nothing.
class PDrawSurface
{
public:
    // Largest width or height a surface accepts; the byte size is computed in size_t below this bound.
    static constexpr int32_t kMaxDimension = 16384;

    PDrawSurface() = default;
    ~PDrawSurface();
    PDrawSurface(const PDrawSurface&) = delete;
    PDrawSurface& operator=(const PDrawSurface&) = delete;
    PDrawSurface(PDrawSurface&& other) noexcept;
    PDrawSurface& operator=(PDrawSurface&& other) noexcept;

    // Origin = bounds left/top, size = trunc(right - left) x trunc(bottom - top), clip = bounds; the pixels
    // stay the caller's. False (and a surface without pixels) when the bounds are not finite, the size is
    // negative or above kMaxDimension, or the pointer is null for a non-empty size.
    bool InitWithPixels(const PRect& bounds, uint32_t* pixels);
    // The same for a one-byte-per-pixel coverage mask (a glyph bitmap), used as a DrawAlphaMask source.
    bool InitWithMask(const PRect& bounds, const uint8_t* mask);
    // As InitWithPixels, with zero-filled (transparent black) pixels of its own. When the size is out of
    // bounds or the allocation fails it reports false and falls back to an owned 100 x 100 surface at
    // (0, 0); when even that fails the surface has no pixels and draws nothing.
    bool InitFromRect(const PRect& bounds);
    // Sets origin, size and clip from the bounds and allocates new zero-filled pixels; as InitFromRect.
    bool Reset(const PRect& bounds);
    // Origin, size and clip from the bounds and no pixels: a picture that failed to render keeps the size it
    // was asked for, so that layouts built around it do not change, and draws nothing. False (and an empty
    // surface) when the bounds are not finite or out of bounds.
    bool InitWithoutPixels(const PRect& bounds);

    PPoint Origin() const { return {fOriginX, fOriginY}; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BytesPerPixel() const { return fBytesPerPixel; }
    // The pixel area in coordinates: origin to origin + size.
    PRect Bounds() const;
    bool OwnsPixels() const { return fOwned != nullptr; }
    bool HasPixels() const { return fPixels != nullptr; }

    // Drawing is limited to the clip rectangle (ClipRect also limits to the pixel area).
    PRect Clip() const { return {fClipLeft, fClipTop, fClipRight, fClipBottom}; }
    void SetClip(const PRect& clip);

    // Colour pixels (null for a mask surface or one without pixels).
    uint32_t* Pixels() { return fBytesPerPixel == 4 ? reinterpret_cast<uint32_t*>(fPixels) : nullptr; }
    const uint32_t* Pixels() const
    {
        return fBytesPerPixel == 4 ? reinterpret_cast<const uint32_t*>(fPixels) : nullptr;
    }
    // Raw bytes, any bytes per pixel.
    const uint8_t* Bytes() const { return fPixels; }
    // The pixel at column x, row y of the pixel area (not coordinates); 0 outside or for a mask surface.
    uint32_t PixelAt(int32_t x, int32_t y) const;

    // Clips `in` as every drawing call does: to the clip rectangle and the pixel area, left and top rounded
    // down and right and bottom up. Gives the clipped rectangle in *out ({0, 0, -1, -1} when empty), the
    // address of its first pixel in *pixel (null when empty, and for a mask surface), and the row skip:
    // pixels from the end of one clipped row to the start of the next. Returns the clipped width in pixels (0
    // when empty). Any output pointer may be null.
    int32_t ClipRect(const PRect& in, PRect* out, uint32_t** pixel, int32_t* rowSkip) const;
    // The same, returning the clipped rectangle.
    PRect ClipToSurface(PRect* out, const PRect& in, uint32_t** pixel, int32_t* rowSkip) const;

    // Fills and shapes. Mode: pixel_mode.
    PRect FillRect(const PRect& rect, int32_t mode, uint32_t colour);
    void FrameRect(const PRect& rect, int32_t mode, uint32_t colour);
    // Diagonal stripes: the pixel at offset (dx, dy) from the top-left corner is painted when
    // ((dx + dy) & (8p + 7)) <= 2p. Modes Copy and Blend only.
    void FillHatched(const PRect& rect, int32_t mode, uint32_t colour, uint8_t pattern);
    void FillVerticalGradient(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom,
                              uint32_t colourTo);
    void FillHorizontalGradient(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom,
                                uint32_t colourTo);
    PRect FillGradientRect(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom, uint32_t colourTo);
    // Rounds the rectangle's left and right in place (floor(value + 0.5)).
    void FillOKLChGradient(PRect* rect, const LCHColor& from, const LCHColor& to);
    // A vertical gradient with the top two corners rounded (radius 4).
    void FillTabShape(float left, float top, float right, float bottom, uint32_t colourTop,
                      uint32_t colourBottom, int32_t mode);

    // Lines. DrawLine: Bresenham within bounds and the clip, modes Copy and Blend (the line blend).
    void DrawLine(const PRect& bounds, PPoint from, PPoint to, int32_t mode, uint32_t colour);
    // Anti-aliased (Wu); only the colour's red, green and blue are used.
    void DrawLineAA(float x1, float y1, float x2, float y2, uint32_t colour);
    void DrawThickLineAA(float x1, float y1, float x2, float y2, uint32_t colour, int32_t width);

    // An anti-aliased disc (ringWidth < 0) or ring. gradientKind 3 colours by x + y, 4 by x - y, between
    // gradientFrom (colourFrom) and gradientTo (colourTo).
    void DrawCircle(float cx, float cy, float radius, float ringWidth, uint32_t colour, int32_t mode,
                    int32_t gradientKind = 0, float gradientFrom = 0.0f, uint32_t colourFrom = 0,
                    float gradientTo = 0.0f, uint32_t colourTo = 0);
    // A disc coloured per row by the pixel already at column cx (side >= 0) or cx - 1 (side < 0).
    void FillCircleFromColumn(float cx, float cy, float radius, int32_t side);
    // A ball lit from the upper left.
    void DrawShadedBall(float cx, float cy, float radius, uint32_t colour);

    // Blits. The bitmap's clip rectangle is the picture; its top-left corner lands on the destination's.
    // DrawBitmap: mode Blend blends by the bitmap's alpha, any other mode copies.
    void DrawBitmap(const PDrawSurface* bitmap, const PRect& destination, int32_t mode);
    void DrawBitmapAlpha(const PDrawSurface* bitmap, const PRect& destination, uint8_t alpha);
    // A one-byte-per-pixel mask in a colour (the glyphs of text).
    void DrawAlphaMask(const PDrawSurface* mask, const PRect& destination, uint32_t colour);

private:
    bool Adopt(const PRect& bounds, uint8_t* pixels, int32_t bytesPerPixel);
    bool Allocate(const PRect& bounds);
    void Clear();
    void WalkLineAA(float x1, float y1, float x2, float y2, uint32_t colour, int32_t width);
    // Clip and address in bytes, for any bytes per pixel.
    int32_t ClipBytes(const PRect& in, PRect* out, uint8_t** pixel, int32_t* rowSkip,
                      int32_t* column = nullptr, int32_t* row = nullptr) const;
    template <typename Blit>
    void BlitFrom(const PDrawSurface* source, const PRect& destination, int32_t sourceBytesPerPixel,
                  Blit blit);

    float fOriginX = 0.0f;
    float fOriginY = 0.0f;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    float fClipLeft = 0.0f;
    float fClipTop = 0.0f;
    float fClipRight = -1.0f;
    float fClipBottom = -1.0f;
    int32_t fBytesPerPixel = 4;
    uint8_t* fPixels = nullptr;
    std::unique_ptr<uint32_t[]> fOwned;
};

// Copies or blends a block of pixels. Strides are in bytes. The area is min(width, destinationWidth) x
// min(height, destinationHeight). Nothing happens for alpha <= 0, a zero size or a null pointer. Blend at
// alpha 255 blends by the source alpha; any alpha below 255 applies the global alpha to all four bytes.
void BlitPixels(bool blend, int32_t alpha, const uint32_t* source, int32_t sourceStride, int32_t width,
                int32_t height, uint32_t* destination, int32_t destinationStride, int32_t destinationWidth,
                int32_t destinationHeight);

// Pixel spans; the caller has clipped them.
void FillPixels(uint32_t* pixels, int32_t count, uint32_t value);
// Each pixel: colour channels d + floor((s - d) x A / 256), alpha a + floor((255 - a) x A / 256), A = the
// colour's alpha.
void FillPixelsBlended(uint32_t* pixels, int32_t count, uint32_t colour);
void BlendPixel(uint32_t* pixel, uint32_t colour);

// Cuts the segment to the rectangle: false when it misses it, otherwise the points are moved onto it.
bool ClipLineToRect(const PRect& rect, PPoint* from, PPoint* to);
