#include "framework/PDrawSurface.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace p_draw_surface_line_test
{

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t W = 0xFFFFFFFF;
constexpr uint32_t _ = 0;

// The set of (x, y) pixels that differ from `background`.
std::vector<std::pair<int, int>> Painted(const PDrawSurface& s, uint32_t background = 0)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.PixelAt(x, y) != background) out.emplace_back(x, y);
    return out;
}

using Pixels = std::vector<std::pair<int, int>>;

} // namespace

// ---- ClipLineToRect ----

TEST(ClipLineToRect, CutsSegmentsToTheRectangle)
{
    const PRect r{0, 0, 10, 10};
    struct Case
    {
        const char* label;
        PPoint from, to;
        bool hit;
        PPoint clippedFrom, clippedTo;
    } cases[] = {
        {"inside stays", {1, 2}, {8, 9}, true, {1, 2}, {8, 9}},
        {"crossing the left edge", {-10, 0}, {10, 10}, true, {0, 5}, {10, 10}},
        {"through both sides", {-5, 5}, {15, 10}, true, {0, 6.25f}, {10, 8.75f}},
        {"missing", {11, 0}, {20, 5}, false, {}, {}},
        {"missing a corner", {-5, 4}, {4, -5}, false, {}, {}},
        {"horizontal, clamped", {-5, 3}, {20, 3}, true, {0, 3}, {10, 3}},
        {"horizontal, outside", {-5, 11}, {20, 11}, false, {}, {}},
        {"horizontal, wholly to the right", {12, 3}, {20, 3}, false, {}, {}},
        {"vertical, clamped", {4, 20}, {4, -1}, true, {4, 10}, {4, 0}},
        {"vertical, outside", {-1, 2}, {-1, 5}, false, {}, {}},
        {"point inside", {3, 3}, {3, 3}, true, {3, 3}, {3, 3}},
        {"point outside", {3, 13}, {3, 13}, false, {}, {}},
        {"NaN", {kNaN, 3}, {4, 4}, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PPoint a = c.from, b = c.to;
        EXPECT_EQ(ClipLineToRect(r, &a, &b), c.hit);
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(a.x, c.clippedFrom.x);
            EXPECT_FLOAT_EQ(a.y, c.clippedFrom.y);
            EXPECT_FLOAT_EQ(b.x, c.clippedTo.x);
            EXPECT_FLOAT_EQ(b.y, c.clippedTo.y);
        }
    }
}

// ---- DrawLine ----

TEST(PDrawSurface, DrawLineWalksBresenham)
{
    struct Case
    {
        const char* label;
        PPoint from, to;
        Pixels pixels;
    } cases[] = {
        {"horizontal", {1, 1}, {4, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"vertical, upward", {2, 3}, {2, 0}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"45 degrees", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow", {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {"steep", {1, 0}, {2, 3}, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"a single point", {5.5f, 2.5f}, {5.5f, 2.5f}, {{5, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PDrawSurface s = MakeSurface(8, 4);
        s.DrawLine({0, 0, 8, 4}, c.from, c.to, pixel_mode::Copy, W);
        EXPECT_EQ(Painted(s), c.pixels);
    }
}

TEST(PDrawSurface, DrawLineStaysInsideBoundsClipAndSurface)
{
    // Far off the surface on both sides: cut to the row.
    PDrawSurface s = MakeSurface(8, 4);
    s.DrawLine({-100, -100, 100, 100}, {-1e9f, 2}, {1e9f, 2}, pixel_mode::Copy, W);
    EXPECT_EQ(Painted(s), (Pixels{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}));

    // The bounds and the clip both limit it, to whole pixels.
    PDrawSurface b = MakeSurface(8, 4);
    b.SetClip({0, 0, 6, 4});
    b.DrawLine({2, 0, 8, 4}, {0, 1}, {7, 1}, pixel_mode::Copy, W);
    EXPECT_EQ(Painted(b), (Pixels{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));

    // Missing the area, or modes other than copy and blend: nothing.
    PDrawSurface m = MakeSurface(8, 4);
    m.DrawLine({0, 0, 8, 4}, {0, 10}, {7, 12}, pixel_mode::Copy, W);
    m.DrawLine({0, 0, 8, 4}, {0, 1}, {7, 1}, pixel_mode::SetAlpha, W);
    m.DrawLine({0, 0, 8, 4}, {kNaN, 1}, {7, 1}, pixel_mode::Copy, W);
    EXPECT_TRUE(Painted(m).empty());
}

// ---- Anti-aliased lines ----

TEST(PDrawSurface, DrawLineAAShadesTwoPixelsPerStep)
{
    // Slope 1/2 from (0, 1) to (4, 3): half-covered ends, then rows floor(y) and floor(y) + 1 with 1 - frac
    // and frac. White at coverage c blends over black with alpha trunc(c x 255).
    constexpr uint32_t H = 0xFF7E7E7E; // alpha 127: floor(255 x 127 / 256)
    constexpr uint32_t F = 0xFFFEFEFE; // alpha 255
    constexpr uint32_t K = 0xFF000000;
    PDrawSurface s = MakeSurface(6, 5, K);
    s.DrawLineAA(0, 1, 4, 3, W);
    EXPECT_TRUE(PixelsAre(s, {K, K, K, K, K, K, //
                              H, H, K, K, K, K, //
                              K, H, F, H, K, K, //
                              K, K, K, H, H, K, //
                              K, K, K, K, K, K}));

    // The same line drawn backwards, and its transpose as a steep line.
    PDrawSurface back = MakeSurface(6, 5, K);
    back.DrawLineAA(4, 3, 0, 1, W);
    EXPECT_TRUE(PixelsAre(back, std::vector<uint32_t>(s.Pixels(), s.Pixels() + 30)));
    PDrawSurface steep = MakeSurface(5, 6, K);
    steep.DrawLineAA(1, 0, 3, 4, W);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(steep.PixelAt(y, x), s.PixelAt(x, y)) << x << "," << y;
}

TEST(PDrawSurface, DrawLineAAUsesOnlyTheColoursRGB)
{
    PDrawSurface s = MakeSurface(4, 3, 0xFF000000);
    s.DrawLineAA(0, 1, 3, 1, 0x00FF0000); // alpha 0 in the colour does not matter
    EXPECT_EQ(s.PixelAt(1, 1), 0xFFFE0000u);
}

TEST(PDrawSurface, ThickLineCrossSections)
{
    // Horizontal at y = 2 from x = 0 to 6: f = 0, so the high-side pixel gets nothing; the ends carry
    // gap 0.5 on the low side only (widths from 2 on take plain f on the high side).
    constexpr uint32_t H = 0x7F;
    constexpr uint32_t F = 0xFF;
    struct Case
    {
        int32_t width;
        std::vector<uint32_t> rows; // alpha per row (0..5) at an end column, then at a middle column
    } cases[] = {
        {1, {0, 0, H, 0, 0, 0, /**/ 0, 0, F, 0, 0, 0}}, {2, {0, H, F, 0, 0, 0, /**/ 0, F, F, 0, 0, 0}},
        {3, {0, H, F, F, 0, 0, /**/ 0, F, F, F, 0, 0}}, {4, {H, F, F, F, 0, 0, /**/ F, F, F, F, 0, 0}},
        {5, {H, F, F, F, 0, 0, /**/ F, F, F, F, F, 0}}, // ends use the width-4 section
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        PDrawSurface s = MakeSurface(8, 6, 0xFF000000);
        s.DrawThickLineAA(0, 2, 6, 2, W, c.width);
        for (int row = 0; row < 6; ++row)
        {
            // A coverage of alpha a over black gives floor(255 x a / 256) in each channel.
            auto expect = [](uint32_t a) { return 0xFF000000u | ((255 * a / 256) * 0x010101u); };
            EXPECT_EQ(s.PixelAt(0, row), expect(c.rows[size_t(row)])) << "end, row " << row;
            EXPECT_EQ(s.PixelAt(3, row), expect(c.rows[size_t(6 + row)])) << "middle, row " << row;
        }
    }
}

TEST(PDrawSurface, ThickLineDrawsAOnePixelStepAsAColumn)
{
    // x2 - x1 = 1 and the ends within one pixel in y: one column around m = (y1 + y2) / 2.
    constexpr uint32_t K = 0xFF000000;
    auto grey = [](uint32_t a) { return 0xFF000000u | ((255 * a / 256) * 0x010101u); };
    PDrawSurface thin = MakeSurface(4, 4, K);
    thin.DrawThickLineAA(2, 1, 3, 2, W, 1);          // m = 1.5: row 1 gets trunc(0.5 x 255) = 127, row 2 128
    EXPECT_TRUE(PixelsAre(thin, {K, K, K, K,         //
                                 K, K, grey(127), K, //
                                 K, K, grey(128), K, //
                                 K, K, K, K}));
    PDrawSurface thick = MakeSurface(4, 6, K);
    thick.DrawThickLineAA(1, 3, 2, 4, W, 3); // u = 3: row 1 at 127, rows 2 and 3 opaque, row 4 at 128
    for (int row = 0; row < 6; ++row)
    {
        const uint32_t expected[] = {K, grey(127), grey(255), grey(255), grey(128), K};
        EXPECT_EQ(thick.PixelAt(1, row), expected[row]) << row;
        EXPECT_EQ(thick.PixelAt(2, row), K) << row;
    }
}

TEST(PDrawSurface, ThickLineIgnoresNaNAndZeroLength)
{
    PDrawSurface s = MakeSurface(4, 4);
    s.DrawThickLineAA(kNaN, 1, 3, 2, W, 3);
    s.DrawThickLineAA(1, 1, 1, 1, W, 3);
    s.DrawLineAA(0, kNaN, 3, 3, W);
    EXPECT_TRUE(Painted(s).empty());
}

TEST(PDrawSurface, AntiAliasedLinesStayInsideTheClip)
{
    PDrawSurface s = MakeSurface(10, 10);
    s.SetClip({2, 2, 8, 8});
    s.DrawThickLineAA(-50, -40, 60, 45, W, 5);
    s.DrawLineAA(-1e8f, 3, 1e8f, 6, W);
    for (const auto& [x, y] : Painted(s))
    {
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 8);
        EXPECT_GE(y, 2);
        EXPECT_LT(y, 8);
    }
    EXPECT_FALSE(Painted(s).empty());
    // Wholly outside the clip rectangle: nothing at all.
    PDrawSurface t = MakeSurface(10, 10);
    t.SetClip({2, 2, 8, 8});
    t.DrawLineAA(0, 0, 1, 9, W);
    EXPECT_TRUE(Painted(t).empty());
}
} // namespace p_draw_surface_line_test
