#include "framework/PDrawSurface.h"
#include "framework/LCHColor.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace p_draw_surface_test
{

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t B = 0xFF000000; // opaque black
constexpr uint32_t _ = 0;          // transparent black

} // namespace

// ---- Setting up surfaces ----

TEST(PDrawSurface, InitFromRectAllocatesTransparentOwnedPixels)
{
    PDrawSurface s;
    ASSERT_TRUE(s.InitFromRect({10.0f, 20.0f, 13.9f, 22.5f}));
    EXPECT_EQ(s.Width(), 3); // trunc(3.9)
    EXPECT_EQ(s.Height(), 2);
    EXPECT_EQ(s.Origin(), PPoint(10.0f, 20.0f));
    EXPECT_EQ(s.Clip(), PRect(10.0f, 20.0f, 13.9f, 22.5f));
    EXPECT_EQ(s.BytesPerPixel(), 4);
    EXPECT_TRUE(s.OwnsPixels());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.Pixels()[i], 0u);
}

TEST(PDrawSurface, InitWithPixelsBorrowsTheCallersPixels)
{
    uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    {
        PDrawSurface s;
        ASSERT_TRUE(s.InitWithPixels({0.0f, 0.0f, 3.0f, 2.0f}, pixels));
        EXPECT_FALSE(s.OwnsPixels());
        EXPECT_EQ(s.Pixels(), pixels);
        EXPECT_EQ(s.PixelAt(2, 1), 6u);
        s.FillRect({0, 0, 1, 1}, pixel_mode::Copy, 0xAB);
    }
    EXPECT_EQ(pixels[0], 0xABu); // drawn into, and still there after the surface is gone
}

TEST(PDrawSurface, RejectsSizesItCannotHold)
{
    struct Case
    {
        const char* label;
        PRect bounds;
    } cases[] = {
        {"NaN", {0, 0, kNaN, 10}},
        {"infinite", {0, 0, kInf, 10}},
        {"negative", {0, 0, -5, 10}},
        {"above the bound", {0, 0, float(PDrawSurface::kMaxDimension + 1), 1}},
        {"huge", {-3e38f, 0, 3e38f, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        uint32_t pixel = 0;
        PDrawSurface borrowed;
        EXPECT_FALSE(borrowed.InitWithPixels(c.bounds, &pixel));
        EXPECT_FALSE(borrowed.HasPixels());
        borrowed.FillRect({0, 0, 100, 100}, pixel_mode::Copy, 0xFFFFFFFF);
        EXPECT_EQ(pixel, 0u);

        // An owned surface reports the failure and falls back to 100 x 100 at (0, 0).
        PDrawSurface owned;
        EXPECT_FALSE(owned.InitFromRect(c.bounds));
        EXPECT_EQ(owned.Width(), 100);
        EXPECT_EQ(owned.Height(), 100);
        EXPECT_EQ(owned.Clip(), PRect(0, 0, 100, 100));
        EXPECT_TRUE(owned.OwnsPixels());
    }
    PDrawSurface s;
    EXPECT_FALSE(s.InitWithPixels({0, 0, 4, 4}, nullptr));
    EXPECT_TRUE(s.InitFromRect({0, 0, float(PDrawSurface::kMaxDimension), 1}));
}

TEST(PDrawSurface, ResetReplacesThePixels)
{
    PDrawSurface s = MakeSurface(2, 2, 0xFFFFFFFF);
    ASSERT_TRUE(s.Reset({5, 5, 9, 6}));
    EXPECT_EQ(s.Width(), 4);
    EXPECT_EQ(s.Height(), 1);
    EXPECT_EQ(s.Origin(), PPoint(5, 5));
    EXPECT_TRUE(PixelsAre(s, {_, _, _, _}));
}

TEST(PDrawSurface, MaskSurfacesAreNeverDrawnInto)
{
    uint8_t mask[4] = {1, 2, 3, 4};
    PDrawSurface m;
    ASSERT_TRUE(m.InitWithMask({0, 0, 2, 2}, mask));
    EXPECT_EQ(m.BytesPerPixel(), 1);
    EXPECT_EQ(m.Pixels(), nullptr);
    m.FillRect({0, 0, 2, 2}, pixel_mode::Copy, 0xFFFFFFFF);
    m.FillGradientRect({0, 0, 2, 2}, {0, 0}, {2, 2}, 0xFFFFFFFF, 0xFF000000);
    m.DrawCircle(1, 1, 1, -1, 0xFFFFFFFF, pixel_mode::Copy);
    m.DrawLine({0, 0, 2, 2}, {0, 0}, {1, 1}, pixel_mode::Copy, 0xFFFFFFFF);
    m.DrawThickLineAA(0, 0, 2, 1.5f, 0xFFFFFFFF, 3);
    EXPECT_EQ(mask[0] + mask[1] + mask[2] + mask[3], 10);
}

// ---- Clipping ----

TEST(PDrawSurface, ClipRectRoundsOutAndLimitsToClipAndPixels)
{
    PDrawSurface s = MakeSurface(8, 6);
    s.SetClip({1, 1, 7, 5});
    struct Case
    {
        const char* label;
        PRect in;
        PRect out;
        int32_t width;
        int32_t offset; // pixel index of the first clipped pixel
    } cases[] = {
        {"inside, rounded out", {2.2f, 1.2f, 4.5f, 2.1f}, {2, 1, 5, 3}, 3, 8 + 2},
        {"limited by the clip", {-10, -10, 100, 100}, {1, 1, 7, 5}, 6, 8 + 1},
        {"infinite", {-kInf, -kInf, kInf, kInf}, {1, 1, 7, 5}, 6, 8 + 1},
        {"outside", {20, 20, 30, 30}, {0, 0, -1, -1}, 0, -1},
        {"touching the clip's edge", {7, 1, 9, 3}, {0, 0, -1, -1}, 0, -1},
        {"left not below right", {3, 1, 3, 4}, {0, 0, -1, -1}, 0, -1},
        {"NaN", {kNaN, 1, 4, 4}, {0, 0, -1, -1}, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PRect out;
        uint32_t* pixel = reinterpret_cast<uint32_t*>(1);
        int32_t skip = -1;
        EXPECT_EQ(s.ClipRect(c.in, &out, &pixel, &skip), c.width);
        EXPECT_EQ(out, c.out);
        if (c.offset < 0)
            EXPECT_EQ(pixel, nullptr);
        else
        {
            EXPECT_EQ(pixel, s.Pixels() + c.offset);
            EXPECT_EQ(skip, 8 - c.width);
        }
        EXPECT_EQ(s.ClipToSurface(nullptr, c.in, nullptr, nullptr), c.out);
    }
    // An empty clip rectangle clips everything away.
    s.SetClip({3, 3, 3, 5});
    EXPECT_EQ(s.ClipRect({0, 0, 8, 6}, nullptr, nullptr, nullptr), 0);
}

TEST(PDrawSurface, ClipRectWorksInTheSurfacesCoordinates)
{
    PDrawSurface s;
    ASSERT_TRUE(s.InitFromRect({100, 50, 104, 53}));
    PRect out;
    uint32_t* pixel = nullptr;
    int32_t skip = 0;
    EXPECT_EQ(s.ClipRect({102.5f, 51, 110, 52}, &out, &pixel, &skip), 2);
    EXPECT_EQ(out, PRect(102, 51, 104, 52));
    EXPECT_EQ(pixel, s.Pixels() + 4 + 2);
    EXPECT_EQ(skip, 2);
}

TEST(PDrawSurface, FractionalOriginNeverReachesPastTheLastPixel)
{
    PDrawSurface s;
    ASSERT_TRUE(s.InitFromRect({0.5f, 0.5f, 2.5f, 2.5f}));
    PRect out;
    uint32_t* pixel = nullptr;
    int32_t skip = 0;
    const int32_t w = s.ClipRect({-10, -10, 10, 10}, &out, &pixel, &skip);
    EXPECT_LE(w, 2);
    EXPECT_LE(out.bottom - out.top, 2.0f);
    EXPECT_GE(skip, 0);
}

// ---- Fills and the pixel modes ----

TEST(PDrawSurface, FillRectRoundsLeftTopDownAndRightBottomUp)
{
    PDrawSurface s = MakeSurface(4, 3);
    EXPECT_EQ(s.FillRect({0.2f, 0.2f, 2.5f, 1.1f}, pixel_mode::Copy, 0x11223344), PRect(0, 0, 3, 2));
    const uint32_t C = 0x11223344;
    EXPECT_TRUE(PixelsAre(s, {C, C, C, _, //
                              C, C, C, _, //
                              _, _, _, _}));
    EXPECT_EQ(s.FillRect({5, 5, 9, 9}, pixel_mode::Copy, C), PRect(0, 0, -1, -1));
}

TEST(PDrawSurface, PixelModesFollowTheirFormulas)
{
    struct Case
    {
        const char* label;
        int32_t mode;
        uint32_t before;
        uint32_t colour;
        uint32_t after;
    } cases[] = {
        // Blend: d + floor((s - d) x A / 256); alpha a + floor((255 - a) x A / 256).
        {"half red over opaque black", pixel_mode::Blend, 0xFF000000, 0x80FF0000, 0xFF7F0000},
        {"all channels", pixel_mode::Blend, 0x40102030, 0xC0F08010, 0xCFB86818},
        {"floor, not truncation, of a negative step", pixel_mode::Blend, 0xFFC8C8C8, 0x01000000, 0xFFC7C7C7},
        {"transparent colour changes nothing", pixel_mode::Blend, 0x12345678, 0x00FFFFFF, 0x12345678},
        {"opaque colour falls one short", pixel_mode::Blend, 0xFF000000, 0xFFFFFFFF, 0xFFFEFEFE},
        {"copy", pixel_mode::Copy, 0xFFFFFFFF, 0x12345678, 0x12345678},
        {"set alpha to 0 keeps the colour", pixel_mode::SetAlpha, 0xFF123456, 0x00FFFFFF, 0x00123456},
        {"set alpha", pixel_mode::SetAlpha, 0x10123456, 0x80000000, 0x80123456},
        {"multiply alpha", pixel_mode::MultiplyAlpha, 0xFF123456, 0x80000000, 0x7F123456},
        {"multiply alpha, small", pixel_mode::MultiplyAlpha, 0x03123456, 0xFF000000, 0x02123456},
        {"unknown mode draws nothing", 4, 0x12345678, 0xFFFFFFFF, 0x12345678},
        {"negative mode draws nothing", -1, 0x12345678, 0xFFFFFFFF, 0x12345678},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // One pixel wide and many wide: the single-pixel paths and the SIMD spans agree.
        for (int32_t width : {1, 2, 7, 19})
        {
            PDrawSurface s = MakeSurface(width, 2, c.before);
            s.FillRect({0, 0, float(width), 1}, c.mode, c.colour);
            for (int32_t x = 0; x < width; ++x)
            {
                EXPECT_EQ(s.PixelAt(x, 0), c.after) << "width " << width << " x " << x;
                EXPECT_EQ(s.PixelAt(x, 1), c.before);
            }
        }
    }
}

TEST(PDrawSurface, LineBlendKeepsTheDestinationAlpha)
{
    // The line blend of half red over a transparent pixel leaves its alpha at 0.
    PDrawSurface s = MakeSurface(4, 1, 0x00000000);
    s.DrawLine({0, 0, 4, 1}, {0, 0}, {3, 0}, pixel_mode::Blend, 0x80FF0000);
    EXPECT_TRUE(PixelsAre(s, {0x007F0000, 0x007F0000, 0x007F0000, 0x007F0000}));
}

TEST(PDrawSurface, BlendedSpansEqualTheSinglePixelFormulaAtEveryAlignment)
{
    // The SIMD spans must give the scalar result for every colour, alpha and start address.
    std::vector<uint32_t> background(64);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round)
    {
        for (uint32_t& p : background)
            p = next();
        const uint32_t colour = next();
        const int32_t start = int32_t(next() % 5);
        const int32_t count = int32_t(next() % 40);
        std::vector<uint32_t> spans = background, single = background;
        FillPixelsBlended(spans.data() + start, count, colour);
        for (int32_t i = 0; i < count; ++i)
            BlendPixel(single.data() + start + i, colour);
        ASSERT_EQ(spans, single) << "colour " << std::hex << colour << " start " << start << " count "
                                 << count;
    }
}

TEST(PDrawSurface, SpansIgnoreEmptyCounts)
{
    uint32_t p[2] = {7, 7};
    FillPixels(p, 0, 1);
    FillPixels(p, -3, 1);
    FillPixelsBlended(p, -1, 0xFFFFFFFF);
    FillPixels(nullptr, 5, 1);
    BlendPixel(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(p[0], 7u);
    EXPECT_EQ(p[1], 7u);
}

TEST(PDrawSurface, FrameRectDrawsFourEdges)
{
    PDrawSurface s = MakeSurface(5, 4);
    s.FrameRect({0, 0, 4, 4}, pixel_mode::Copy, B);
    EXPECT_TRUE(PixelsAre(s, {B, B, B, B, _, //
                              B, _, _, B, _, //
                              B, _, _, B, _, //
                              B, B, B, B, _}));
}

TEST(PDrawSurface, HatchPaintsDiagonalStripes)
{
    for (uint8_t pattern : {uint8_t(0), uint8_t(1), uint8_t(3)})
    {
        SCOPED_TRACE(int(pattern));
        PDrawSurface s = MakeSurface(20, 20);
        s.FillHatched({0, 0, 20, 20}, pixel_mode::Copy, B, pattern);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const bool painted = ((x + y) & (8 * pattern + 7)) <= 2 * pattern;
                ASSERT_EQ(s.PixelAt(x, y), painted ? B : _) << x << "," << y;
            }
    }
    // Pattern 0: exactly the pixels whose dx + dy is a multiple of 8.
    PDrawSurface s = MakeSurface(9, 1);
    s.FillHatched({0, 0, 9, 1}, pixel_mode::Copy, B, 0);
    EXPECT_TRUE(PixelsAre(s, {B, _, _, _, _, _, _, _, B}));
}

TEST(PDrawSurface, HatchOffsetsCountFromTheRectanglesCornerWhenClipped)
{
    // A hatch that starts outside the surface lines up with the part that would be there.
    PDrawSurface s = MakeSurface(10, 10);
    s.FillHatched({-3, -2, 10, 10}, pixel_mode::Blend, 0xFFFFFFFF, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(s.PixelAt(x, y) != 0, ((x + 3 + y + 2) & 7) == 0) << x << "," << y;
    // Other modes draw nothing.
    PDrawSurface t = MakeSurface(4, 4);
    t.FillHatched({0, 0, 4, 4}, pixel_mode::SetAlpha, 0xFFFFFFFF, 0);
    EXPECT_EQ(t.PixelAt(0, 0), 0u);
}

// ---- Gradients ----

namespace
{

// One column of a vertical gradient, as blue values, other channels given.
std::vector<uint32_t> Blues(std::initializer_list<uint32_t> blues, uint32_t rest = 0xFF000000)
{
    std::vector<uint32_t> out;
    for (uint32_t b : blues)
        out.push_back(rest | b);
    return out;
}

} // namespace

TEST(PDrawSurface, VerticalGradientStepsIn16Dot16)
{
    PDrawSurface s = MakeSurface(1, 6);
    // Blue 0 -> 100 over three rows: step trunc(100 x 65536 / 3); rows above take the start colour, rows
    // from the end point on the end colour.
    s.FillVerticalGradient({0, 0, 1, 6}, {0, 1}, {0, 4}, 0xFF000000, 0xFF000064);
    EXPECT_TRUE(PixelsAre(s, Blues({0, 0, 33, 66, 100, 100})));

    // Falling values truncate their step toward zero.
    s.FillVerticalGradient({0, 0, 1, 6}, {0, 1}, {0, 4}, 0xFF0000C8, 0xFF000064);
    EXPECT_TRUE(PixelsAre(s, Blues({200, 200, 166, 133, 100, 100})));
}

TEST(PDrawSurface, VerticalGradientPutsItsPointsInOrder)
{
    PDrawSurface a = MakeSurface(2, 6), b = MakeSurface(2, 6);
    a.FillVerticalGradient({0, 0, 2, 6}, {0, 5}, {0, 1}, 0xFF102030, 0xFFA0B0C0);
    b.FillVerticalGradient({0, 0, 2, 6}, {0, 1}, {0, 5}, 0xFFA0B0C0, 0xFF102030);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a.Pixels()[i], b.Pixels()[i]) << i;
    EXPECT_EQ(a.PixelAt(0, 0), 0xFFA0B0C0u);
    EXPECT_EQ(a.PixelAt(0, 5), 0xFF102030u);
}

TEST(PDrawSurface, VerticalGradientWithEqualPointsSpansOnePixel)
{
    PDrawSurface s = MakeSurface(1, 4);
    s.FillVerticalGradient({0, 0, 1, 4}, {0, 2}, {0, 2}, 0xFF000010, 0xFF000020);
    EXPECT_TRUE(PixelsAre(s, Blues({0x10, 0x10, 0x10, 0x20})));
}

TEST(PDrawSurface, VerticalGradientBlendsWhenTheFirstColourIsTranslucent)
{
    PDrawSurface s = MakeSurface(1, 3, 0xFF000000);
    // Alpha 0x80 all the way: every row is blended, so red lands at floor(255 x 128 / 256).
    s.FillVerticalGradient({0, 0, 1, 3}, {0, 0}, {0, 3}, 0x80FF0000, 0x80FF0000);
    EXPECT_TRUE(PixelsAre(s, {0xFF7F0000, 0xFF7F0000, 0xFF7F0000}));
}

TEST(PDrawSurface, HorizontalGradientRunsAlongX)
{
    PDrawSurface s = MakeSurface(6, 2);
    s.FillHorizontalGradient({0, 0, 6, 2}, {1, 0}, {4, 0}, 0xFF000000, 0xFF000064);
    const std::vector<uint32_t> row = Blues({0, 0, 33, 66, 100, 100});
    std::vector<uint32_t> both = row;
    both.insert(both.end(), row.begin(), row.end());
    EXPECT_TRUE(PixelsAre(s, both));
}

TEST(PDrawSurface, GradientRectPicksTheAxisFromThePoints)
{
    PDrawSurface a = MakeSurface(6, 1), b = MakeSurface(6, 1);
    // Points that differ only in x give the horizontal gradient.
    EXPECT_EQ(a.FillGradientRect({0, 0, 6, 1}, {1, 3}, {4, 3}, 0xFF000000, 0xFF000064), PRect(0, 0, 6, 1));
    b.FillHorizontalGradient({0, 0, 6, 1}, {1, 3}, {4, 3}, 0xFF000000, 0xFF000064);
    EXPECT_TRUE(PixelsAre(a, std::vector<uint32_t>(b.Pixels(), b.Pixels() + 6)));
    // Rows above the start of a vertical gradient get exactly the start colour.
    PDrawSurface v = MakeSurface(1, 4);
    v.FillGradientRect({0, 0, 1, 4}, {0, 2}, {0, 3}, 0xFF123456, 0xFF000000);
    EXPECT_EQ(v.PixelAt(0, 0), 0xFF123456u);
    EXPECT_EQ(v.PixelAt(0, 1), 0xFF123456u);
}

TEST(PDrawSurface, DiagonalGradientProjectsPixelCentres)
{
    // From (0, 0) to (4, 4): t = (x + y + 1) / 8, blue = (255 x trunc(t x 65536)) >> 16.
    PDrawSurface s = MakeSurface(4, 4);
    EXPECT_EQ(s.FillGradientRect({0, 0, 4, 4}, {0, 0}, {4, 4}, 0xFF000000, 0xFF0000FF), PRect(0, 0, 4, 4));
    EXPECT_TRUE(PixelsAre(s, Blues({31, 63, 95, 127,   //
                                    63, 95, 127, 159,  //
                                    95, 127, 159, 191, //
                                    127, 159, 191, 223})));

    // Beyond the ends: the end colours.
    PDrawSurface e = MakeSurface(6, 1);
    e.FillGradientRect({0, 0, 6, 1}, {2, 0}, {4, 0.0001f}, 0xFF0000FF, 0xFF00FF00);
    EXPECT_EQ(e.PixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(e.PixelAt(5, 0), 0xFF00FF00u);
}

TEST(PDrawSurface, DiagonalGradientBlendsWithTheLineBlend)
{
    // Translucent start colour: every pixel is line-blended with its alpha, the destination alpha kept.
    PDrawSurface s = MakeSurface(2, 1, 0x40000000);
    s.FillGradientRect({0, 0, 2, 1}, {-10, -10}, {-9, -9}, 0x80FF0000, 0x80FF0000);
    EXPECT_TRUE(PixelsAre(s, {0x407F0000, 0x407F0000}));
}

TEST(PDrawSurface, OKLChGradientRoundsItsEdgesAndCopiesTheFirstRow)
{
    // Chroma 0 is grey: lightness L gives the sRGB encoding of L^3.
    PDrawSurface s = MakeSurface(5, 2, 0xFFFF0000);
    PRect r{0.4f, 0, 3.6f, 2};
    s.FillOKLChGradient(&r, LCHColor{0, 0, 0, 1}, LCHColor{0, 0, 1, 1});
    EXPECT_EQ(r.left, 0.0f);
    EXPECT_EQ(r.right, 4.0f);
    EXPECT_TRUE(PixelsAre(s, {0xFF000000, 0xFF212121, 0xFF636363, 0xFFADADAD, 0xFFFF0000, //
                              0xFF000000, 0xFF212121, 0xFF636363, 0xFFADADAD, 0xFFFF0000}));
}

TEST(PDrawSurface, OKLChGradientKeepsItsColoursWhenClipped)
{
    PDrawSurface whole = MakeSurface(6, 1), part = MakeSurface(6, 1);
    PRect r{0, 0, 6, 1};
    whole.FillOKLChGradient(&r, LCHColor{30, 0.1f, 0.3f, 1}, LCHColor{200, 0.1f, 0.8f, 1});
    part.SetClip({3, 0, 6, 1});
    r = {0, 0, 6, 1};
    part.FillOKLChGradient(&r, LCHColor{30, 0.1f, 0.3f, 1}, LCHColor{200, 0.1f, 0.8f, 1});
    for (int x = 3; x < 6; ++x)
        EXPECT_EQ(part.PixelAt(x, 0), whole.PixelAt(x, 0)) << x;
    EXPECT_EQ(part.PixelAt(0, 0), 0u);
}

TEST(LCHColor, ToARGBConvertsThroughOKLab)
{
    EXPECT_EQ((LCHColor{0, 0, 0, 1}.ToARGB()), 0xFF000000u);
    EXPECT_EQ((LCHColor{0, 0, 0.5f, 1}.ToARGB()), 0xFF636363u);
    EXPECT_EQ((LCHColor{0, 0, 2, 0.5f}.ToARGB()), 0x7FFFFFFFu); // clamped; alpha trunc(127.5)
    // White's red and green come out of OKLab at exactly 1: full, not one step below.
    EXPECT_EQ((LCHColor{0, 0, 1, 1}.ToARGB() >> 8) & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ((LCHColor{0, 0, 0.5f, 7}.ToARGB()) >> 24, 0xFFu);
    EXPECT_EQ((LCHColor{kNaN, kNaN, kNaN, kNaN}.ToARGB()), 0u);
    // sRGB red is OKLCh (29.23 degrees, 0.2577, 0.6280).
    const uint32_t red = LCHColor{29.2339f, 0.25768f, 0.62796f, 1}.ToARGB();
    EXPECT_GE((red >> 16) & 0xFF, 253u);
    EXPECT_LE((red >> 8) & 0xFF, 2u);
    EXPECT_LE(red & 0xFF, 2u);
}

TEST(PDrawSurface, TabShapeRoundsItsTopCorners)
{
    // Five rows: blue steps (160 << 16) / 5 per row; rows 0-3 carry the corner alphas.
    PDrawSurface s = MakeSurface(12, 5);
    s.FillTabShape(0, 0, 12, 5, 0xFF000000, 0xFF0000A0, pixel_mode::Copy);
    auto row = [](uint32_t blue, std::initializer_list<uint32_t> corner)
    {
        std::vector<uint32_t> out;
        for (uint32_t a : corner)
            out.push_back(a << 24 | blue);
        for (int i = 0; i < 4; ++i)
            out.push_back(0xFF000000 | blue);
        for (auto it = std::rbegin(corner); it != std::rend(corner); ++it)
            out.push_back(*it << 24 | blue);
        return out;
    };
    std::vector<uint32_t> expected;
    for (auto part : {row(0, {0, 40, 178, 255}), row(32, {40, 240, 255, 255}), row(64, {176, 255, 255, 255}),
                      row(96, {242, 255, 255, 255}), row(128, {255, 255, 255, 255})})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_TRUE(PixelsAre(s, expected));
}

TEST(PDrawSurface, TabShapeOverThreeRowsDrawsOnlyRoundedRows)
{
    PDrawSurface s = MakeSurface(10, 5);
    s.FillTabShape(0, 0, 10, 3, 0xFF000000, 0xFF000000, pixel_mode::Copy);
    for (int x = 0; x < 10; ++x)
    {
        EXPECT_NE(s.PixelAt(x, 1), 0u) << x;
        EXPECT_EQ(s.PixelAt(x, 3), 0u) << x;
    }
    // Corner pixels respect the clip rectangle; nothing for fewer than one row.
    PDrawSurface c = MakeSurface(10, 5);
    c.SetClip({2, 0, 10, 5});
    c.FillTabShape(0, 0, 10, 5, 0xFF000000, 0xFF000000, pixel_mode::Copy);
    EXPECT_EQ(c.PixelAt(1, 2), 0u);
    EXPECT_EQ(c.PixelAt(2, 2), 0xFF000000u);
    PDrawSurface n = MakeSurface(10, 5);
    n.FillTabShape(0, 0, 10, 0.9f, 0xFF000000, 0xFF000000, pixel_mode::Copy);
    EXPECT_EQ(n.PixelAt(5, 0), 0u);
}
} // namespace p_draw_surface_test
