#include "framework/LCHColor.h"
#include "framework/PDrawSurface.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

void FillRow(uint32_t* p, int32_t n, int32_t mode, uint32_t colour)
{
    switch (mode)
    {
    case pixel_mode::Copy:
        FillPixels(p, n, colour);
        break;
    case pixel_mode::Blend:
        FillPixelsBlended(p, n, colour);
        break;
    case pixel_mode::SetAlpha:
        for (int32_t i = 0; i < n; ++i)
            p[i] = pixel::SetAlpha(p[i], colour >> 24);
        break;
    case pixel_mode::MultiplyAlpha:
        for (int32_t i = 0; i < n; ++i)
            p[i] = pixel::MultiplyAlpha(p[i], colour >> 24);
        break;
    default:
        break;
    }
}

bool IsFillMode(int32_t mode)
{
    return mode >= pixel_mode::Copy && mode <= pixel_mode::MultiplyAlpha;
}

// A 16.16 walk from one colour to another over n steps, per channel (blue, green, red, alpha).
struct ColourSteps
{
    int64_t start[4];
    int64_t step[4];

    ColourSteps(uint32_t from, uint32_t to, int64_t n)
    {
        for (int c = 0; c < 4; ++c)
        {
            const int64_t a = pixel::Channel(from, 8 * c);
            const int64_t b = pixel::Channel(to, 8 * c);
            start[c] = a << 16;
            step[c] = ((b - a) * 65536) / n; // truncates toward zero, as the integer division of the steps
        }
    }

    uint32_t At(int64_t k, int channels = 4) const
    {
        uint32_t colour = 0;
        for (int c = 0; c < channels; ++c)
            colour |= static_cast<uint32_t>(((start[c] + k * step[c]) >> 16) & 0xFF) << (8 * c);
        return colour;
    }
};

// The pixel span n = trunc(to - from) of a gradient, a span shorter than one pixel counting as 10.
int64_t GradientSpan(float from, float to)
{
    const double span = std::trunc(static_cast<double>(to) - from);
    if (span < 1.0) return 10;
    return span > 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(span);
}

// Steps from the gradient's start to a row or column, limited like the span.
int64_t GradientIndex(float position, float from)
{
    const double k = std::trunc(static_cast<double>(position) - from);
    return k > 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(std::max(0.0, k));
}

// Whole rows (or columns) y, as coordinates, that are above a float position p: y < p.
float FirstAtOrAfter(float p)
{
    return std::ceil(p);
}

// The mode follows the first colour as the caller gave it, before the points are put in order.
int32_t GradientMode(uint32_t colourFrom)
{
    return (colourFrom >> 24) < 255 ? pixel_mode::Blend : pixel_mode::Copy;
}

// Puts a gradient's two coordinates in rising order (with their colours) and gives equal ones a span of one
// pixel; false when a coordinate is not finite.
bool OrderGradient(float& from, float& to, uint32_t& colourFrom, uint32_t& colourTo)
{
    if (!std::isfinite(from) || !std::isfinite(to)) return false;
    if (to == from) to += 1.0f;
    if (to <= from)
    {
        std::swap(from, to);
        std::swap(colourFrom, colourTo);
    }
    return true;
}

} // namespace

PRect PDrawSurface::FillRect(const PRect& rect, int32_t mode, uint32_t colour)
{
    PRect clipped;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    if (fBytesPerPixel != 4) return clipped;
    const int32_t w = ClipRect(rect, &clipped, &p, &skip);
    if (w <= 0 || p == nullptr || !IsFillMode(mode)) return clipped;
    const int32_t rows = static_cast<int32_t>(clipped.bottom - clipped.top);
    if (mode == pixel_mode::Blend && w < 4)
    {
        // Thin lines (grids, frames, stripes): the blend of each pixel without setting up a wide span per
        // row; the same formula as the span's.
        const uint32_t a = colour >> 24;
        for (int32_t row = 0; row < rows; ++row, p += w + skip)
            for (int32_t i = 0; i < w; ++i)
                p[i] = pixel::Blend(p[i], colour, a);
        return clipped;
    }
    for (int32_t row = 0; row < rows; ++row, p += w + skip)
        FillRow(p, w, mode, colour);
    return clipped;
}

void PDrawSurface::FrameRect(const PRect& rect, int32_t mode, uint32_t colour)
{
    const float l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    FillRect({l, t, r, t + 1}, mode, colour);
    FillRect({l, t + 1, l + 1, b - 1}, mode, colour);
    FillRect({r - 1, t + 1, r, b - 1}, mode, colour);
    FillRect({l, b - 1, r, b}, mode, colour);
}

void PDrawSurface::FillHatched(const PRect& rect, int32_t mode, uint32_t colour, uint8_t pattern)
{
    if (fBytesPerPixel != 4 || (mode != pixel_mode::Copy && mode != pixel_mode::Blend)) return;
    PRect clipped;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(rect, &clipped, &p, &skip);
    if (w <= 0 || p == nullptr) return;

    const int32_t mask = 8 * pattern + 7;
    const int32_t limit = 2 * pattern;
    // Offsets count from the rectangle's own corner, so a partly clipped hatch lines up with the rest of it.
    // The test only sees the low 11 bits of dx + dy, so the phase is taken modulo 2048.
    auto phase = [](float clippedEdge, float edge) -> int32_t
    {
        const double d = static_cast<double>(clippedEdge) - std::floor(static_cast<double>(edge));
        return std::isfinite(d) ? static_cast<int32_t>(std::fmod(d, 2048.0)) : 0;
    };
    const int32_t phaseX = phase(clipped.left, rect.left);
    const int32_t phaseY = phase(clipped.top, rect.top);
    const int32_t rows = static_cast<int32_t>(clipped.bottom - clipped.top);
    for (int32_t row = 0; row < rows; ++row, p += w + skip)
    {
        for (int32_t x = 0; x < w; ++x)
        {
            if (((phaseX + x + phaseY + row) & mask) > limit) continue;
            p[x] = mode == pixel_mode::Copy ? colour : pixel::Blend(p[x], colour, colour >> 24);
        }
    }
}

void PDrawSurface::FillVerticalGradient(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom,
                                        uint32_t colourTo)
{
    if (fBytesPerPixel != 4) return;
    const int32_t mode = GradientMode(colourFrom);
    float f = from.y, t = to.y;
    if (!OrderGradient(f, t, colourFrom, colourTo)) return;
    const ColourSteps steps(colourFrom, colourTo, GradientSpan(f, t));

    const PRect c = ClipToSurface(nullptr, rect, nullptr, nullptr);
    if (!(c.left < c.right)) return;
    const float gradientTop = std::clamp(FirstAtOrAfter(f), c.top, c.bottom);
    const float gradientBottom = std::clamp(FirstAtOrAfter(t), gradientTop, c.bottom);
    if (c.top < gradientTop) FillRect({c.left, c.top, c.right, gradientTop}, mode, colourFrom);
    for (float y = gradientTop; y < gradientBottom; y += 1.0f)
    {
        FillRect({c.left, y, c.right, y + 1.0f}, mode, steps.At(GradientIndex(y, f)));
    }
    if (gradientBottom < c.bottom) FillRect({c.left, gradientBottom, c.right, c.bottom}, mode, colourTo);
}

void PDrawSurface::FillHorizontalGradient(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom,
                                          uint32_t colourTo)
{
    if (fBytesPerPixel != 4) return;
    const int32_t mode = GradientMode(colourFrom);
    float f = from.x, t = to.x;
    if (!OrderGradient(f, t, colourFrom, colourTo)) return;
    const ColourSteps steps(colourFrom, colourTo, GradientSpan(f, t));

    PRect c;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(rect, &c, &p, &skip);
    if (w <= 0 || p == nullptr) return;

    // One row of colours, column by column, then applied to every row.
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t i = 0; i < w; ++i)
    {
        const float x = c.left + float(i);
        if (x < FirstAtOrAfter(f))
            row[size_t(i)] = colourFrom;
        else if (x < FirstAtOrAfter(t))
            row[size_t(i)] = steps.At(GradientIndex(x, f));
        else
            row[size_t(i)] = colourTo;
    }
    const int32_t rows = static_cast<int32_t>(c.bottom - c.top);
    for (int32_t y = 0; y < rows; ++y, p += w + skip)
    {
        if (mode == pixel_mode::Copy)
            std::copy(row.begin(), row.end(), p);
        else
            for (int32_t i = 0; i < w; ++i)
                p[i] = pixel::Blend(p[i], row[size_t(i)], row[size_t(i)] >> 24);
    }
}

PRect PDrawSurface::FillGradientRect(const PRect& rect, PPoint from, PPoint to, uint32_t colourFrom,
                                     uint32_t colourTo)
{
    if (fBytesPerPixel != 4) return {};
    if (from.x == to.x)
    {
        FillVerticalGradient(rect, from, to, colourFrom, colourTo);
        return ClipToSurface(nullptr, rect, nullptr, nullptr);
    }
    if (from.y == to.y)
    {
        FillHorizontalGradient(rect, from, to, colourFrom, colourTo);
        return ClipToSurface(nullptr, rect, nullptr, nullptr);
    }

    PRect c;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(rect, &c, &p, &skip);
    if (w <= 0 || p == nullptr) return c;

    const double dx = static_cast<double>(to.x) - from.x;
    const double dy = static_cast<double>(to.y) - from.y;
    const double length2 = dx * dx + dy * dy;
    const uint32_t alpha = colourFrom >> 24;
    int32_t delta[3];
    for (int ch = 0; ch < 3; ++ch)
        delta[ch] = int32_t(pixel::Channel(colourTo, 8 * ch)) - int32_t(pixel::Channel(colourFrom, 8 * ch));

    const int32_t rows = static_cast<int32_t>(c.bottom - c.top);
    for (int32_t row = 0; row < rows; ++row, p += w + skip)
    {
        const double y = static_cast<double>(c.top) + row + 0.5 - from.y;
        for (int32_t i = 0; i < w; ++i)
        {
            const double x = static_cast<double>(c.left) + i + 0.5 - from.x;
            const double t = (x * dx + y * dy) / length2;
            uint32_t colour;
            if (!(t > 0.0)) // NaN from non-finite points counts as the start
                colour = colourFrom;
            else if (t >= 1.0)
                colour = colourTo;
            else
            {
                const auto ft = static_cast<int32_t>(t * 65536.0);
                colour = 0;
                for (int ch = 0; ch < 3; ++ch)
                {
                    const int32_t v = int32_t(pixel::Channel(colourFrom, 8 * ch)) + ((delta[ch] * ft) >> 16);
                    colour |= static_cast<uint32_t>(v & 0xFF) << (8 * ch);
                }
            }
            if (alpha == 255)
                p[i] = colour | 0xFF000000u;
            else
                p[i] = pixel::LineBlend(p[i], colour, alpha);
        }
    }
    return c;
}

void PDrawSurface::FillOKLChGradient(PRect* rect, const LCHColor& from, const LCHColor& to)
{
    if (rect == nullptr) return;
    rect->left = std::floor(rect->left + 0.5f);
    rect->right = std::floor(rect->right + 0.5f);
    if (fBytesPerPixel != 4) return;

    PRect c;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = ClipRect(*rect, &c, &p, &skip);
    if (w <= 0 || p == nullptr) return;

    // The colours are anchored at the rectangle's own left edge, so a partly clipped redraw matches the rest.
    const float span = rect->right - rect->left;
    const float offset = c.left - rect->left;
    auto at = [&](float a, float b, int32_t i) { return a + (b - a) / span * (offset + float(i)); };
    uint32_t* first = p;
    for (int32_t i = 0; i < w; ++i)
    {
        const LCHColor colour{at(from.hue, to.hue, i), at(from.chroma, to.chroma, i),
                              at(from.lightness, to.lightness, i), at(from.alpha, to.alpha, i)};
        first[i] = colour.ToARGB();
    }
    const int32_t rows = static_cast<int32_t>(c.bottom - c.top);
    for (int32_t row = 1; row < rows; ++row)
    {
        p += w + skip;
        std::copy(first, first + w, p);
    }
}

void PDrawSurface::FillTabShape(float left, float top, float right, float bottom, uint32_t colourTop,
                                uint32_t colourBottom, int32_t mode)
{
    if (fBytesPerPixel != 4) return;
    const double height = static_cast<double>(bottom) - top;
    if (!(height >= 1.0) || !std::isfinite(top)) return;
    const int64_t rows = height > 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(height);

    static constexpr uint8_t kLeftCorner[4][4] = {
        {0, 40, 178, 255}, {40, 240, 255, 255}, {176, 255, 255, 255}, {242, 255, 255, 255}};

    const ColourSteps steps(colourTop, colourBottom, rows);
    const float x0 = std::floor(left);
    const float xEnd = std::floor(right);
    const float y0 = std::floor(top);
    // Only rows that can meet the clip rectangle are visited: the row range may be huge.
    const PRect clip = ClipToSurface(nullptr, Clip(), nullptr, nullptr);
    if (!(clip.top < clip.bottom)) return;
    const int64_t firstRow = std::max<int64_t>(0, static_cast<int64_t>(std::max(0.0, double(clip.top) - y0)));
    const int64_t lastRow =
        std::min<int64_t>(rows, static_cast<int64_t>(std::max(0.0, double(clip.bottom) - y0)));

    for (int64_t j = firstRow; j < lastRow; ++j)
    {
        const float y = static_cast<float>(y0 + double(j));
        const uint32_t rgb = steps.At(j, 3);
        if (j >= 4)
        {
            FillRect({x0, y, std::ceil(right), y + 1.0f}, mode, rgb | 0xFF000000u);
            continue;
        }
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t leftAlpha = kLeftCorner[j][i];
            const uint32_t rightAlpha = kLeftCorner[j][3 - i];
            FillRect({x0 + float(i), y, x0 + float(i) + 1.0f, y + 1.0f}, pixel_mode::Copy,
                     rgb | leftAlpha << 24);
            FillRect({xEnd - 4.0f + float(i), y, xEnd - 3.0f + float(i), y + 1.0f}, pixel_mode::Copy,
                     rgb | rightAlpha << 24);
        }
        FillRect({std::floor(left + 4.0f), y, std::ceil(right - 4.0f), y + 1.0f}, mode, rgb | 0xFF000000u);
    }
}
