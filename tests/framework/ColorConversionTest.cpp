/*
 * Pins exact 8-bit results of RGBToHSV and HSVToRGB. Each test passes ints through ToHSV or ToRGB
 * and compares the returned Triple with a literal, so a change in rounding fails it. In the
 * expected values a full hue turn is 255, which makes a sector 42.5 wide.
 */
#include "framework/ColorConversion.h"

#include <gtest/gtest.h>

namespace
{
struct Triple
{
    int a, b, c;
    bool operator==(const Triple&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Triple's namespace.
void PrintTo(const Triple& t, std::ostream* os)
{
    *os << "(" << t.a << ", " << t.b << ", " << t.c << ")";
}

// Arguments must lie in 0 to 255, as the casts wrap anything else modulo 256.
Triple ToHSV(int r, int g, int b)
{
    uint8_t h, s, v;
    RGBToHSV(uint8_t(r), uint8_t(g), uint8_t(b), &h, &s, &v);
    return {h, s, v};
}

Triple ToRGB(int h, int s, int v)
{
    uint8_t r, g, b;
    HSVToRGB(uint8_t(h), uint8_t(s), uint8_t(v), &r, &g, &b);
    return {r, g, b};
}

TEST(ColorConversion, RGBToHSV)
{
    // Fractions are cut, not rounded: {255, 128, 0} gives 128 / 255 * 42.5 = 21.33, stored as 21.
    struct Case
    {
        Triple rgb, hsv;
    } const cases[] = {
        {{255, 0, 0}, {0, 255, 255}},
        {{0, 255, 0}, {85, 255, 255}},
        {{0, 0, 255}, {170, 255, 255}},
        {{128, 128, 128}, {0, 0, 128}},
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 128, 0}, {21, 255, 255}},
        {{255, 0, 128}, {233, 255, 255}}, // negative hue wraps by 255
        {{10, 20, 30}, {148, 170, 30}},
        {{200, 100, 50}, {14, 191, 200}},
        // Ties take the first of r, g, b.
        {{255, 255, 0}, {42, 255, 255}},
        {{0, 255, 255}, {127, 255, 255}},
        {{255, 0, 255}, {212, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHSV(c.rgb.a, c.rgb.b, c.rgb.c), c.hsv);
}

TEST(ColorConversion, HSVToRGB)
{
    struct Case
    {
        Triple hsv, rgb;
    } const cases[] = {
        {{0, 255, 255}, {255, 0, 0}},       {{85, 255, 255}, {0, 255, 0}},
        {{170, 255, 255}, {0, 0, 255}},     {{128, 200, 100}, {21, 99, 100}},
        {{200, 128, 250}, {213, 124, 250}}, {{60, 100, 200}, {167, 200, 121}},
        {{100, 50, 150}, {120, 150, 130}},  {{0, 200, 100}, {100, 21, 21}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToRGB(c.hsv.a, c.hsv.b, c.hsv.c), c.rgb);
}

TEST(ColorConversion, ZeroSaturationIsGreyForEveryHue)
{
    // An int counter, since a uint8_t would never reach 256.
    for (int h = 0; h < 256; ++h)
        ASSERT_EQ(ToRGB(h, 0, 77), (Triple{77, 77, 77})) << h;
}

TEST(ColorConversion, Hue255FallsIntoSectorSixLikeSectorZero)
{
    // r = v, g = t, b = p, as in sector 0.
    EXPECT_EQ(ToRGB(255, 255, 255), (Triple{255, 0, 0}));
    // 255 / 42.5 is exactly 6, leaving no fraction, so t equals p: 100 * (1 - 200 / 255) = 21.57,
    // cut to 21.
    EXPECT_EQ(ToRGB(255, 200, 100), (Triple{100, 21, 21}));
    EXPECT_EQ(ToRGB(255, 100, 100), (Triple{100, 60, 60}));
}
} // namespace
