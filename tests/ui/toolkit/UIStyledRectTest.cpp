/*
 * Draws styled rectangles on small in-memory surfaces and checks single pixels, whole surfaces or
 * stored pictures. Most tests start from an opaque dark canvas, call DrawStyledRect once and read
 * the result back; expected colours come from fixed values or from the same blending and colour
 * conversion routines the library offers. The rectangle is passed by pointer and may come back
 * smaller, so a rectangle used for one call should not be reused for another. The picture tests
 * lay out several bodies on one sheet and repeat it for different shadings.
 */
#include "ui/toolkit/UIStyledRect.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui_styled_rect_test
{

namespace
{

constexpr uint32_t kBackground = 0xFF202020;

PDrawSurface Canvas(int width, int height)
{
    PDrawSurface surface;
    surface.InitFromRect(PRect{0, 0, float(width), float(height)});
    // Copy stores the colour as it is, so the result does not depend on what the new surface held.
    surface.FillRect(surface.Bounds(), pixel_mode::Copy, kBackground);
    return surface;
}

std::vector<uint32_t> PixelsOf(const PDrawSurface& s)
{
    // The braces choose the iterator-range constructor, because pointers do not convert to
    // uint32_t. The copy relies on rows lying back to back without padding.
    return {s.Pixels(), s.Pixels() + size_t(s.Width()) * size_t(s.Height())};
}

// The base is taken by value, so calls can be nested to stack layers, the innermost being painted
// first.
uint32_t Blended(uint32_t base, uint32_t colour)
{
    BlendPixel(&base, colour);
    return base;
}

// Keeps the hue, saturation and alpha of the fill and replaces only its HSV value.
uint32_t Glossy(uint32_t fill, uint8_t value)
{
    uint8_t h, s, v, r, g, b;
    RGBToHSV(uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill), &h, &s, &v);
    HSVToRGB(h, s, value, &r, &g, &b);
    return (fill & 0xFF000000) | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST(StyledRect, FlatSquareWithoutEdgeIsOneFill)
{
    PDrawSurface drawn = Canvas(20, 12), expected = Canvas(20, 12);
    PRect rect{2, 3, 15, 10};
    // The half-transparent fill would reveal any pixel painted twice, and the white edge colour
    // must not show at edge width 0.
    DrawStyledRect(&drawn, &rect, 0, 0xFFFFFFFF, 0, 0x80FF0000, 0, false, false, 3);
    expected.FillRect({2, 3, 15, 10}, pixel_mode::Blend, 0x80FF0000);
    EXPECT_EQ(PixelsOf(drawn), PixelsOf(expected));
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.bottom, 10);
}

TEST(StyledRect, SquareEdgesShrinkTheRectangle)
{
    struct row
    {
        int edge;
        PRect after;
    };
    // Widths 1 and 2 inset by their full width, 3 and 8 by only one: {2, 3, 18, 16} becomes {3, 4,
    // 17, 15}.
    const row rows[] = {{1, {3, 4, 17, 15}}, {2, {4, 5, 16, 14}}, {3, {3, 4, 17, 15}}, {8, {3, 4, 17, 15}}};
    for (const row& r : rows)
    {
        PDrawSurface s = Canvas(20, 20);
        PRect rect{2, 3, 18, 16};
        DrawStyledRect(&s, &rect, r.edge, 0xFFFFFFFF, 0, 0xFF0000FF, 0, false, true, 3);
        EXPECT_EQ(rect.left, r.after.left) << r.edge;
        EXPECT_EQ(rect.top, r.after.top) << r.edge;
        EXPECT_EQ(rect.right, r.after.right) << r.edge;
        EXPECT_EQ(rect.bottom, r.after.bottom) << r.edge;
        EXPECT_EQ(s.PixelAt(2, 3), 0xFFFFFFFFu);
        EXPECT_EQ(s.PixelAt(10, 9), 0xFF0000FFu);
    }
    // Width 3 and more: the body covers the inner part of the bands.
    PDrawSurface s = Canvas(20, 20);
    PRect rect{2, 3, 18, 16};
    DrawStyledRect(&s, &rect, 3, 0xFFFFFFFF, 0, 0xFF0000FF, 0, false, true, 3);
    EXPECT_EQ(s.PixelAt(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(s.PixelAt(3, 4), 0xFF0000FFu);
}

TEST(StyledRect, EdgeWidthsAboveEightDrawAsEight)
{
    for (bool rounded : {false, true})
    {
        PDrawSurface twelve = Canvas(40, 30), eight = Canvas(40, 30);
        PRect a{1, 1, 39, 29}, b{1, 1, 39, 29};
        DrawStyledRect(&twelve, &a, 12, 0xFFFF8000, rounded ? 6 : 0, 0xFF406080, 2, false, false, 3);
        DrawStyledRect(&eight, &b, 8, 0xFFFF8000, rounded ? 6 : 0, 0xFF406080, 2, false, false, 3);
        EXPECT_EQ(PixelsOf(twelve), PixelsOf(eight)) << rounded;
    }
}

TEST(StyledRect, GradientColoursBrightenTowardsTheTop)
{
    // For shading 1 the red channel, 128, fits k = 236 at the bottom: 128 x 236 >> 8 = 118 = 0x76.
    // At the top it fits k = 237 with share 19: (128 x 237 + 19 x 255) >> 8 = 137 = 0x89. Shading
    // 7 is expected to look like 3.
    struct row
    {
        int shading;
        uint32_t top;
        uint32_t bottom;
    };
    // Fill 0xFF804020: bottom channel c x k >> 8, top (c x k + share x 255) >> 8.
    const row rows[] = {{1, 0xFF894E30, 0xFF763B1D},
                        {2, 0xFF915A3E, 0xFF6E371B},
                        {3, 0xFFA1715A, 0xFF5E2F17},
                        {7, 0xFFA1715A, 0xFF5E2F17}};
    for (const row& r : rows)
    {
        PDrawSurface s = Canvas(10, 40);
        PRect rect{0, 0, 10, 40};
        DrawStyledRect(&s, &rect, 0, 0, 0, 0xFF804020, r.shading, false, true, 3);
        EXPECT_EQ(s.PixelAt(5, 0), r.top) << r.shading;
        // The last row is one step short of the bottom edge, where the gradient ends.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(s.PixelAt(5, 39) >> shift & 0xFF), int(r.bottom >> shift & 0xFF), 2) << r.shading;
    }
}

// Pressing lowers the HSV value of the rounded body by 16, from 246 to 230 at the top and from 198
// to 182 at mid-height. The square body keeps the higher pair although it is pressed too.
TEST(StyledRect, PressedRoundedGlossIsDarkerButSquareGlossIsNot)
{
    const uint32_t fill = 0xFF3070C0;
    PDrawSurface rounded = Canvas(30, 40), square = Canvas(30, 40);
    PRect a{0, 0, 30, 40}, b{0, 0, 30, 40};
    DrawStyledRect(&rounded, &a, 0, 0, 4, fill, 4, true, true, 3);
    DrawStyledRect(&square, &b, 0, 0, 0, fill, 4, true, true, 3);
    EXPECT_EQ(rounded.PixelAt(15, 0), Glossy(fill, 230));
    EXPECT_EQ(rounded.PixelAt(15, 20), Glossy(fill, 182));
    EXPECT_EQ(square.PixelAt(15, 0), Glossy(fill, 246));
    EXPECT_EQ(square.PixelAt(15, 20), Glossy(fill, 198));
}

TEST(StyledRect, LeftCornersOnlyRoundTheLeftSide)
{
    PDrawSurface s = Canvas(40, 20);
    PRect rect{0, 0, 40, 20};
    DrawStyledRect(&s, &rect, 1, 0xFFFFFFFF, 6, 0xFF0000FF, 0, false, false, styled_corners::kLeft);
    EXPECT_EQ(s.PixelAt(0, 0), kBackground) << "round left corner";
    // Body first, then edge: the edge is blended over the fill, so swapping the two calls would
    // give a different colour.
    const uint32_t edge = Blended(Blended(kBackground, 0xFF0000FF), 0xFFFFFFFF);
    EXPECT_EQ(s.PixelAt(39, 0), edge) << "square right corner carries the edge";
    EXPECT_EQ(s.PixelAt(6, 0), edge) << "the top band starts r in from the left";
    // The arc's exact coverage is left open here; the pixel must only stay opaque and differ from
    // the full edge colour.
    EXPECT_EQ(s.PixelAt(5, 0) >> 24, 0xFFu);
    EXPECT_NE(s.PixelAt(5, 0), edge) << "left of it the arc takes over";
    EXPECT_EQ(s.PixelAt(38, 19), edge);
    EXPECT_EQ(s.PixelAt(20, 10), Blended(kBackground, 0xFF0000FF));
}

// The corner argument is 0, yet all four corners are expected to be softened at this radius.
TEST(StyledRect, RadiusOneSoftensEveryCorner)
{
    PDrawSurface s = Canvas(10, 10);
    PRect rect{0, 0, 10, 10};
    DrawStyledRect(&s, &rect, 0, 0, 1, 0xFFFFFFFF, 0, false, false, 0);
    uint32_t expected = kBackground;
    BlendPixel(&expected, 0x50FFFFFF);
    // Only the first element names its type; the others convert to it. The far corners are at 9
    // because the right and bottom bounds of 10 are exclusive.
    for (const auto& [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}})
        EXPECT_EQ(s.PixelAt(x, y), expected) << x << "," << y;
    EXPECT_EQ(s.PixelAt(5, 0), Blended(kBackground, 0xFFFFFFFF));
}

TEST(StyledRect, LeavesTheClipAsItWas)
{
    PDrawSurface s = Canvas(30, 30);
    // The clip lies 5 units inside the rectangle on each side, so drawing has something to cut
    // off.
    s.SetClip({5, 5, 25, 25});
    PRect rect{0, 0, 30, 30};
    DrawStyledRect(&s, &rect, 2, 0xFFFFFFFF, 8, 0xFF00FF00, 5, false, true, 3);
    EXPECT_EQ(s.Clip().left, 5);
    EXPECT_EQ(s.Clip().bottom, 25);
    EXPECT_EQ(s.PixelAt(2, 15), kBackground) << "nothing outside the clip";
}

// The three kinds of body under "Dark V5": the button colours, square and rounded, off and on.
void DrawSheet(PDrawSurface* s, int shading)
{
    UIColorManager manager;
    manager.RegisterDefaultColors();
    manager.ApplyBuiltinTheme("Dark V5", false);
    s->FillRect(s->Bounds(), pixel_mode::Copy, manager.GetColor(0xF00000));
    const uint32_t fills[] = {manager.GetColor(0xB00000), manager.GetColor(0xC00000)};
    const uint32_t edge = manager.GetColor(0xB40000);
    // This entry of the colour table is read as a plain number, the corner radius, not as a
    // colour.
    const int radius = int(manager.GetColor(0xB3FFFF));
    for (int i = 0; i < 2; ++i)
    {
        // Rows start at 4 and 30 and are 22 high, so the last ends at 52 on the 56-high canvas.
        const float y = 4 + i * 26.0f;
        PRect square{4, y, 52, y + 22};
        DrawStyledRect(s, &square, 1, edge, 0, fills[i], shading, i == 1, false, 3);
        PRect round{58, y, 106, y + 22};
        DrawStyledRect(s, &round, 1, edge, radius, fills[i], shading, i == 1, false, 3);
        PRect left{112, y, 150, y + 22};
        DrawStyledRect(s, &left, 2, edge, 8, fills[i], shading, i == 1, true, styled_corners::kLeft);
    }
}

TEST(StyledRectGolden, FlatGradientGlossy)
{
    struct sheet
    {
        const char* name;
        int shading;
    };
    // The sheets differ only in shading. EXPECT_TRUE lets the loop go on after a mismatch, so one
    // run reports each differing picture.
    for (const sheet& g :
         {sheet{"styled_rect_flat", 0}, sheet{"styled_rect_gradient", 2}, sheet{"styled_rect_glossy", 5}})
    {
        PDrawSurface s = Canvas(156, 56);
        DrawSheet(&s, g.shading);
        EXPECT_TRUE(MatchesGolden(s, g.name));
    }
}

} // namespace
} // namespace ui_styled_rect_test
