/*
 * Sets up a rectangle of pixels in a coordinate space, moves it between objects and clips
 * rectangles against it. Each set-up call first goes through Clear, then has SizeOf check the
 * bounds before origin, size and clip are recorded. Pixels are reached through fPixels whether
 * borrowed or owned, while fOwned only keeps the surface's own memory alive, so the two must
 * change together. ClipBytes does the clipping for any pixel size, and ClipRect and ClipToSurface
 * wrap it for colour pixels.
 */
#include "framework/PDrawSurface.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace
{

// Pixel size of a bounds rectangle: trunc(right - left) x trunc(bottom - top). False for non-finite bounds, a
// negative size or one above the bound.
bool SizeOf(const PRect& bounds, int32_t* width, int32_t* height)
{
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
        !std::isfinite(bounds.bottom))
        return false;
    // The subtraction is done in double so that two huge finite floats cannot overflow to
    // infinity. A width of 2.9 becomes 2, and -0.5 truncates to zero and counts as empty, not
    // negative.
    const double w = std::trunc(static_cast<double>(bounds.right) - bounds.left);
    const double h = std::trunc(static_cast<double>(bounds.bottom) - bounds.top);
    // The range is checked before the casts below, since converting a double that does not fit an
    // int32_t is undefined.
    if (!(w >= 0.0 && h >= 0.0 && w <= PDrawSurface::kMaxDimension && h <= PDrawSurface::kMaxDimension))
        return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

std::unique_ptr<uint32_t[]> AllocateZeroed(int32_t width, int32_t height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The nothrow form returns null when memory runs out, which Allocate tests for, and the
    // trailing parentheses zero the pixels.
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[count]());
}

} // namespace

PDrawSurface::~PDrawSurface() = default;

PDrawSurface::PDrawSurface(PDrawSurface&& other) noexcept
{
    *this = std::move(other);
}

PDrawSurface& PDrawSurface::operator=(PDrawSurface&& other) noexcept
{
    // Without this test a self-move would end in Clear and wipe the surface.
    if (this != &other)
    {
        fOriginX = other.fOriginX;
        fOriginY = other.fOriginY;
        fWidth = other.fWidth;
        fHeight = other.fHeight;
        fClipLeft = other.fClipLeft;
        fClipTop = other.fClipTop;
        fClipRight = other.fClipRight;
        fClipBottom = other.fClipBottom;
        fBytesPerPixel = other.fBytesPerPixel;
        // Moving fOwned does not move the heap block, so the copied raw pointer stays valid for
        // owned pixels too.
        fPixels = other.fPixels;
        fOwned = std::move(other.fOwned);
        // The source must forget its raw pointer, or it could go on using pixels that now belong
        // to this surface.
        other.Clear();
    }
    return *this;
}

void PDrawSurface::Clear()
{
    fOriginX = fOriginY = 0.0f;
    fWidth = fHeight = 0;
    fClipLeft = fClipTop = 0.0f;
    // Right below left makes the clip empty, so ClipBytes finds nothing until a set-up call
    // replaces it.
    fClipRight = fClipBottom = -1.0f;
    fBytesPerPixel = 4;
    fPixels = nullptr;
    fOwned.reset();
}

bool PDrawSurface::Adopt(const PRect& bounds, uint8_t* pixels, int32_t bytesPerPixel)
{
    // This frees pixels the surface owns, so the pointer passed in must not be one of them.
    // Allocate therefore holds its new block in a local until Adopt has returned.
    Clear();
    int32_t w = 0, h = 0;
    if (!SizeOf(bounds, &w, &h)) return false;
    if (pixels == nullptr && w > 0 && h > 0) return false;
    fOriginX = bounds.left;
    fOriginY = bounds.top;
    fWidth = w;
    fHeight = h;
    // The clip keeps the fractions that the size loses: bounds from 0 to 10.5 give width 10 but a
    // clip right of 10.5. ClipBytes limits to both.
    SetClip(bounds);
    fBytesPerPixel = bytesPerPixel;
    // An empty surface drops even a valid pointer, so HasPixels is false for it.
    fPixels = (w > 0 && h > 0) ? pixels : nullptr;
    return true;
}

bool PDrawSurface::InitWithoutPixels(const PRect& bounds)
{
    Clear();
    int32_t w = 0, h = 0;
    if (!SizeOf(bounds, &w, &h)) return false;
    fOriginX = bounds.left;
    fOriginY = bounds.top;
    fWidth = w;
    fHeight = h;
    SetClip(bounds);
    fBytesPerPixel = 4;
    return true;
}

bool PDrawSurface::InitWithPixels(const PRect& bounds, uint32_t* pixels)
{
    return Adopt(bounds, reinterpret_cast<uint8_t*>(pixels), 4);
}

bool PDrawSurface::InitWithMask(const PRect& bounds, const uint8_t* mask)
{
    // A mask is only ever read: every drawing call refuses surfaces of one byte per pixel.
    return Adopt(bounds, const_cast<uint8_t*>(mask), 1);
}

bool PDrawSurface::Allocate(const PRect& bounds)
{
    // The old pixels go before the new ones are requested, so the previous picture is lost even
    // when this fails.
    Clear();
    int32_t w = 0, h = 0;
    if (SizeOf(bounds, &w, &h))
    {
        std::unique_ptr<uint32_t[]> pixels;
        if (w > 0 && h > 0) pixels = AllocateZeroed(w, h);
        // An empty size needs no memory and succeeds without pixels.
        if (pixels || w == 0 || h == 0)
        {
            Adopt(bounds, reinterpret_cast<uint8_t*>(pixels.get()), 4);
            // Ownership is stored only after Adopt, whose Clear resets fOwned; set earlier, the
            // new block would be freed while fPixels still pointed to it.
            fOwned = std::move(pixels);
            return true;
        }
    }
    // The caller still gets a surface it can draw into, but learns that it is not the one it asked for.
    constexpr int32_t kFallback = 100;
    std::unique_ptr<uint32_t[]> pixels = AllocateZeroed(kFallback, kFallback);
    if (pixels)
    {
        Adopt({0.0f, 0.0f, float(kFallback), float(kFallback)}, reinterpret_cast<uint8_t*>(pixels.get()), 4);
        fOwned = std::move(pixels);
    }
    // False does not mean that there are no pixels: the size may now be 100 x 100, so callers
    // should read it back.
    return false;
}

bool PDrawSurface::InitFromRect(const PRect& bounds)
{
    return Allocate(bounds);
}

bool PDrawSurface::Reset(const PRect& bounds)
{
    return Allocate(bounds);
}

PRect PDrawSurface::Bounds() const
{
    // Built from the truncated size, so it can be smaller than the bounds passed at set-up.
    return {fOriginX, fOriginY, fOriginX + float(fWidth), fOriginY + float(fHeight)};
}

void PDrawSurface::SetClip(const PRect& clip)
{
    fClipLeft = clip.left;
    fClipTop = clip.top;
    fClipRight = clip.right;
    fClipBottom = clip.bottom;
}

uint32_t PDrawSurface::PixelAt(int32_t x, int32_t y) const
{
    const uint32_t* p = Pixels();
    if (p == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
    return p[static_cast<size_t>(y) * static_cast<size_t>(fWidth) + static_cast<size_t>(x)];
}

int32_t PDrawSurface::ClipBytes(const PRect& in, PRect* out, uint8_t** pixel, int32_t* rowSkip,
                                int32_t* column, int32_t* row) const
{
    PRect result;
    uint8_t* address = nullptr;
    int32_t skip = 0;
    int32_t clippedWidth = 0;

    // Written as "not less than" so that NaN anywhere gives the empty result.
    if (fPixels != nullptr && in.left < in.right && in.top < in.bottom && fClipLeft < fClipRight &&
        fClipTop < fClipBottom)
    {
        float l = std::max({in.left, fClipLeft, fOriginX});
        float t = std::max({in.top, fClipTop, fOriginY});
        float r = std::min({in.right, fClipRight, fOriginX + float(fWidth)});
        float b = std::min({in.bottom, fClipBottom, fOriginY + float(fHeight)});
        if (l < r && t < b)
        {
            // Rounding outwards includes every pixel the rectangle touches: 2.3 to 5.1 becomes 2
            // to 6, four columns.
            l = std::floor(l);
            t = std::floor(t);
            r = std::ceil(r);
            b = std::ceil(b);
            // Everything is bounded by the pixel area now. The clamps only matter for a fractional or very
            // large origin, where float rounding could otherwise reach past the last row or column.
            const int64_t x0 = std::clamp<int64_t>(static_cast<int64_t>(l - fOriginX), 0, fWidth);
            const int64_t y0 = std::clamp<int64_t>(static_cast<int64_t>(t - fOriginY), 0, fHeight);
            // With origin 10.5 and width 4, a covering rectangle rounds to 10 to 15, five columns;
            // this cuts it back to the four that exist.
            const int64_t w = std::min<int64_t>(static_cast<int64_t>(r - l), fWidth - x0);
            const int64_t h = std::min<int64_t>(static_cast<int64_t>(b - t), fHeight - y0);
            if (w > 0 && h > 0)
            {
                // Rebuilt from the trimmed size, so the rectangle agrees with the width returned.
                result = {l, t, l + float(w), t + float(h)};
                // The offset is counted in pixels, then scaled to bytes: column 5, row 2 of a
                // colour surface 100 wide is (5 + 200) x 4 = 820 bytes in.
                address = fPixels +
                          (static_cast<size_t>(x0) + static_cast<size_t>(fWidth) * static_cast<size_t>(y0)) *
                              static_cast<size_t>(fBytesPerPixel);
                // Counted in pixels, not bytes: 30 clipped columns of 100 leave a skip of 70.
                skip = fWidth - static_cast<int32_t>(w);
                clippedWidth = static_cast<int32_t>(w);
                // Column and row are written only for a non-empty result; otherwise the caller's
                // values stay as they were.
                if (column) *column = static_cast<int32_t>(x0);
                if (row) *row = static_cast<int32_t>(y0);
            }
        }
    }
    // Written after the last read of the input, so both may be the same rectangle.
    if (out) *out = result;
    if (pixel) *pixel = address;
    if (rowSkip) *rowSkip = skip;
    return clippedWidth;
}

int32_t PDrawSurface::ClipRect(const PRect& in, PRect* out, uint32_t** pixel, int32_t* rowSkip) const
{
    uint8_t* address = nullptr;
    const int32_t w = ClipBytes(in, out, &address, rowSkip);
    // On a mask surface the pointer is null although the width returned can be positive, so test
    // the pointer before using it.
    if (pixel) *pixel = fBytesPerPixel == 4 ? reinterpret_cast<uint32_t*>(address) : nullptr;
    return w;
}

PRect PDrawSurface::ClipToSurface(PRect* out, const PRect& in, uint32_t** pixel, int32_t* rowSkip) const
{
    PRect r;
    ClipRect(in, &r, pixel, rowSkip);
    if (out) *out = r;
    return r;
}
