#include "ui/toolkit/UIBubbleLayer.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace ui_bubble_layer_test
{

namespace
{

constexpr uint32_t kGround = 0xFF405060;
constexpr uint32_t kFill = 0xFF0070D3;

uint32_t Blended(uint32_t base, uint32_t colour)
{
    BlendPixel(&base, colour);
    return base;
}

class BubbleLayer : public DarkV5Widgets
{
};

TEST_F(BubbleLayer, PointerTipBySideAndPosition)
{
    struct row
    {
        const char* what;
        int32_t side;
        float width, height;
        int32_t radius;
        float length, position;
        PPoint tip;
    };
    const row rows[] = {
        {"top, middle", 1, 200, 100, 6, 12, 0.5f, {100, 0}},
        {"bottom, middle", 3, 200, 100, 6, 12, 0.5f, {100, 100}},
        {"left, middle", 0, 200, 100, 6, 12, 0.5f, {0, 50}},
        {"right, middle", 2, 200, 100, 6, 12, 0.5f, {200, 50}},
        {"top, start", 1, 200, 100, 6, 12, 0, {18, 0}},
        {"top, end", 1, 200, 100, 6, 12, 1, {182, 0}},
        {"top, rounded down", 1, 201, 100, 6, 12, 0.5f, {100, 0}},
        {"too narrow keeps the start", 1, 30, 100, 6, 12, 0.7f, {18, 0}},
        {"too low keeps the start", 2, 200, 20, 6, 12, 0.9f, {200, 18}},
        {"no pointer", 4, 200, 100, 6, 12, 0.5f, {0, 0}},
        {"negative side", -1, 200, 100, 6, 12, 0.5f, {0, 0}},
    };
    for (const row& r : rows)
    {
        UIBubbleLayer bubble(kFill);
        bubble.SetFrame({50, 60, 50 + r.width, 60 + r.height});
        bubble.pointerSide = r.side;
        bubble.cornerRadius = r.radius;
        bubble.pointerLength = r.length;
        bubble.pointerPosition = r.position;
        EXPECT_EQ(bubble.GetPointerTip(), r.tip) << r.what;
    }
}

TEST_F(BubbleLayer, MovingThePointerKeepsItOnItsSide)
{
    struct row
    {
        const char* what;
        int32_t side;
        float width, height;
        bool alongX;
        float delta;
        float position; // after the move, from 0.5
    };
    const row rows[] = {
        {"right by 30", 1, 200, 100, true, 30, 112.0f / 164},
        {"far left clamps to 0", 1, 200, 100, true, -200, 0},
        {"far right clamps to 1", 3, 200, 100, true, 500, 1},
        {"down by 16", 2, 200, 100, false, 16, 0.75f},
        {"x on a side pointer is ignored", 0, 200, 100, true, 30, 0.5f},
        {"y on a top pointer is ignored", 1, 200, 100, false, 30, 0.5f},
        {"too narrow goes to the start", 1, 30, 100, true, 5, 0},
        {"too low goes to the start", 0, 200, 30, false, 5, 0},
        {"not a number goes to the start", 1, 200, 100, true, NAN, 0},
    };
    for (const row& r : rows)
    {
        UIBubbleLayer bubble(kFill);
        bubble.SetFrame({0, 0, r.width, r.height});
        bubble.pointerSide = r.side;
        bubble.pointerLength = 12;
        bubble.pointerPosition = 0.5f;
        if (r.alongX)
            bubble.MovePointerX(r.delta);
        else
            bubble.MovePointerY(r.delta);
        EXPECT_FLOAT_EQ(bubble.pointerPosition, r.position) << r.what;
    }
}

TEST_F(BubbleLayer, PointerIsATriangleOfCopiedLinesInAClearedStrip)
{
    UIBubbleLayer bubble(kFill);
    bubble.SetFrame({0, 0, 200, 60});
    bubble.pointerLength = 12;
    bubble.pointerPosition = 0.5f;
    PDrawSurface s = Canvas(200, 60, kGround);
    DrawElement(&s, &bubble);
    struct row
    {
        int y;
        int from;
        int to; // exclusive
    };
    // The tip is at 6 + 12 + floor(164 x 0.5) = 100; the line just above the body spans 100 - 12 to 100 + 12,
    // the tip row 99 to 101.
    for (const row& r : {row{11, 88, 112}, row{10, 89, 111}, row{0, 99, 101}})
    {
        EXPECT_EQ(s.PixelAt(r.from - 1, r.y), 0u) << r.y;
        EXPECT_EQ(s.PixelAt(r.from, r.y), kFill) << r.y;
        EXPECT_EQ(s.PixelAt(r.to - 1, r.y), kFill) << r.y;
        EXPECT_EQ(s.PixelAt(r.to, r.y), 0u) << r.y;
    }
    EXPECT_EQ(s.PixelAt(3, 5), 0u) << "the strip is cleared to the frame's edges";
    EXPECT_EQ(s.PixelAt(0, 12) >> 24, 0u) << "the body's corner is cut";
    EXPECT_EQ(s.PixelAt(100, 30), kFill);
}

TEST_F(BubbleLayer, WithoutAPointerTheBodyFillsTheFrame)
{
    UIBubbleLayer bubble(kFill);
    bubble.SetFrame({0, 0, 100, 40});
    bubble.pointerSide = 4;
    bubble.pointerLength = 12;
    PDrawSurface s = Canvas(100, 40, kGround);
    DrawElement(&s, &bubble);
    EXPECT_EQ(s.PixelAt(50, 2), kFill) << "no strip cleared, no inset";
    EXPECT_EQ(s.PixelAt(0, 0) >> 24, 0u);
}

TEST_F(BubbleLayer, WideEdgesStartThePointerInsideTheBody)
{
    UIBubbleLayer bubble(kFill);
    bubble.SetFrame({0, 0, 200, 60});
    bubble.pointerLength = 12;
    bubble.pointerPosition = 0.5f;
    bubble.edgeStyle = 1;
    bubble.edgeWidth = 2;
    bubble.edgeColor = 0xFFFFFFFF;
    PDrawSurface s = Canvas(200, 60, kGround);
    DrawElement(&s, &bubble);
    const uint32_t edge = Blended(kFill, 0xFFFFFFFF);
    // Row 13 is the edge band's last row: the triangle's widest line covers it from 86 to 114, with 3-unit
    // edge segments at its ends.
    EXPECT_EQ(s.PixelAt(60, 13), edge) << "the edge band";
    EXPECT_EQ(s.PixelAt(88, 13), edge);
    EXPECT_EQ(s.PixelAt(89, 13), kFill);
    EXPECT_EQ(s.PixelAt(110, 13), kFill);
    EXPECT_EQ(s.PixelAt(111, 13), edge);
    EXPECT_EQ(s.PixelAt(60, 14), kFill) << "below the band";
    // Above the body the segments draw the slanted sides as steps.
    EXPECT_EQ(s.PixelAt(87, 11), 0u);
    EXPECT_EQ(s.PixelAt(90, 11), Blended(kFill, 0xFFFFFFFF));
    EXPECT_EQ(s.PixelAt(91, 11), kFill);
}

TEST_F(BubbleLayer, GripOnlyWhenTheBubbleCanBeResized)
{
    for (bool fixed : {true, false})
    {
        UIBubbleLayer bubble(kFill);
        bubble.SetFrame({0, 0, 100, 40});
        bubble.pointerSide = 4;
        bubble.resizeGrip = true;
        if (fixed) bubble.SetLimits(100, 100, 40, 40);
        PDrawSurface s = Canvas(100, 40, kGround);
        DrawElement(&s, &bubble);
        EXPECT_EQ(s.PixelAt(97, 37), fixed ? kFill : Blended(kFill, 0xA0FFFFFF)) << fixed;
        EXPECT_EQ(s.PixelAt(95, 37), fixed ? kFill : Blended(kFill, 0xA0000000)) << fixed;
        EXPECT_EQ(s.PixelAt(89, 37), fixed ? kFill : Blended(kFill, 0xA0FFFFFF)) << fixed << ": fifth dot";
        EXPECT_EQ(s.PixelAt(87, 37), kFill) << fixed << ": only five in the bottom row";
    }
}

TEST_F(BubbleLayer, TransparentInBlendModeDrawsNothing)
{
    UIBubbleLayer bubble(0x80);
    bubble.fillMode = 1;
    bubble.edgeStyle = 1;
    bubble.resizeGrip = true;
    bubble.pointerLength = 8;
    bubble.SetFrame({0, 0, 60, 40});
    PDrawSurface s = Canvas(60, 40, kGround);
    DrawElement(&s, &bubble);
    EXPECT_EQ(PixelsOf(s), PixelsOf(Canvas(60, 40, kGround)));
}

TEST_F(BubbleLayer, PressPostsTheClickCodeToTheNearestContext)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* bubble = new UIBubbleLayer(kFill);
    root->AddChild(bubble);
    window.Adopt(root);
    bubble->MouseDown({5, 5}, 1, 1, 0);
    EXPECT_TRUE(window.posted.empty()) << "no code, no message";

    auto* context = reinterpret_cast<Context*>(0x40);
    window.fContext = context;
    bubble->clickCode = FourCC("Bubl");
    bubble->MouseDown({5, 5}, 1, 1, 0);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, FourCC("Bubl"));
    EXPECT_EQ(window.posted[0]->target, context) << "the window's context when the chain has none";
    EXPECT_EQ(window.posted[0]->CountEntries(), 0);
    delete root;
}

TEST_F(BubbleLayer, HostileSizesNeverDrawOutsideTheFrame)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t radius : {0, -6, 40, INT_MAX, INT_MIN})
        for (float length : {0.0f, -10.0f, 30.0f, 1e30f, NAN, inf})
            for (int32_t edge : {1, -3, 50, INT_MAX, INT_MIN})
                for (int32_t side = 0; side <= 4; ++side)
                    for (const PRect& frame :
                         {PRect{4, 4, 36, 28}, PRect{20, 20, 20, 20}, PRect{30, 30, 4, 4}})
                    {
                        UIBubbleLayer bubble(kFill, 0xFF000000);
                        bubble.cornerRadius = radius;
                        bubble.pointerLength = length;
                        bubble.pointerPosition = 0.5f;
                        bubble.edgeWidth = edge;
                        bubble.edgeStyle = 1 + (side & 1);
                        bubble.resizeGrip = true;
                        bubble.pointerSide = side;
                        bubble.SetFrame(frame);
                        PDrawSurface s = Canvas(40, 32, kGround);
                        DrawElement(&s, &bubble);
                        ASSERT_EQ(s.PixelAt(0, 0), kGround)
                            << radius << " " << length << " " << edge << " " << side;
                        bubble.MovePointerX(3);
                        bubble.MovePointerY(3);
                        const float position = bubble.pointerPosition;
                        ASSERT_TRUE(position >= 0 && position <= 1) << position;
                    }
}

TEST_F(BubbleLayer, GoldenPointerOnEachSide)
{
    struct sheet
    {
        const char* name;
        int32_t side;
        int32_t edgeStyle;
        int32_t edgeWidth;
        bool gradient;
        bool grip;
    };
    const sheet sheets[] = {
        {"bubble_pointer_left", UIBubbleLayer::kLeft, 1, 1, false, true},
        {"bubble_pointer_top", UIBubbleLayer::kTop, 1, 2, false, false},
        {"bubble_pointer_right", UIBubbleLayer::kRight, 2, 1, true, false},
        {"bubble_pointer_bottom", UIBubbleLayer::kBottom, 0, 1, false, false},
    };
    for (const sheet& g : sheets)
    {
        UIBubbleLayer bubble(0xAF0000);
        if (g.gradient)
        {
            bubble.gradientKind = 1;
            bubble.secondToken = 0xE00000;
        }
        bubble.edgeStyle = g.edgeStyle;
        bubble.edgeWidth = g.edgeWidth;
        bubble.edgeColor = Colour(0xEC0000);
        bubble.pointerSide = g.side;
        bubble.pointerLength = 6;
        bubble.pointerPosition = 0.3f;
        bubble.resizeGrip = g.grip;
        bubble.SetFrame({4, 4, 64, 44});
        PDrawSurface s = Canvas(68, 48);
        DrawElement(&s, &bubble);
        EXPECT_TRUE(MatchesGolden(s, g.name));
    }
}

} // namespace
} // namespace ui_bubble_layer_test
