#include "framework/LCHColor.h"
#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <cmath>

// Whole pictures of the renderer's shapes, compared pixel-exactly with tests/data/golden/*.png. See
// tests/support/GoldenImage.h for regenerating them after a deliberate change (VQ_UPDATE_GOLDEN=1).

TEST(PDrawSurfaceGolden, Discs)
{
    PDrawSurface s = MakeSurface(96, 48, 0xFF202830);
    s.DrawCircle(12, 12, 9.3f, -1, 0xFFE04040, pixel_mode::Blend);
    s.DrawCircle(36, 12, 9.5f, 2.5f, 0xFF40C0E0, pixel_mode::Blend);
    s.DrawCircle(60, 12, 9.0f, 0, 0xC0FFFFFF, pixel_mode::Blend);
    s.DrawCircle(84, 12, 9.7f, 3, 0xFFFFFFFF, pixel_mode::Copy, 3, 70, 0xFFFF8000, 100, 0xFF0040FF);
    s.DrawShadedBall(12.3f, 35.6f, 9, 0xFF3070D0);
    s.DrawShadedBall(36, 36, 5.5f, 0xFFD0A020);
    s.FillRect({50, 26, 51, 46}, pixel_mode::Copy, 0xFF80FF80);
    s.FillVerticalGradient({51, 26, 52, 46}, {51, 26}, {51, 46}, 0xFFFF0000, 0xFF0000FF);
    s.FillCircleFromColumn(51, 36, 8.2f, 0);
    s.FillCircleFromColumn(51, 36, 8.2f, -1);
    s.DrawCircle(80, 36, 8, -1, 0x80000000, pixel_mode::SetAlpha);
    EXPECT_TRUE(MatchesGolden(s, "renderer_discs"));
}

TEST(PDrawSurfaceGolden, Lines)
{
    PDrawSurface s = MakeSurface(96, 48, 0xFF101010);
    for (int i = 0; i < 8; ++i)
    {
        const float a = float(i) * 0.39f;
        s.DrawLine({0, 0, 48, 48}, {24, 24}, {24 + 22 * std::cos(a), 24 + 22 * std::sin(a)}, pixel_mode::Copy,
                   0xFFFFFFFF);
        s.DrawLine({0, 0, 48, 48}, {24, 24}, {24 - 22 * std::sin(a), 24 + 22 * std::cos(a)},
                   pixel_mode::Blend, 0x80FF8000);
    }
    for (int w = 1; w <= 5; ++w)
    {
        const float y = 4.3f + 8.0f * float(w - 1);
        s.DrawThickLineAA(52, y, 92, y + 5.7f, 0xFF80E0FF, w);
    }
    s.DrawLineAA(50, 46, 62, 2.5f, 0xFFFFFF00);
    s.DrawLineAA(94.5f, 1.2f, 66.2f, 44.8f, 0xFFFF40FF);
    s.DrawThickLineAA(70, 40, 71, 40.6f, 0xFFFFFFFF, 3);
    EXPECT_TRUE(MatchesGolden(s, "renderer_lines"));
}

TEST(PDrawSurfaceGolden, FillsAndBlits)
{
    PDrawSurface s = MakeSurface(96, 48, 0xFF303030);
    s.FillGradientRect({2, 2, 30, 22}, {2, 2}, {30, 22}, 0xFF103060, 0xFFF0C040);
    s.FillGradientRect({32, 2, 60, 22}, {32, 2}, {60, 2}, 0xFF000000, 0xFFFFFFFF);
    PRect title{62.4f, 2, 94.6f, 22};
    s.FillOKLChGradient(&title, LCHColor{20, 0.15f, 0.6f, 1}, LCHColor{260, 0.15f, 0.6f, 1});
    s.FillTabShape(2, 26, 30, 46, 0xFF8090A0, 0xFF304050, pixel_mode::Copy);
    s.FillHatched({32, 26, 60, 46}, pixel_mode::Blend, 0x80FFFFFF, 1);
    s.FrameRect({32, 26, 60, 46}, pixel_mode::Copy, 0xFFFFFFFF);

    PDrawSurface icon = MakeSurface(12, 12, 0);
    icon.DrawCircle(6, 6, 5, -1, 0xFF20C040, pixel_mode::Copy);
    s.DrawBitmap(&icon, {64, 28, 76, 40}, pixel_mode::Blend);
    s.DrawBitmapAlpha(&icon, {78, 28, 90, 40}, 100);
    const uint8_t glyph[5 * 4] = {0,   128, 255, 128, 0,   64, 255, 64, 255, 64,
                                  255, 255, 255, 255, 255, 0,  32,  0,  32,  0};
    PDrawSurface mask;
    ASSERT_TRUE(mask.InitWithMask({0, 0, 5, 4}, glyph));
    s.DrawAlphaMask(&mask, {66, 42, 71, 46}, 0xFFFFE080);
    EXPECT_TRUE(MatchesGolden(s, "renderer_fills"));
}
