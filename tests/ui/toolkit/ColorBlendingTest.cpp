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
