/*
 * Draws level meters into small surfaces and reads the pixels back to check bar length, colour,
 * row layout and clipping. The canvas starts out grey and the meter paints its own background
 * black, so a test can tell an untouched pixel from an empty part of the meter. One last test
 * compares a whole picture with a stored image.
 */
#include "ui/toolkit/UILevelMeter.h"

#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

#include <limits>

namespace ui_level_meter_test
{

namespace
{

PDrawSurface Canvas(int width, int height)
{
    PDrawSurface surface;
    surface.InitFromRect(PRect{0, 0, float(width), float(height)});
    surface.FillRect(surface.Bounds(), pixel_mode::Copy, 0xFF404040);
    return surface;
}

// Counts from column 0 to the first black pixel, so the meter has to start at the left edge. A row
// between the bars gives 0.
int BarLength(const PDrawSurface& s, int row)
{
    int length = 0;
    while (length < s.Width() && s.PixelAt(length, row) != 0xFF000000)
        ++length;
    return length;
}

TEST(LevelMeter, ZeroDecibelsIn72Pixels)
{
    PDrawSurface s = Canvas(72, 9);
    DrawLevelMeter(&s, PRect{0, 0, 72, 9}, 1.0f, 0.0f);
    // At 72 pixels one column is one decibel and the scale runs from -60 to +12, so level 1.0 ends
    // at column 60. The bar is green up to -12 dB, turns yellow by -6 dB and nears red at 0 dB.
    EXPECT_EQ(BarLength(s, 0), 60);
    for (int x = 0; x < 48; ++x)
        EXPECT_EQ(s.PixelAt(x, 0), 0xFF00FF00u) << x;
    EXPECT_EQ(s.PixelAt(48, 0), 0xFF00FF00u) << "the ramp starts at 0";
    EXPECT_EQ(s.PixelAt(53, 0), 0xFFD3FF00u) << "42.4 steps a column: v 212";
    EXPECT_EQ(s.PixelAt(54, 0), 0xFFFFFF00u);
    EXPECT_EQ(s.PixelAt(59, 0), 0xFFFF2B00u) << "v 212";
    EXPECT_EQ(BarLength(s, 5), 0) << "level 0 draws no bar";
}

TEST(LevelMeter, LevelsAreLimitedToTheScale)
{
    struct row
    {
        float level;
        int length;
    };
    // The length is 60 + 20 log10(level), held between 0 and 72. Level 0.5 is about -6 dB and
    // gives 54, 0.1 is -20 dB and gives 40, and 0.001 is -60 dB and gives 0. Zero, negative and
    // NaN levels have no usable logarithm and must give an empty bar.
    const row rows[] = {{4.0f, 72},
                        {100.0f, 72},
                        {0.0f, 0},
                        {-1.0f, 0},
                        {0.001f, 0},
                        {0.5f, 54},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {0.1f, 40}};
    for (const row& r : rows)
    {
        PDrawSurface s = Canvas(72, 9);
        DrawLevelMeter(&s, PRect{0, 0, 72, 9}, r.level, r.level);
        EXPECT_EQ(BarLength(s, 2), r.length) << r.level;
        EXPECT_EQ(BarLength(s, 7), r.length) << r.level;
    }
    PDrawSurface s = Canvas(72, 9);
    DrawLevelMeter(&s, PRect{0, 0, 72, 9}, 4.0f, 4.0f);
    for (int x = 60; x < 72; ++x)
        EXPECT_EQ(s.PixelAt(x, 0), 0xFFFF0000u) << x;
}

TEST(LevelMeter, BarRows)
{
    for (int height : {9, 10})
    {
        PDrawSurface s = Canvas(72, 12);
        DrawLevelMeter(&s, PRect{0, 1, 72, float(1 + height)}, 1.0f, 1.0f);
        for (int row = 1; row < 1 + height; ++row)
        {
            // Two bars of four rows with one black row between them. At height 10 the spare row
            // goes below the second bar and stays black.
            const bool inBar = (row >= 1 && row < 5) || (row >= 6 && row < 10);
            EXPECT_EQ(s.PixelAt(0, row), inBar ? 0xFF00FF00u : 0xFF000000u) << height << " row " << row;
        }
        EXPECT_EQ(s.PixelAt(0, 0), 0xFF404040u);
        EXPECT_EQ(s.PixelAt(0, 1 + height), 0xFF404040u);
    }
}

TEST(LevelMeter, ClippedToTheSurface)
{
    PDrawSurface s = Canvas(40, 10);
    s.SetClip({0, 0, 20, 10});
    DrawLevelMeter(&s, PRect{-10, -3, 60, 13}, 4.0f, 1.0f);
    // This pixel lies inside the meter and the surface but outside the clip, so it must keep the
    // canvas colour.
    EXPECT_EQ(s.PixelAt(25, 5), 0xFF404040u);
    // An empty rectangle and a null surface must simply return.
    DrawLevelMeter(&s, PRect{0, 0, 0, 0}, 1.0f, 1.0f);
    DrawLevelMeter(nullptr, PRect{0, 0, 10, 10}, 1.0f, 1.0f);
}

TEST(LevelMeterGolden, TwoLevels)
{
    PDrawSurface s = Canvas(150, 24);
    DrawLevelMeter(&s, PRect{3, 2, 147, 11}, 0.25f, 0.7f);
    DrawLevelMeter(&s, PRect{3, 13, 147, 22}, 1.6f, 0.02f);
    EXPECT_TRUE(MatchesGolden(s, "level_meter"));
}

} // namespace
} // namespace ui_level_meter_test
