#include "framework/PDrawSurface.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Coverage of a disc of radius 2 at (3, 3) on a 6 x 6 surface. Pixel centres lie 0.5, 1.5 or 2.5 from the
// centre on each axis: D = 0.707 is inside (255); D = 1.581 gives trunc(255 x (2.5 - 1.581)) = 234;
// D = 2.121 gives trunc(255 x 0.379) = 96; D >= 2.55 is outside.
constexpr uint32_t kDisc[36] = {
    0, 0,   0,   0,   0,   0, //
    0, 96,  234, 234, 96,  0, //
    0, 234, 255, 255, 234, 0, //
    0, 234, 255, 255, 234, 0, //
    0, 96,  234, 234, 96,  0, //
    0, 0,   0,   0,   0,   0,
};

std::vector<uint32_t> Table(uint32_t (*f)(uint32_t coverage, int index))
{
    std::vector<uint32_t> out;
    for (int i = 0; i < 36; ++i)
        out.push_back(f(kDisc[i], i));
    return out;
}

// floor(255 x a / 256): a channel at 255 blended over 0 with alpha a.
constexpr uint32_t Over(uint32_t a)
{
    return 255 * a / 256;
}

} // namespace

TEST(PDrawSurface, DiscInCopyModeTakesTheCoverageAsAlpha)
{
    PDrawSurface s = MakeSurface(6, 6, 0xFF0000FF);
    s.DrawCircle(3, 3, 2, -1, 0xFF00FF00, pixel_mode::Copy);
    // Inside: the colour with the coverage as alpha; the rest of the square becomes transparent black.
    EXPECT_TRUE(PixelsAre(s, Table([](uint32_t c, int) { return c ? c << 24 | 0x00FF00u : 0u; })));
}

TEST(PDrawSurface, DiscInBlendModeScalesTheColoursAlpha)
{
    PDrawSurface s = MakeSurface(6, 6, 0xFF000000);
    s.DrawCircle(3, 3, 2, -1, 0xFF00FF00, pixel_mode::Blend);
    // Alpha (255 x coverage) >> 8: 255 -> 254, 234 -> 233, 96 -> 95; outside untouched.
    EXPECT_TRUE(PixelsAre(s, Table([](uint32_t c, int) { return 0xFF000000u | Over((255 * c) >> 8) << 8; })));
}

TEST(PDrawSurface, DiscSetsOrMultipliesAlphaOverTheWholeSquare)
{
    PDrawSurface set = MakeSurface(6, 6, 0xFF123456);
    set.DrawCircle(3, 3, 2, -1, 0, pixel_mode::SetAlpha);
    EXPECT_TRUE(PixelsAre(set, Table([](uint32_t c, int) { return c << 24 | 0x123456u; })));

    PDrawSurface mul = MakeSurface(6, 6, 0xC8123456);
    mul.DrawCircle(3, 3, 2, -1, 0, pixel_mode::MultiplyAlpha);
    EXPECT_TRUE(PixelsAre(mul, Table([](uint32_t c, int) { return ((c * 200) >> 8) << 24 | 0x123456u; })));

    // The square is limited to the surface: a disc near the corner touches nothing else.
    PDrawSurface corner = MakeSurface(6, 6, 0xFF123456);
    corner.DrawCircle(0, 0, 1, -1, 0, pixel_mode::SetAlpha);
    EXPECT_EQ(corner.PixelAt(5, 5), 0xFF123456u);
    EXPECT_EQ(corner.PixelAt(1, 1), 0x00123456u); // D = 2.12, outside
}

TEST(PDrawSurface, RingLeavesItsHoleAndShadesBothEdges)
{
    // Radius 2, ring width 1: the four centre pixels (D = 0.707) fall in the inner edge band
    // (D < r - w + 0.5) with coverage trunc(255 x (0.707 - 0.5)) = 52.
    PDrawSurface blend = MakeSurface(6, 6, 0xFF000000);
    blend.DrawCircle(3, 3, 2, 1, 0xFFFF0000, pixel_mode::Blend);
    EXPECT_TRUE(PixelsAre(blend, Table(
                                     [](uint32_t c, int)
                                     {
                                         const uint32_t coverage = c == 255 ? 52 : c;
                                         return 0xFF000000u | Over((255 * coverage) >> 8) << 16;
                                     })));

    // Copy mode: outside the rim becomes transparent, the body and rim are copied with their alpha, the inner
    // band is blended with its coverage so that it merges with what the hole shows.
    PDrawSurface copy = MakeSurface(6, 6, 0xFF0000FF);
    copy.DrawCircle(3, 3, 2, 1, 0xFFFF0000, pixel_mode::Copy);
    EXPECT_TRUE(PixelsAre(copy, Table(
                                    [](uint32_t c, int) -> uint32_t
                                    {
                                        if (c == 0) return 0;
                                        if (c == 255)
                                            return 0xFF0000CBu |
                                                   Over(52) << 16; // blue 255 + floor(-255 x 52 / 256) = 203
                                        return ((255 * c) >> 8) << 24 | 0xFF0000u;
                                    })));
}

TEST(PDrawSurface, RingOfWidthZeroIsAOnePixelBand)
{
    PDrawSurface s = MakeSurface(6, 6, 0xFF000000);
    s.DrawCircle(3, 3, 2, 0, 0xFFFFFFFF, pixel_mode::Blend);
    // D = 0.707 lies in the hole; the band is the rim alone.
    EXPECT_TRUE(PixelsAre(s, Table(
                                 [](uint32_t c, int)
                                 {
                                     const uint32_t coverage = c == 255 ? 0 : c;
                                     return 0xFF000000u | Over((255 * coverage) >> 8) * 0x010101u;
                                 })));
}

TEST(PDrawSurface, RingGradientsColourByPosition)
{
    // Kind 3 colours by x + y between 0 (black) and 10 (blue), alpha from colourFrom; kind 4 by x - y; any
    // other non-zero kind keeps the colour and takes the bare coverage as alpha.
    PDrawSurface s = MakeSurface(6, 6, 0xFF000000);
    s.DrawCircle(3, 3, 2, 1, 0xFFFF0000, pixel_mode::Copy, 3, 0, 0xFF000000, 10, 0xFF0000FF);
    EXPECT_EQ(s.PixelAt(1, 2), 0xE900004Cu); // x + y = 3: blue trunc(255 x 0.3) = 76; alpha (234 x 255) >> 8
    EXPECT_EQ(s.PixelAt(4, 4), 0x5F0000CCu); // x + y = 8: blue 204; coverage 96 -> alpha 95

    PDrawSurface d = MakeSurface(6, 6, 0xFF000000);
    d.DrawCircle(3, 3, 2, 1, 0xFFFF0000, pixel_mode::Copy, 4, -2, 0xFF000000, 2, 0xFF0000FF);
    EXPECT_EQ(d.PixelAt(4, 2), 0xE90000FFu); // x - y = 2 reaches gradientTo: colourTo
    EXPECT_EQ(d.PixelAt(1, 2), 0xE900003Fu); // x - y = -1: blue trunc(255 x 0.25) = 63

    PDrawSurface k = MakeSurface(6, 6, 0xFF000000);
    k.DrawCircle(3, 3, 2, 1, 0x80FF0000, pixel_mode::Copy, 1, 0, 0, 0, 0);
    EXPECT_EQ(k.PixelAt(1, 2), 0xEAFF0000u);
}

TEST(PDrawSurface, FillCircleFromColumnTakesEachRowsColourFromTheColumn)
{
    PDrawSurface s = MakeSurface(6, 6, 0xFF000000);
    const uint32_t rows[6] = {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044, 0xFF000055, 0xFF000066};
    for (int y = 0; y < 6; ++y)
        s.FillRect({3, float(y), 4, float(y + 1)}, pixel_mode::Copy, rows[y]);
    s.FillCircleFromColumn(3, 3, 2, 0);
    // Each pixel of the disc blends its row's sample (taken before the row is drawn) by the coverage.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const uint32_t c = kDisc[y * 6 + x];
            const uint32_t before = x == 3 ? rows[y] : 0xFF000000u;
            const uint32_t sampleBlue = rows[y] & 0xFF;
            const uint32_t beforeBlue = before & 0xFF;
            // blue d + floor((s - d) x c / 256), computed as in the formula
            const int32_t delta = int32_t(sampleBlue) - int32_t(beforeBlue);
            const int32_t blue = int32_t(beforeBlue) + ((delta * int32_t(c)) >> 8);
            EXPECT_EQ(s.PixelAt(x, y), 0xFF000000u | uint32_t(blue)) << x << "," << y;
        }

    // side < 0 samples the column left of cx.
    PDrawSurface left = MakeSurface(6, 6, 0xFF000000);
    left.FillRect({2, 0, 3, 6}, pixel_mode::Copy, 0xFFFFFFFF);
    left.FillCircleFromColumn(3, 3, 2, -1);
    EXPECT_EQ(left.PixelAt(4, 3), 0xFFE9E9E9u); // white at coverage 234 over black: floor(255 x 234 / 256)
}

TEST(PDrawSurface, ShadedBallLightsFromTheUpperLeft)
{
    // Ball at (2, 2), radius 1.5; sample positions -0.5 + i.
    PDrawSurface s = MakeSurface(5, 5, 0xFF000000);
    s.DrawShadedBall(2, 2, 1.5f, 0xFFC80000);
    // (1.5, 1.5): D = 0.71, alpha 255; next to the highlight q clamps to 1, L = 250: red (250 x 255 + 200 x
    // 6)
    // >> 8 = 253, green and blue (250 x 255) >> 8 = 249; blended at 255: floor(c x 255 / 256).
    EXPECT_EQ(s.PixelAt(1, 1), 0xFFFCF8F8u);
    // (2.5, 3.5): D = 1.58, alpha 255 - trunc(0.58 x 255) = 107; H = 2.17 > r, J = trunc(0.67 x 30) = 20:
    // red 200 x 236 >> 8 = 184, blended: floor(184 x 107 / 256) = 76.
    EXPECT_EQ(s.PixelAt(2, 3), 0xFF4C0000u);
    // (3.5, 3.5): D = 2.12 > r + 0.5, skipped.
    EXPECT_EQ(s.PixelAt(3, 3), 0xFF000000u);
}
