/*
 * Checks conversion between packed 32-bit colours and hue, chroma, lightness and alpha. Alpha sits
 * in the top byte, then red, green and blue. Each direction is tested against fixed values, and a
 * round trip then ties the two together.
 */
#include "framework/LCHColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(LinearToSRGB, TransferFunctionWithClamping)
{
    struct row
    {
        float in;
        float out;
    };
    // By the sRGB formula small inputs lie on a straight segment: 0.002 * 12.92 = 0.02584. Inputs
    // outside 0 to 1 are clamped, and NaN must give 0.
    const row rows[] = {{0.5f, 0.73536f},
                        {0.002f, 0.02584f},
                        {-1.0f, 0.0f},
                        {2.0f, 1.0f},
                        {0.0f, 0.0f},
                        {1.0f, 1.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const row& r : rows)
        EXPECT_NEAR(LinearToSRGB(r.in), r.out, 0.000005f) << r.in;
}

TEST(ColorToHCL, WhiteBlackAndPrimaries)
{
    float h, c, l, a;
    const uint32_t white = 0xFFFFFFFF;
    ColorToHCL(&white, &h, &c, &l, &a);
    EXPECT_NEAR(l, 1.0f, 0.0001f);
    EXPECT_LT(c, 0.0001f);
    EXPECT_EQ(a, 1.0f);

    const uint32_t black = 0xFF000000;
    ColorToHCL(&black, &h, &c, &l, &a);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(a, 1.0f);

    // Published OKLCh of sRGB red: L 0.628, C 0.2577, h 29.23 degrees.
    const uint32_t red = 0x80FF0000;
    ColorToHCL(&red, &h, &c, &l, &a);
    EXPECT_NEAR(l, 0.62796f, 0.0005f);
    EXPECT_NEAR(c, 0.25768f, 0.0005f);
    EXPECT_NEAR(h, 29.23f, 0.05f);
    // Alpha is only scaled, with no transfer curve: 0x80 is 128, so 128 / 255.
    EXPECT_NEAR(a, 128.0f / 255.0f, 1e-6f);

    const uint32_t blue = 0xFF0000FF; // hue past 180 comes out positive
    ColorToHCL(&blue, &h, &c, &l, &a);
    EXPECT_NEAR(h, 264.05f, 0.05f);
}

TEST(ColorToHCL, RoundTripsThroughToARGB)
{
    for (uint32_t colour : {0xFF089EFDu, 0xFF2F2F2Fu, 0xFFFFC459u, 0xFF46AA64u, 0xFF7F7F7Fu})
    {
        LCHColor lch;
        ColorToHCL(&colour, &lch.hue, &lch.chroma, &lch.lightness, &lch.alpha);
        const uint32_t back = lch.ToARGB();
        // Shifts 0, 8, 16 and 24 compare blue, green, red and alpha, each allowed one step of
        // rounding.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((colour >> shift) & 0xFF), 1) << std::hex << colour;
    }
}

TEST(LCHColor, ChromaTooLargeClipsChannels)
{
    // This chroma pushes red and blue below zero at that lightness.
    const uint32_t colour = LCHColor{140.0f, 0.37f, 0.5f, 1.0f}.ToARGB();
    const uint32_t red = (colour >> 16) & 0xFF, blue = colour & 0xFF;
    EXPECT_EQ(red, 0u);
    EXPECT_EQ(blue, 0u) << "clipped at 0, not wrapped";
    EXPECT_EQ(LCHColor({10.0f, 0.0f, 0.0f, 0.0f}).ToARGB(), 0x00000000u);
    EXPECT_EQ(LCHColor({10.0f, 0.0f, 0.0f, 1.0f}).ToARGB(), 0xFF000000u);
}
