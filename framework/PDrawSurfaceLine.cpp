#include "framework/PDrawSurface.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

bool ClipLineToRect(const PRect& rect, PPoint* from, PPoint* to)
{
    if (from == nullptr || to == nullptr) return false;
    const double x1 = from->x, y1 = from->y, x2 = to->x, y2 = to->y;
    const double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return false;
    if (!(left <= right && top <= bottom)) return false;

    auto inside = [&](double x, double y) { return x >= left && x <= right && y >= top && y <= bottom; };
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    constexpr double kTiny = 1.0 / 4096.0;

    if (std::fabs(dx) > kTiny && std::fabs(dy) > kTiny)
    {
        if (inside(x1, y1) && inside(x2, y2)) return true;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
        // Liang-Barsky: the parameter range that lies inside each of the four edges.
        double t0 = 0.0, t1 = 1.0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
        for (int i = 0; i < 4; ++i)
        {
            const double r = q[i] / p[i];
            if (p[i] < 0.0)
            {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            }
            else
            {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
        }
        // Rounding may leave a moved point a hair outside; it must not leave the rectangle.
        from->x = static_cast<float>(std::clamp(x1 + t0 * dx, left, right));
        from->y = static_cast<float>(std::clamp(y1 + t0 * dy, top, bottom));
        to->x = static_cast<float>(std::clamp(x1 + t1 * dx, left, right));
        to->y = static_cast<float>(std::clamp(y1 + t1 * dy, top, bottom));
        return true;
    }
    if (std::fabs(dx) > kTiny)
    {
        if (y1 < top || y1 > bottom || std::max(x1, x2) < left || std::min(x1, x2) > right) return false;
        from->x = static_cast<float>(std::clamp(x1, left, right));
        to->x = static_cast<float>(std::clamp(x2, left, right));
        return true;
    }
    if (std::fabs(dy) > kTiny)
    {
        if (x1 < left || x1 > right || std::max(y1, y2) < top || std::min(y1, y2) > bottom) return false;
        from->y = static_cast<float>(std::clamp(y1, top, bottom));
        to->y = static_cast<float>(std::clamp(y2, top, bottom));
        return true;
    }
    return inside(x1, y1);
}

void PDrawSurface::DrawLine(const PRect& bounds, PPoint from, PPoint to, int32_t mode, uint32_t colour)
{
    if (fBytesPerPixel != 4 || fPixels == nullptr) return;
    if (mode != pixel_mode::Copy && mode != pixel_mode::Blend) return;
    const PRect widenedBounds{bounds.left - 0.5f, bounds.top - 0.5f, bounds.right + 0.5f,
                              bounds.bottom + 0.5f};
    const PRect widenedClip{fClipLeft - 0.5f, fClipTop - 0.5f, fClipRight + 0.5f, fClipBottom + 0.5f};
    PRect area = widenedBounds & widenedClip & Bounds();
    if (!(area.left < area.right && area.top < area.bottom)) return;
    area.right -= 1.0f;
    area.bottom -= 1.0f;
    if (!ClipLineToRect(area, &from, &to)) return;

    // Pixels stay inside the clip and the bounds rounded out to whole pixels: the half-pixel widening above
    // places the end points, it never lets the line onto a pixel left of or above the allowed area.
    PRect box = Clip() & bounds;
    PRect boxClipped;
    if (ClipRect(box, &boxClipped, nullptr, nullptr) <= 0) return;
    const int64_t boxX0 = int64_t(boxClipped.left - fOriginX), boxY0 = int64_t(boxClipped.top - fOriginY);
    const int64_t boxX1 = boxX0 + int64_t(boxClipped.right - boxClipped.left);
    const int64_t boxY1 = boxY0 + int64_t(boxClipped.bottom - boxClipped.top);

    // 22.10 fixed point relative to the first pixel; the clipped points lie inside the pixel area.
    auto fixed = [](float v, float origin)
    { return static_cast<int64_t>(std::max(0.0, (static_cast<double>(v) - origin) * 1024.0)); };
    const int64_t x1 = fixed(from.x, fOriginX), y1 = fixed(from.y, fOriginY);
    const int64_t x2 = fixed(to.x, fOriginX), y2 = fixed(to.y, fOriginY);
    const int64_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    // Fixed-point extents along the major and the minor axis, and whole-pixel steps along both.
    const int64_t d = xMajor ? std::llabs(x2 - x1) : std::llabs(y2 - y1);
    const int64_t e = xMajor ? std::llabs(y2 - y1) : std::llabs(x2 - x1);
    const int64_t steps = xMajor ? std::llabs((x2 >> 10) - (x1 >> 10)) : std::llabs((y2 >> 10) - (y1 >> 10));
    const int64_t minorSteps =
        xMajor ? std::llabs((y2 >> 10) - (y1 >> 10)) : std::llabs((x2 >> 10) - (x1 >> 10));
    const int64_t startX = x1 >> 10, startY = y1 >> 10;

    auto* p = reinterpret_cast<uint32_t*>(fPixels);
    const uint32_t alpha = colour >> 24;
    for (int64_t i = 0; i <= steps; ++i)
    {
        // The Bresenham decision in closed form: after i major steps the minor axis has moved
        // i x e / d pixels, rounded (halves down), and never past the end point's pixel.
        const int64_t minor = d > 0 ? std::min(minorSteps, (2 * i * e + d - 1) / (2 * d)) : 0;
        const int64_t px = xMajor ? startX + sx * i : startX + sx * minor;
        const int64_t py = xMajor ? startY + sy * minor : startY + sy * i;
        if (px < boxX0 || py < boxY0 || px >= boxX1 || py >= boxY1) continue;
        uint32_t& target = p[static_cast<size_t>(py) * size_t(fWidth) + static_cast<size_t>(px)];
        target = mode == pixel_mode::Copy ? colour : pixel::LineBlend(target, colour, alpha);
    }
}

namespace
{

// Pixels across a thick anti-aliased line: the low pixel, then `opaque` full pixels, then the high pixel,
// starting `below` pixels under floor(y).
struct CrossSection
{
    int below;
    int opaque;
};

CrossSection SectionFor(int32_t width)
{
    if (width < 2) return {0, 0};
    if (width == 2) return {1, 1};
    if (width == 3) return {1, 2};
    if (width == 4) return {2, 3};
    return {2, 4};
}

} // namespace

// Wu's walk, shared by the thin and the thick anti-aliased lines.
void PDrawSurface::WalkLineAA(float x1, float y1, float x2, float y2, uint32_t colour, int32_t width)
{
    if (fBytesPerPixel != 4 || fPixels == nullptr) return;
    if (std::max(x1, x2) < fClipLeft || std::min(x1, x2) > fClipRight || std::max(y1, y2) < fClipTop ||
        std::min(y1, y2) > fClipBottom)
        return;
    PRect box;
    uint32_t* base = nullptr;
    int32_t skip = 0;
    if (ClipRect(Clip(), &box, &base, &skip) <= 0) return;

    const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
    if (steep)
    {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x2 < x1)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float dx = x2 - x1;
    const float gradient = dx == 0.0f ? 0.0f : (y2 - y1) / dx;

    const uint32_t rgb = colour & 0x00FFFFFFu;
    const int32_t stride = fWidth;
    // (major, minor) in coordinates; the pixel is looked up through the clip box, so nothing outside it is
    // touched, however far the line reaches.
    auto plot = [&](double major, double minor, float coverage)
    {
        const double x = steep ? minor : major;
        const double y = steep ? major : minor;
        if (!(x >= box.left && x < box.right && y >= box.top && y < box.bottom)) return;
        const auto a = static_cast<uint32_t>(coverage * 255.0f);
        if (a == 0) return;
        uint32_t& target =
            base[static_cast<size_t>(y - box.top) * size_t(stride) + static_cast<size_t>(x - box.left)];
        target = pixel::Blend(target, rgb, a);
    };

    auto section = [&](double major, float y, CrossSection cs, float lowCoverage, float highCoverage)
    {
        const double v = std::floor(static_cast<double>(y));
        plot(major, v - cs.below, lowCoverage);
        for (int k = 1; k <= cs.opaque; ++k)
            plot(major, v - cs.below + k, 1.0f);
        plot(major, v - cs.below + cs.opaque + 1, highCoverage);
    };
    auto frac = [](float v) { return v - std::floor(v); };

    const CrossSection middle = SectionFor(width);
    const CrossSection end = SectionFor(std::min(width, 4));

    // The two ends.
    const float xs = std::floor(x1 + 0.5f);
    const float ys = y1 + gradient * (xs - x1);
    const float xe = std::floor(x2 + 0.5f);
    const float ye = y2 + gradient * (xe - x2);
    {
        const float gap = 1.0f - (x1 + 0.5f - xs);
        const float f = frac(ys);
        section(xs, ys, end, (1.0f - f) * gap, width < 2 ? f * gap : f);
    }
    {
        const float gap = x2 + 0.5f - xe;
        const float f = frac(ye);
        section(xe, ye, end, (1.0f - f) * gap, width < 2 ? f * gap : f);
    }

    // Between them, only the columns (rows, for a steep line) that can meet the clip box.
    const double majorLow = steep ? box.top : box.left;
    const double majorHigh = steep ? box.bottom : box.right;
    const double first = std::max(static_cast<double>(xs) + 1.0, majorLow);
    const double last = std::min(static_cast<double>(xe) - 1.0, majorHigh - 1.0);
    for (double x = first; x <= last; x += 1.0)
    {
        const float y = ys + gradient * static_cast<float>(x - static_cast<double>(xs));
        const float f = frac(y);
        section(x, y, middle, 1.0f - f, f);
    }
}

void PDrawSurface::DrawLineAA(float x1, float y1, float x2, float y2, uint32_t colour)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
    WalkLineAA(x1, y1, x2, y2, colour, 1);
}

void PDrawSurface::DrawThickLineAA(float x1, float y1, float x2, float y2, uint32_t colour, int32_t width)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
    if (x1 == x2 && y1 == y2) return;
    if (width <= 5 && x2 - x1 == 1.0f && std::fabs(y2 - y1) <= 1.0f)
    {
        if (std::max(x1, x2) < fClipLeft || std::min(x1, x2) > fClipRight || std::max(y1, y2) < fClipTop ||
            std::min(y1, y2) > fClipBottom)
            return;
        // A one-pixel step: one column around the middle height.
        const float m = (y1 + y2) / 2.0f;
        const float u = std::floor(m);
        const float f = m - u;
        const auto first = static_cast<uint32_t>((1.0f - f) * 255.0f);
        const uint32_t rgb = colour & 0x00FFFFFFu;
        const float column = std::floor(x1);
        auto put = [&](float row, uint32_t alpha)
        {
            uint32_t* p = nullptr;
            if (ClipRect({column, row, column + 1.0f, row + 1.0f}, nullptr, &p, nullptr) > 0 && alpha > 0)
                *p = pixel::Blend(*p, rgb, alpha);
        };
        const int32_t rows = width < 2 ? 1 : width;
        put(u - float(rows - 1), first);
        for (int32_t k = rows - 2; k >= 0; --k)
            put(u - float(k), 255);
        put(u + 1.0f, 255 - first);
        return;
    }
    WalkLineAA(x1, y1, x2, y2, colour, width);
}
