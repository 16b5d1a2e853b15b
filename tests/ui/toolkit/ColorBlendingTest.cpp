#include "ui/toolkit/ColorBlending.h"

#include <gtest/gtest.h>

TEST(ColorBlending, BlendsByTheOverlaysAlpha)
{
    struct row
    {
        const char* label;
        uint32_t base;
        uint32_t overlay;
        uint32_t expected;
    };
    const row rows[] = {
        {"opaque white over black falls one short", 0xFF000000, 0xFFFFFFFF, 0xFFFEFEFE},
        {"half white", 0xFF000000, 0x80FFFFFF, 0xFF7F7F7F},
        {"alpha 0 keeps the base", 0xFF123456, 0x00FFFFFF, 0xFF123456},
        {"base alpha stays", 0x40102030, 0xFF000000, 0x40000000},
    };
    for (const row& r : rows)
        EXPECT_EQ(BlendColors(r.base, r.overlay), r.expected) << r.label;

    EXPECT_EQ(BlendColorsSetAlpha(0x40102030, 0x00FFFFFF, -1), 0x40102030u);
    EXPECT_EQ(BlendColorsSetAlpha(0x40102030, 0x00FFFFFF, 0xFF), 0xFF102030u);
    EXPECT_EQ(BlendColorsSetAlpha(0x40102030, 0x00FFFFFF, 0x180), 0x80102030u) << "low 8 bits";
}

TEST(ColorBlending, HSVChangesKeepAlpha)
{
    EXPECT_EQ(SaturateColor(0x80806060, 255), 0x80800000u);
    EXPECT_EQ(SaturateColor(0xFF806060, 0), 0xFF806060u);
    EXPECT_EQ(SetColorSaturation(0x20089EFD, 0), 0x20FDFDFDu);
    EXPECT_EQ(SetColorSaturation(0xFF808080, 255) & 0xFF000000, 0xFF000000u);

    uint32_t out = 0;
    const uint32_t red = 0x7FFF0000;
    EXPECT_EQ(RotateColorHue(&red, &out, 85), &out);
    EXPECT_EQ(out, 0x7F00FF00u);
    RotateColorHue(&red, &out, 256 + 170);
    EXPECT_EQ(out, 0x7F0000FFu) << "modulo 256";
    EXPECT_EQ(RotateColorHue(nullptr, &out, 1), &out);
}
