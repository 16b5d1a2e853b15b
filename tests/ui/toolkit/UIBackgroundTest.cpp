#include "ui/toolkit/UIBackground.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui_background_test
{

namespace
{

constexpr uint32_t kGround = 0xFF405060;

class Background : public DarkV5Widgets
{
protected:
    // A 20 x 10 background at (2, 3) on a 24 x 16 canvas in kGround.
    PDrawSurface Drawn(UIBackground& background)
    {
        background.SetFrame({2, 3, 22, 13});
        PDrawSurface s = Canvas(24, 16, kGround);
        DrawElement(&s, &background);
        return s;
    }
};

uint32_t Blended(uint32_t base, uint32_t colour)
{
    BlendPixel(&base, colour);
    return base;
}

TEST_F(Background, TokensFillModesAndTransparency)
{
    struct row
    {
        const char* what;
        uint32_t token;
        int32_t mode;
        bool movable;
        uint32_t inside; // 0: whatever the theme gives, checked as "changed"
    };
    const uint32_t window = Colour(0xF00000);
    const row rows[] = {
        {"a theme token copies the theme's opaque colour", 0xF00000, 0, false, window},
        {"a literal with alpha lightens what lies below", 0x20FFFFFF, 1, false, Blended(kGround, 0x20FFFFFF)},
        {"token 0 in blend mode paints nothing", 0, 1, true, kGround},
        {"a literal without alpha in blend mode paints nothing, not even the bevel", 0x80, 1, true, kGround},
        {"a transparent literal in copy mode is copied", 0x80, 0, false, 0x80},
    };
    for (const row& r : rows)
    {
        UIBackground background(r.token, r.mode);
        background.movableFrame = r.movable;
        const PDrawSurface s = Drawn(background);
        EXPECT_EQ(s.PixelAt(10, 8), r.inside) << r.what;
        if (r.movable)
        {
            EXPECT_EQ(s.PixelAt(2, 3), kGround) << r.what << ": no bevel either";
        }
        EXPECT_EQ(s.PixelAt(1, 8), kGround) << r.what << ": outside the frame";
    }
}

TEST_F(Background, BottomLineTakesADerivedTintOrTheSecondColourCopied)
{
    const uint32_t body = 0xFF204080;
    uint8_t h, sat, v, r, g, b;
    RGBToHSV(0x20, 0x40, 0x80, &h, &sat, &v);
    HSVToRGB(h, 150, 255, &r, &g, &b);
    const uint32_t tint = 0xFF000000 | uint32_t(r) << 16 | uint32_t(std::min<uint8_t>(g, 230)) << 8 | b;

    UIBackground derived(body, 0);
    derived.gradientKind = UIBackground::kFlatWithBottomLine;
    derived.secondColorToken = UIBackground::kDerivedHighlight;
    PDrawSurface s = Drawn(derived);
    EXPECT_EQ(s.PixelAt(10, 11), body);
    EXPECT_EQ(s.PixelAt(10, 12), tint);

    // A greenish body: the tint's green is held at 230.
    UIBackground green(0xFF30C040, 0);
    green.gradientKind = UIBackground::kFlatWithBottomLine;
    green.secondColorToken = UIBackground::kDerivedHighlight;
    s = Drawn(green);
    EXPECT_EQ(s.PixelAt(10, 12) >> 8 & 0xFF, 230u);

    UIBackground translucent(body, 0);
    translucent.gradientKind = UIBackground::kFlatWithBottomLine;
    translucent.secondColorToken = 0x80FF0000;
    s = Drawn(translucent);
    EXPECT_EQ(s.PixelAt(10, 12), 0x80FF0000u) << "copied, not blended";
}

TEST_F(Background, HatchingThickensAboveFontSize22)
{
    PFontManager* fonts = PFontManager::Get();
    const int32_t offset = fonts->UserSizeOffset();
    struct row
    {
        int32_t offset;
        bool thick;
    };
    for (const row& r : {row{10, false}, row{11, true}})
    {
        fonts->SetUserSizeOffset(r.offset);
        UIBackground background(0xFF000000, 0);
        background.hatchColor = 0xFFFFFFFF;
        const PDrawSurface s = Drawn(background);
        const uint32_t thin = r.thick ? 0xFF000000u : 0xFFFFFFFFu,
                       thick = r.thick ? 0xFFFFFFFFu : 0xFF000000u;
        EXPECT_EQ(s.PixelAt(2, 3), 0xFFFFFFFFu) << r.offset;
        EXPECT_EQ(s.PixelAt(18, 3), 0xFFFFFFFFu) << r.offset;
        EXPECT_EQ(s.PixelAt(10, 3), thin) << r.offset << ": every eighth diagonal";
        EXPECT_EQ(s.PixelAt(4, 3), thick) << r.offset << ": three in sixteen";
        EXPECT_EQ(s.PixelAt(5, 3), 0xFF000000u) << r.offset;
    }
    fonts->SetUserSizeOffset(offset);
}

TEST_F(Background, PressesInTheGripSizeMovableFramesMove)
{
    struct row
    {
        const char* what;
        bool grip;
        bool movable;
        PPoint point; // relative to the bottom-right corner
        int resizes;
        int moves;
    };
    const row rows[] = {
        {"grip square's left edge", true, false, {-16, -1}, 1, 0},
        {"left of the grip square", true, false, {-17, -1}, 0, 0},
        {"above the grip square", true, false, {-1, -17}, 0, 0},
        {"plain background", false, false, {-1, -1}, 0, 0},
        {"movable frame on the corner square's edge", false, true, {-16, -10}, 0, 1},
        {"movable frame inside the corner square", false, true, {-15, -10}, 1, 0},
        {"movable frame far from the corner", false, true, {-80, -50}, 0, 1},
        {"grip wins over the movable frame", true, true, {-2, -2}, 1, 0},
    };
    for (const row& r : rows)
    {
        TestWindow window;
        UIBackground background(0xF00000, 0);
        background.SetFrame({10, 10, 110, 110});
        background.resizeGrip = r.grip;
        background.movableFrame = r.movable;
        window.Adopt(&background);
        background.MouseDown({110 + r.point.x, 110 + r.point.y}, 1, 1, 0);
        EXPECT_EQ(window.smoothResizes, r.resizes) << r.what;
        EXPECT_EQ(window.smoothMoves, r.moves) << r.what;
    }
}

TEST_F(Background, HostileFramesNeverCrash)
{
    struct row
    {
        PRect frame;
        bool empty;
    };
    const row rows[] = {{{5, 5, 5, 5}, true},
                        {{10, 10, 2, 2}, true},
                        {{-1e30f, -1e30f, 1e30f, 1e30f}, false},
                        {{0, 0, NAN, NAN}, false}};
    for (const row& r : rows)
        for (int kind = 0; kind <= 4; ++kind)
        {
            UIBackground background(0xF00000, 0);
            background.gradientKind = kind;
            background.secondColorToken = kind == 3 ? 1 : 0xF10000;
            background.hatchColor = 0xFF00FF00;
            background.movableFrame = true;
            background.resizeGrip = true;
            background.SetFrame(r.frame);
            PDrawSurface s = Canvas(16, 16, kGround);
            DrawElement(&s, &background);
            if (r.empty)
            {
                EXPECT_EQ(PixelsOf(s), PixelsOf(Canvas(16, 16, kGround))) << kind;
            }
        }
}

TEST_F(Background, GoldenPerKind)
{
    struct sheet
    {
        const char* name;
        int32_t kind;
        uint32_t second;
        uint32_t hatch;
        bool movable;
        bool grip;
    };
    const sheet sheets[] = {
        {"background_flat", UIBackground::kFlat, 0, 0, false, false},
        {"background_vertical_gradient", UIBackground::kVerticalGradient, 0xF10000, 0, false, false},
        {"background_horizontal_gradient", UIBackground::kHorizontalGradient, 0xF10000, 0, false, false},
        {"background_bottom_line", UIBackground::kFlatWithBottomLine, UIBackground::kDerivedHighlight, 0,
         false, false},
        {"background_hatched", UIBackground::kFlat, 0, 0xFF505050, false, false},
        {"background_movable_frame", UIBackground::kFlat, 0, 0, true, false},
        {"background_resize_grip", UIBackground::kFlat, 0, 0, false, true},
    };
    for (const sheet& g : sheets)
    {
        UIBackground background(0xE00000, 0);
        background.gradientKind = g.kind;
        background.secondColorToken = g.second;
        background.hatchColor = g.hatch;
        background.movableFrame = g.movable;
        background.resizeGrip = g.grip;
        background.SetFrame({4, 4, 52, 36});
        PDrawSurface s = Canvas(56, 40);
        DrawElement(&s, &background);
        EXPECT_TRUE(MatchesGolden(s, g.name));
    }
}

} // namespace
} // namespace ui_background_test
