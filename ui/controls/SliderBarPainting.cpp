/*
 * Paints the parts of a slider: body, edge, coloured fills, hue strips and knob marks, and
 * prepares the numbers and range text for them. Colours are 32-bit ARGB with alpha in the top
 * byte. The pixel-column painters stay one pixel inside the top and bottom to leave the edge line
 * visible. Positions are fractions of the bar's length, and odd input such as NaN falls back to a
 * fixed result before it is converted to an integer.
 */
#include "ui/controls/SliderBarPainting.h"

#include "framework/ColorConversion.h"
#include "framework/LCHColor.h"
#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Alpha is rounded down, 0xFF to 0x7F, and the colour bits stay as they are.
uint32_t HalveSliderAlpha(uint32_t colour)
{
    return ((colour >> 24) >> 1) << 24 | (colour & 0xFFFFFF);
}

uint32_t WithSliderAlpha(uint32_t colour, uint32_t alpha)
{
    return alpha << 24 | (colour & 0xFFFFFF);
}

// The signed conversion comes before the clamp, so a token with its top bit set counts as negative
// and gives 0.
int SliderCornerRadius()
{
    return std::clamp(int32_t(ResolveColorToken(slider_token::kRounding)), 0, 64);
}

int SliderKnobOffset(float length, float position)
{
    // The comparison is false for NaN too, so NaN ends up at 0 like a negative position.
    const float p = position >= 0 ? std::min(position, 1.0f) : 0.0f;
    // Rounds up only from a fraction of 0.6: 50.5 gives 50, 50.6 gives 51.
    const float offset = std::floor(length * p + 0.4f);
    return offset >= 0 && offset < 1e6f ? int(offset) : 0;
}

// The upper bound keeps the cast in range and limits the loops that paint one column per pixel.
int SliderPaintLength(float length)
{
    return length > 0 ? static_cast<int>(std::min(length, 64000.0f)) : 0;
}

void FillSliderBody(PDrawSurface* surface, const PRect& rect, int radius, uint32_t colour)
{
    PRect box = rect;
    DrawStyledRect(surface, &box, 0, 0, radius, colour, 0, false, false, styled_corners::kAll);
}

void DrawSliderEdge(PDrawSurface* surface, const PRect& rect, int radius, uint32_t colour)
{
    PRect box = rect;
    DrawStyledRect(surface, &box, 1, colour, radius, 0, 0, false, false, styled_corners::kAll);
}

// Fills from "from" to "to" with straight cuts inside the bar and round corners at its ends. The
// shape is drawn wider by the radius and the clip cuts it off: on a bar from 0 to 100, a part from
// 0 to 40 with radius 5 is drawn to 45 and cut at 40.
void FillSliderPart(PDrawSurface* surface, const PRect& bar, float from, float to, int radius,
                    uint32_t colour)
{
    const PRect saved = surface->Clip();
    PRect clip = saved;
    clip.left = std::max(clip.left, from);
    clip.right = std::min(clip.right, to);
    // Leaves before the clip is changed, so there is nothing to restore.
    if (clip.right <= clip.left) return;
    surface->SetClip(clip);
    const PRect part{std::max(from - float(radius), bar.left), bar.top,
                     std::min(bar.right, to + float(radius)), bar.bottom};
    FillSliderBody(surface, part, radius, colour);
    surface->SetClip(saved);
}

void PaintSliderHueStrip(PDrawSurface* surface, float left, float top, float bottom, int width,
                         uint8_t saturation, uint8_t value)
{
    if (width <= 0) return;
    // Spreads the byte-sized hue over the width: 100 columns advance by 2.55 each, and the last
    // one gets 252.
    const float step = 255.0f / float(width);
    float hue = 0;
    for (int k = 0; k < width; ++k, hue += step)
    {
        uint8_t r = 0, g = 0, b = 0;
        HSVToRGB(uint8_t(std::clamp(int(hue), 0, 255)), saturation, value, &r, &g, &b);
        const float x = left + 1 + float(k);
        surface->FillRect({x, top + 1, x + 1, bottom - 1}, pixel_mode::Copy,
                          0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }
}

void PaintSliderHueCircle(PDrawSurface* surface, float left, float top, float bottom, int width,
                          float hueStart, float hueSpan)
{
    if (width <= 0) return;
    uint8_t r = 0, g = 0, b = 0;
    // One reference colour supplies the chroma and lightness of every column, so that only the hue
    // varies along the bar.
    HSVToRGB(0, 80, 206, &r, &g, &b);
    const uint32_t reference = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    float hue = 0, chroma = 0, lightness = 0, alpha = 0;
    ColorToHCL(&reference, &hue, &chroma, &lightness, &alpha);
    const float step = hueSpan / float(width);
    float running = hueStart;
    for (int k = 0; k < width; ++k, running += step)
    {
        // Wraps a span that passes 360: a start of 300 with a span of 120 goes on from 0 halfway
        // along.
        const LCHColor colour{std::fmod(running, 360.0f), chroma, lightness, 1.0f};
        const float x = left + 1 + float(k);
        surface->FillRect({x, top + 1, x + 1, bottom - 1}, pixel_mode::Copy, colour.ToARGB());
    }
}

// The base colour goes first, because the dark two rows at the top and the light row at the bottom
// are blended over it.
void PaintSliderBevelPart(PDrawSurface* surface, float x0, float x1, float top, float bottom, uint32_t colour)
{
    if (x1 <= x0) return;
    surface->FillRect({x0, top + 1, x1, bottom - 1}, pixel_mode::Copy, colour);
    surface->FillRect({x0, top + 1, x1, top + 3}, pixel_mode::Blend, 0x22000000);
    surface->FillRect({x0, bottom - 2, x1, bottom - 1}, pixel_mode::Blend, 0x44FFFFFF);
}

uint32_t SliderTrafficColor(float position)
{
    constexpr uint32_t kRed = 0xFFFF0000, kYellow = 0xFFFFE800, kGreen = 0xFF5BEF71;
    // Written as a negation so that NaN gives red as well.
    if (!(position >= 0)) return kRed;
    if (position > 1) return kGreen;
    const bool firstHalf = position < 0.5f;
    const uint32_t from = firstHalf ? kRed : kYellow;
    const uint32_t to = firstHalf ? kYellow : kGreen;
    // Each half maps to a weight of 0 to 255. At 0.25 the weight is 127, green becomes 127 * 232 /
    // 256 = 115, and the result is 0xFFFF7300.
    const int32_t v = int32_t(int64_t((firstHalf ? position : position - 0.5f) * 511.0f) & 0xFF);
    uint32_t result = 0xFF000000;
    for (int shift : {16, 8, 0})
    {
        const int32_t s = int32_t(from >> shift & 0xFF), e = int32_t(to >> shift & 0xFF);
        result |= uint32_t(((s * 256 + v * (e - s)) >> 8) & 0xFF) << shift;
    }
    return result;
}

// A knob is a black line with grey beside it. A single knob at t has grey on both sides; with two,
// only the outer sides get it, left of t and right of e.
void DrawSliderKnobMarks(PDrawSurface* surface, float left, float top, float bottom, int t, int e,
                         bool twoKnobs)
{
    const auto column = [&](float x, float y0, float y1, uint32_t colour) {
        surface->FillRect({x, y0, x + 1, y1}, pixel_mode::Copy, colour);
    };
    column(left + 1 + float(t), top + 1, bottom - 1, 0xFF000000);
    column(left + float(t), top + 2, bottom - 2, 0xFF666666);
    if (twoKnobs)
    {
        column(left + 1 + float(e), top + 1, bottom - 1, 0xFF000000);
        column(left + 2 + float(e), top + 2, bottom - 2, 0xFF666666);
    }
    else
        column(left + 2 + float(t), top + 2, bottom - 2, 0xFF666666);
}

// Doubles the first conversion of a format for showing a range: "%d st" becomes "%d-%d st". An
// escaped "%%" is skipped, and a format with no conversion comes back unchanged.
PString MakeSliderRangeFormat(const PString& format, const char* conversionChars)
{
    const char* text = format.String();
    const int length = format.Length();
    int start = -1;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] != '%') continue;
        if (i + 1 < length && text[i + 1] == '%')
        {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    if (start < 0) return format;
    int end = start + 1;
    // The first character outside conversionChars ends the conversion, so that set has to include
    // flags and digits as well as letters.
    while (end < length && std::strchr(conversionChars, text[end]) != nullptr)
        ++end;
    PString result(text, start);
    const PString conversion(text + start, end - start);
    result += conversion;
    result += "-";
    result += conversion;
    result += text + end;
    return result;
}
