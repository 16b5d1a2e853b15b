/*
 * Runs the drawing calls of PDrawSurface with extreme coordinates and checks the memory around its
 * pixels afterwards. Guarded owns both the memory and the surface; a test draws through its
 * surface member and then asks MarginsIntact. The first test mixes random picks from a table of
 * awkward floats over three surface layouts, the second uses shapes about a billion pixels in
 * size. What the pixels inside look like is not checked here.
 */
#include "framework/LCHColor.h"
#include "framework/PDrawSurface.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// Every drawing call clips: whatever the coordinates, nothing is written outside the pixels. The surface
// lies in the middle of a larger block whose margins hold a canary value; after a storm of calls with
// hostile coordinates the margins must be intact (the sanitizer build also sees any stray read).

namespace
{

constexpr uint32_t kCanary = 0xDEADBEEF;
// Counted in pixels, not bytes: on a surface 8 pixels wide, 4096 is 512 rows, so a write up to
// that far above or below still lands in the block and is noticed.
constexpr size_t kMargin = 4096;

// Values such as 7, 8 and 9 lie around the edge of an 8-pixel row. 1e9 still fits an int32_t, but
// 3e38, the infinities and NaN do not, and converting them is undefined in C++, so they must be
// limited while still floats. NaN makes every ordered comparison false, which can slip past a
// limit written as a comparison.
const float kHostile[] = {0.0f,
                          1.0f,
                          -1.0f,
                          0.5f,
                          2.5f,
                          7.0f,
                          8.0f,
                          9.0f,
                          -0.4f,
                          3.99f,
                          16385.0f,
                          -16385.0f,
                          1e9f,
                          -1e9f,
                          3e38f,
                          -3e38f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min()};
constexpr size_t kHostileCount = sizeof kHostile / sizeof kHostile[0];

// Declares block before surface, so the pixels outlive the surface that draws into them. The block
// must not be resized after construction, since the surface was given an address inside it.
struct Guarded
{
    std::vector<uint32_t> block;
    PDrawSurface surface;
    size_t pixels;

    // w and h must match the size of bounds, or the second margin would be looked for in the wrong
    // place.
    Guarded(PRect bounds, int32_t w, int32_t h)
        : block(kMargin * 2 + size_t(w) * size_t(h), kCanary), pixels(size_t(w) * size_t(h))
    {
        std::fill(block.begin() + kMargin, block.begin() + kMargin + long(pixels), 0xFF336699u);
        // An ASSERT macro returns from its function and cannot be used in a constructor, hence
        // EXPECT.
        EXPECT_TRUE(surface.InitWithPixels(bounds, block.data() + kMargin));
    }

    bool MarginsIntact() const
    {
        // One loop walks both margins; for 8 x 6 pixels the second begins at 4096 + 48 = 4144.
        for (size_t i = 0; i < kMargin; ++i)
            if (block[i] != kCanary || block[kMargin + pixels + i] != kCanary) return false;
        return true;
    }
};

} // namespace

TEST(PDrawSurfaceClipSafety, HostileCoordinatesNeverWriteOutsideThePixels)
{
    // A plain surface, one with an offset origin, one with a fractional origin and a clip rectangle that
    // pokes out of the pixel area.
    struct Layout
    {
        PRect bounds;
        PRect clip;
        int32_t w, h;
    } layouts[] = {
        {{0, 0, 8, 6}, {0, 0, 8, 6}, 8, 6},
        {{-3, 5, 5, 11}, {-3, 5, 5, 11}, 8, 6},
        {{0.5f, 0.25f, 8.5f, 6.25f}, {-100, -100, 100, 100}, 8, 6},
    };
    // The seed runs on across the layouts, so each gets different calls. The order in which C++
    // evaluates function arguments is unspecified, so another compiler may pass the same values in
    // a different order.
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto any = [&] { return kHostile[next() % kHostileCount]; };

    for (const Layout& layout : layouts)
    {
        Guarded g(layout.bounds, layout.w, layout.h);
        g.surface.SetClip(layout.clip);
        PDrawSurface bitmap;
        ASSERT_TRUE(bitmap.InitFromRect({0, 0, 5, 4}));
        const uint8_t maskBytes[12] = {255, 128, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8};
        PDrawSurface mask;
        ASSERT_TRUE(mask.InitWithMask({0, 0, 4, 3}, maskBytes));

        for (int round = 0; round < 3000; ++round)
        {
            // The corners are drawn independently, so the rectangle may be inverted, empty,
            // infinite or contain NaN.
            const PRect r{any(), any(), any(), any()};
            // Runs from -1 to 4, so a negative mode is tried too.
            const int32_t mode = int32_t(next() % 6) - 1;
            const uint32_t colour = next();
            PDrawSurface& s = g.surface;
            switch (round % 17)
            {
            case 0:
                s.FillRect(r, mode, colour);
                break;
            case 1:
                s.FrameRect(r, mode, colour);
                break;
            case 2:
                s.FillHatched(r, mode, colour, uint8_t(next()));
                break;
            case 3:
                s.FillVerticalGradient(r, {any(), any()}, {any(), any()}, colour, next());
                break;
            case 4:
                s.FillHorizontalGradient(r, {any(), any()}, {any(), any()}, colour, next());
                break;
            case 5:
                s.FillGradientRect(r, {any(), any()}, {any(), any()}, colour, next());
                break;
            case 6:
            {
                // The call takes a pointer to a rectangle that is not const, and r is const.
                PRect copy = r;
                s.FillOKLChGradient(&copy, LCHColor{any(), any(), any(), any()},
                                    LCHColor{any(), 0.1f, 0.5f, 1});
                break;
            }
            case 7:
                s.FillTabShape(any(), any(), any(), any(), colour, next(), mode);
                break;
            case 8:
                s.DrawLine(r, {any(), any()}, {any(), any()}, mode, colour);
                break;
            case 9:
                s.DrawLineAA(any(), any(), any(), any(), colour);
                break;
            case 10:
                s.DrawThickLineAA(any(), any(), any(), any(), colour, int32_t(next() % 8));
                break;
            case 11:
                s.DrawCircle(any(), any(), any(), any(), colour, mode, int32_t(next() % 6), any(), next(),
                             any(), next());
                break;
            case 12:
                s.FillCircleFromColumn(any(), any(), any(), int32_t(next() % 3) - 1);
                break;
            case 13:
                s.DrawShadedBall(any(), any(), any(), colour);
                break;
            case 14:
                // Here the source is hostile as well: its clip may reach beyond its 5 x 4 pixels.
                bitmap.SetClip({any(), any(), any(), any()});
                s.DrawBitmap(&bitmap, r, mode);
                break;
            case 15:
                bitmap.SetClip({any(), any(), any(), any()});
                s.DrawBitmapAlpha(&bitmap, r, uint8_t(next()));
                break;
            // Reached only when the remainder is 16.
            default:
                mask.SetClip({any(), any(), any(), any()});
                s.DrawAlphaMask(&mask, r, colour);
                break;
            }
            // Checking after each call ties a failure to one round, and the remainder by 17 names
            // the call: round 35 gives 1, FrameRect.
            ASSERT_TRUE(g.MarginsIntact()) << "round " << round;
        }
    }
}

TEST(PDrawSurfaceClipSafety, ShapesLargerThanTheSurfaceCostOnlyTheClip)
{
    // Radii, rows and lines of astronomical size are walked only where they meet the clip rectangle, so
    // these return at once instead of looping over billions of pixels.
    Guarded g({0, 0, 8, 6}, 8, 6);
    g.surface.DrawCircle(4, 3, 1e9f, 2, 0xFFFFFFFF, pixel_mode::Blend);
    g.surface.DrawShadedBall(4, 3, 1e9f, 0xFFFFFFFF);
    g.surface.FillCircleFromColumn(4, 3, 1e9f, 0);
    // Each side is 2e9 long, just within an int32_t, but width times height is far beyond it.
    g.surface.FillTabShape(-1e9f, -1e9f, 1e9f, 1e9f, 0xFF000000, 0xFFFFFFFF, pixel_mode::Copy);
    g.surface.DrawThickLineAA(-1e9f, -1e9f, 1e9f, 1e9f, 0xFFFFFFFF, 5);
    g.surface.FillVerticalGradient({-1e9f, -1e9f, 1e9f, 1e9f}, {0, -1e9f}, {0, 1e9f}, 0xFF000000, 0xFFFFFFFF);
    // No time is measured; a shape walked in full would show as a test that hardly ends.
    EXPECT_TRUE(g.MarginsIntact());
}
