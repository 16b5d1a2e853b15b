/*
 * Paints a rectangle's body and edge, either square or with rounded corners. The colours are
 * worked out once in Body for the full rectangle, and Fill then paints whatever part it is given
 * against that same span, so that neighbouring parts join without a step. The square path draws
 * the edge first and fills what remains; the rounded path fills three strips, then the four
 * corners under a narrowed clip, and lays the straight edges on top.
 */
#include "ui/toolkit/UIStyledRect.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PRect.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kMaxEdgeWidth = 8;

// The two colours of the plain gradients: the bottom is the fill darkened, the top that plus a share of
// white.
struct gradient_factors
{
    uint32_t scale;
    uint32_t whiteShare; // share x 255
};
// In each pair the scale and the share of white add up to 256, as in 237 + 19 with 4845 = 19 *
// 255. White therefore stays white at the top: (255 * 237 + 4845) >> 8 is 255.
constexpr gradient_factors kGradients[] = {{237, 4845}, {221, 8925}, {189, 17085}};

// Value bytes of the four glossy colours for shadings 4, 5 and 6.
constexpr uint8_t kGlossValues[3][4] = {{246, 102, 198, 102}, {230, 86, 166, 70}, {214, 70, 134, 38}};

// Works on the three colour bytes and leaves alpha alone. With the second gradient a channel of
// 128 becomes 110 at the bottom, (128 * 221) >> 8, and 145 at the top, where 8925 is added before
// the shift.
uint32_t ScaleChannels(uint32_t colour, uint32_t scale, uint32_t add)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift & 0xFF) * scale + add) >> 8 & 0xFF) << shift;
    return out;
}

// How the body of one styled rectangle is painted, whatever part of it is being filled.
struct Body
{
    PRect outer; // the rectangle the gradients run over
    int shading = 0;
    uint32_t colours[4] = {};
    int32_t mode = pixel_mode::Blend;
    // The height at which the two glossy bands meet, floored so that neither band ends inside a
    // pixel row.
    float middle = 0;

    Body(const PRect& rect, uint32_t fill, int shadingIn, bool darker, int32_t modeIn)
        : outer(rect), mode(modeIn)
    {
        // The tables below are indexed by this value, so it has to be within 0 to 6 from here on.
        shading = shadingIn >= 0 && shadingIn <= 6 ? shadingIn : 3;
        middle = std::floor((rect.top + rect.bottom) / 2);
        if (shading == 0)
            colours[0] = fill;
        else if (shading <= 3)
        {
            const gradient_factors& g = kGradients[shading - 1];
            colours[0] = ScaleChannels(fill, g.scale, g.whiteShare);
            colours[1] = ScaleChannels(fill, g.scale, 0);
        }
        else
        {
            // Glossy shadings keep only the hue, saturation and alpha of the fill; the brightness
            // comes from the table. Two fills that differ only in HSV value thus look much the
            // same.
            uint8_t h, s, v;
            RGBToHSV(uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill), &h, &s, &v);
            for (int i = 0; i < 4; ++i)
            {
                // Darkening takes 16 off each value, so the first colour of shading 4 goes from
                // 246 to 230. The smallest entry is 38, so the subtraction cannot wrap.
                const uint8_t value = uint8_t(kGlossValues[shading - 4][i] - (darker ? 16 : 0));
                uint8_t r, g, b;
                HSVToRGB(h, s, value, &r, &g, &b);
                colours[i] = (fill & 0xFF000000) | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            }
        }
    }

    void Fill(PDrawSurface* surface, const PRect& part) const
    {
        // Parts can come in empty or inverted: a box 10 high with radius 6 has a middle strip
        // running from 6 to 4, which is skipped here.
        if (!(part.left < part.right && part.top < part.bottom)) return;
        const PPoint top{outer.left, outer.top}, bottom{outer.left, outer.bottom}, mid{outer.left, middle};
        if (shading == 0)
            surface->FillRect(part, mode, colours[0]);
        else if (shading <= 3)
            surface->FillGradientRect(part, top, bottom, colours[0], colours[1]);
        else
        {
            // The part is cut where the bands meet. In a rectangle from 0 to 21 the middle is 10,
            // so a part from 0 to 5 gets only the upper gradient: its lower piece would run from
            // 10 to 5 and is dropped.
            const PRect upper{part.left, part.top, part.right, std::min(part.bottom, middle)};
            const PRect lower{part.left, std::max(part.top, middle), part.right, part.bottom};
            if (upper.top < upper.bottom) surface->FillGradientRect(upper, top, mid, colours[0], colours[1]);
            if (lower.top < lower.bottom)
                surface->FillGradientRect(lower, mid, bottom, colours[2], colours[3]);
        }
    }
};

void DrawSquareEdge(PDrawSurface* surface, PRect* rect, int width, uint32_t colour, int32_t mode)
{
    const float l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    auto ring = [&](float inset)
    {
        // The top and bottom strips take the corners and the side strips start one unit further
        // in, so that a translucent edge is not blended twice there.
        surface->FillRect({l + inset, t + inset, r - inset, t + inset + 1}, mode, colour);
        surface->FillRect({l + inset, b - inset - 1, r - inset, b - inset}, mode, colour);
        surface->FillRect({l + inset, t + inset + 1, l + inset + 1, b - inset - 1}, mode, colour);
        surface->FillRect({r - inset - 1, t + inset + 1, r - inset, b - inset - 1}, mode, colour);
    };
    if (width == 1 || width == 2)
    {
        for (int i = 0; i < width; ++i)
            ring(float(i));
        *rect = {l + width, t + width, r - width, b - width};
        return;
    }
    const float w = float(width);
    surface->FillRect({l, t, r, t + w}, mode, colour);
    surface->FillRect({l, b - w, r, b}, mode, colour);
    surface->FillRect({l, t + w, l + w, b - w}, mode, colour);
    surface->FillRect({r - w, t + w, r, b - w}, mode, colour);
    // The body then covers the inner part of the bands.
    *rect = {l + 1, t + 1, r - 1, b - 1};
}

PRect Intersect(const PRect& a, const PRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace

void DrawStyledRect(PDrawSurface* surface, PRect* rect, int edgeWidth, uint32_t edgeColour, int radius,
                    uint32_t fill, int shading, bool on, bool opaque, uint8_t corners)
{
    if (surface == nullptr || rect == nullptr) return;
    const int edge = std::clamp(edgeWidth, 0, kMaxEdgeWidth);
    const int32_t mode = opaque ? pixel_mode::Copy : pixel_mode::Blend;

    if (radius <= 0)
    {
        // Comes before Body is built, because it shrinks *rect and the gradient has to run over
        // the remaining area.
        if (edge > 0) DrawSquareEdge(surface, rect, edge, edgeColour, mode);
        const Body body(*rect, fill, shading, false, mode);
        body.Fill(surface, *rect);
        return;
    }

    const PRect box = *rect;
    const float r = float(radius);
    const float l = box.left, t = box.top, rt = box.right, b = box.bottom;
    const Body body(box, fill, shading, on, mode);
    // The strips leave out a square of the radius at each corner: a box of 100 by 30 with radius 5
    // gets one strip of 100 by 20 and two of 90 by 5.
    body.Fill(surface, {l, t + r, rt, b - r});
    body.Fill(surface, {l + r, t, rt - r, t + r});
    body.Fill(surface, {l + r, b - r, rt - r, b});

    const bool leftRound = (corners & styled_corners::kLeft) != 0;
    const bool rightRound = (corners & styled_corners::kRight) != 0;
    if (radius == 1)
    {
        // An opaque fill is treated apart because 255 * 0x50 / 256 would round down to 0x4F. A
        // fill alpha of 0x80 gives 0x28.
        const uint32_t alpha = fill >> 24 == 0xFF ? 0x50 : (fill >> 24) * 0x50 / 256;
        const uint32_t soft = (fill & 0xFFFFFF) | alpha << 24;
        for (const PPoint corner : {PPoint{l, t}, PPoint{rt - 1, t}, PPoint{l, b - 1}, PPoint{rt - 1, b - 1}})
            surface->FillRect({corner.x, corner.y, corner.x + 1, corner.y + 1}, pixel_mode::Blend, soft);
    }
    else
    {
        const PRect savedClip = surface->Clip();
        struct corner_square
        {
            PRect square;
            PPoint centre;
            bool round;
            bool left;
        };
        const corner_square squares[] = {
            {{l, t, l + r, t + r}, {l + r, t + r}, leftRound, true},
            {{rt - r, t, rt, t + r}, {rt - r, t + r}, rightRound, false},
            {{l, b - r, l + r, b}, {l + r, b - r}, leftRound, true},
            {{rt - r, b - r, rt, b}, {rt - r, b - r}, rightRound, false},
        };
        for (const corner_square& c : squares)
        {
            // The circles below are drawn whole, and this clip lets only the quarter in the corner
            // square through. Intersecting with the saved clip keeps the drawing inside the
            // caller's area too.
            surface->SetClip(Intersect(savedClip, c.square));
            if (!c.round)
                body.Fill(surface, c.square);
            else if (body.shading == 0)
                surface->DrawCircle(c.centre.x, c.centre.y, r, -1.0f, fill, mode);
            else
                surface->FillCircleFromColumn(c.centre.x, c.centre.y, r, c.left ? 0 : -1);
            // A square corner needs no arc, as the straight edges further down run right through
            // it.
            if (edge > 0 && c.round)
                surface->DrawCircle(c.centre.x, c.centre.y, r, float(edge), edgeColour, mode);
            surface->SetClip(savedClip);
        }
    }

    if (edge > 0)
    {
        const float w = float(edge);
        // Straight edges stop where an arc takes over: with radius 6 and only the left side
        // rounded, the top edge runs from l + 6 to rt.
        const float leftInset = leftRound ? r : 0, rightInset = rightRound ? r : 0;
        surface->FillRect({l + leftInset, t, rt - rightInset, t + w}, mode, edgeColour);
        surface->FillRect({l + leftInset, b - w, rt - rightInset, b}, mode, edgeColour);
        surface->FillRect({l, t + leftInset, l + w, b - leftInset}, mode, edgeColour);
        surface->FillRect({rt - w, t + rightInset, rt, b - rightInset}, mode, edgeColour);
    }
}
