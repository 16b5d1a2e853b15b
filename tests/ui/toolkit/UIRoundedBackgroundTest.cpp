#include "ui/toolkit/UIRoundedBackground.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

namespace ui_rounded_background_test
{

namespace
{

constexpr uint32_t kGround = 0xFF405060;

class RoundedBackground : public DarkV5Widgets
{
protected:
    // Drawn at its frame onto a 40 x 40 canvas in kGround.
    static PDrawSurface Drawn(UIRoundedBackground& background)
    {
        PDrawSurface s = Canvas(40, 40, kGround);
        DrawElement(&s, &background);
        return s;
    }
};

TEST_F(RoundedBackground, CornersTakeTheirAlphaFromTheQuarterCircleOnly)
{
    UIRoundedBackground background(0x80FF0000);
    background.SetFrame({0, 0, 30, 20});
    const PDrawSurface s = Drawn(background);
    for (const auto& [x, y] : {std::pair{0, 0}, {29, 0}, {0, 19}, {29, 19}})
        EXPECT_EQ(s.PixelAt(x, y) >> 24, 0u) << x << "," << y;
    // Inside the arc the alpha becomes opaque even for a translucent fill; beyond the corner square the
    // fill's own alpha stays.
    EXPECT_EQ(s.PixelAt(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.PixelAt(24, 14), 0xFFFF0000u);
    EXPECT_EQ(s.PixelAt(6, 6), 0x80FF0000u);
    EXPECT_EQ(s.PixelAt(15, 0), 0x80FF0000u);
    const uint32_t arc = s.PixelAt(1, 2) >> 24;
    EXPECT_GT(arc, 0u);
    EXPECT_LT(arc, 255u) << "anti-aliased on the arc";
    EXPECT_EQ(s.PixelAt(1, 2) & 0xFFFFFF, 0xFF0000u) << "red, green and blue stay";
}

TEST_F(RoundedBackground, TransparentFillInBlendModeDrawsNothing)
{
    UIRoundedBackground background(0x80);
    background.fillMode = pixel_mode::Blend;
    background.edgeStyle = UIRoundedBackground::kSolidEdge;
    background.holeRect = {5, 5, 10, 10};
    background.SetFrame({0, 0, 30, 30});
    const PDrawSurface s = Drawn(background);
    EXPECT_EQ(PixelsOf(s), PixelsOf(Canvas(40, 40, kGround)));
}

TEST_F(RoundedBackground, ScaledRadiusFollowsTheBaseFont)
{
    PFontManager* fonts = PFontManager::Get();
    const int32_t offset = fonts->UserSizeOffset();
    struct row
    {
        int32_t offset;
        int32_t value;
        int32_t radius;
    };
    for (const row& r : {row{0, 8, 6}, row{0, 6, 5}, row{4, 8, 9}, row{0, -8, -6}, row{0, INT_MAX, 1000000}})
    {
        fonts->SetUserSizeOffset(r.offset);
        UIRoundedBackground background(0xF00000);
        background.SetScaledSize(r.value);
        EXPECT_EQ(background.cornerRadius, r.radius) << r.offset << " " << r.value;
    }
    fonts->SetUserSizeOffset(offset);
}

TEST_F(RoundedBackground, HolesAreFullyTransparentWithinTheClip)
{
    UIRoundedBackground none(0xFF00FF00);
    none.SetFrame({0, 0, 30, 30});
    EXPECT_EQ(Drawn(none).PixelAt(15, 15), 0xFF00FF00u);

    UIRoundedBackground whole(0xFF00FF00);
    whole.cornerRadius = 0;
    whole.SetFrame({0, 0, 30, 30});
    whole.holeRect = {0, 0, 30, 30};
    const PDrawSurface s = Drawn(whole);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(s.PixelAt(x, y), 0x00FFFFFFu) << x << "," << y;
    EXPECT_EQ(s.PixelAt(30, 30), kGround) << "the hole stays inside the clip";

    UIRoundedBackground outside(0xFF00FF00);
    outside.SetFrame({0, 0, 20, 20});
    outside.holeRect = {10, 10, 35, 35};
    const PDrawSurface t = Drawn(outside);
    EXPECT_EQ(t.PixelAt(12, 12), 0x00FFFFFFu);
    EXPECT_EQ(t.PixelAt(25, 25), kGround);
}

TEST_F(RoundedBackground, PressCallsTheHandlerPostsAndMovesTheWindow)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* context = reinterpret_cast<Context*>(0x40);
    root->SetContext(context);
    auto* background = new UIRoundedBackground(0xF00000);
    background->SetFrame({0, 0, 100, 100});
    root->AddChild(background);
    window.Adopt(root);

    PPoint seen;
    int seenButtons = 0;
    background->clickHandler = [&](PPoint point, int buttons)
    {
        seen = point;
        seenButtons = buttons;
    };
    background->clickMessage = FourCC("Clck");
    background->movableFrame = true;
    background->MouseDown({30, 40}, 2, 1, 0);
    EXPECT_EQ(seen, PPoint(30, 40));
    EXPECT_EQ(seenButtons, 2);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, uint32_t(FourCC("Clck")));
    EXPECT_EQ(window.posted[0]->target, context);
    EXPECT_EQ(window.posted[0]->CountEntries(), 0);
    EXPECT_EQ(window.smoothMoves, 1);
    background->MouseDown({90, 90}, 1, 1, 0);
    EXPECT_EQ(window.smoothResizes, 1);
    delete root;
}

// A handler that closes the panel deletes the element while it runs; the press must end without touching it.
TEST_F(RoundedBackground, HandlerMayDeleteItsElement)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    window.Adopt(root);
    auto* background = new UIRoundedBackground(0xF00000);
    background->SetFrame({0, 0, 100, 100});
    root->AddChild(background);
    background->clickMessage = FourCC("Clck");
    background->movableFrame = true;
    int calls = 0;
    background->clickHandler = [&, background](PPoint, int)
    {
        root->RemoveChild(background, false); // deletes it, and the handler it held
        ++calls;
    };
    background->MouseDown({10, 10}, 1, 1, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.smoothMoves, 1);
    delete root;
}

TEST_F(RoundedBackground, HostileSizesDrawWithinTheFrame)
{
    struct row
    {
        int32_t radius;
        float edge;
        PRect frame;
    };
    const row rows[] = {
        {0, 1, {2, 2, 30, 30}},
        {-6, 1, {2, 2, 30, 30}},
        {40, 3, {2, 2, 22, 12}},
        {INT_MAX, 2, {2, 2, 30, 30}},
        {INT_MIN, 2, {2, 2, 30, 30}},
        {6, -4, {2, 2, 30, 30}},
        {6, 1e9f, {2, 2, 30, 30}},
        {6, NAN, {2, 2, 30, 30}},
        {6, 1, {20, 20, 20, 20}},
        {6, 1, {30, 30, 2, 2}},
        {6, 1, {-1e30f, -1e30f, 1e30f, 1e30f}},
    };
    for (const row& r : rows)
        for (int32_t style : {1, 2})
        {
            UIRoundedBackground background(0xFF00FF00, 0xFF0000FF);
            background.cornerRadius = r.radius;
            background.edgeWidth = r.edge;
            background.edgeStyle = style;
            background.resizeGrip = true;
            background.SetFrame(r.frame);
            const PDrawSurface s = Drawn(background);
            if (r.frame.left > 0)
            {
                EXPECT_EQ(s.PixelAt(0, 0), kGround) << r.radius << " " << r.edge;
            }
        }
}

// Radius larger than half the frame: the corner squares overlap and each cuts in turn, so the middle of a
// small frame ends up outside some quarter circle.
TEST_F(RoundedBackground, OverlappingCornersEachCut)
{
    UIRoundedBackground background(0xFFFFFFFF);
    background.cornerRadius = 10;
    background.SetFrame({0, 0, 12, 12});
    const PDrawSurface s = Drawn(background);
    EXPECT_EQ(s.PixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(s.PixelAt(11, 11) >> 24, 0u);
    EXPECT_EQ(s.PixelAt(6, 0) >> 24, 0u) << "the top-right square reaches the middle of the top row";
}

TEST_F(RoundedBackground, GoldenPerKind)
{
    struct sheet
    {
        const char* name;
        bool gradient;
        int32_t edge;
        float width;
        bool hole;
    };
    const sheet sheets[] = {
        {"rounded_background_flat", false, UIRoundedBackground::kNoEdge, 1, false},
        {"rounded_background_gradient", true, UIRoundedBackground::kNoEdge, 1, false},
        {"rounded_background_solid_edge", false, UIRoundedBackground::kSolidEdge, 2, false},
        {"rounded_background_bevel", false, UIRoundedBackground::kBevelledEdge, 1, false},
        {"rounded_background_hole", false, UIRoundedBackground::kSolidEdge, 1, true},
    };
    for (const sheet& g : sheets)
    {
        auto background = g.gradient ? std::make_unique<UIRoundedBackground>(0xF20000, 0xE00000)
                                     : std::make_unique<UIRoundedBackground>(0xE00000);
        background->edgeStyle = g.edge;
        background->edgeWidth = g.width;
        background->edgeColor = Colour(0xEC0000);
        if (g.hole) background->holeRect = {20, 14, 36, 26};
        background->SetFrame({4, 4, 52, 36});
        // The corners and the hole show through to the canvas' alpha; the golden keeps it.
        PDrawSurface s = Canvas(56, 40);
        DrawElement(&s, background.get());
        EXPECT_TRUE(MatchesGolden(s, g.name));
    }
}

} // namespace
} // namespace ui_rounded_background_test
