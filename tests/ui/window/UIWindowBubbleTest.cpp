#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A bubble layer that grows below the window's bottom in its layout pass, as one does when its text gets
// longer: the pass keeps it inside.
struct BubbleFixture : ::testing::Test
{
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;

    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "bubble window", "Bubbles");
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    }
    void TearDown() override { window->Quit(); }

    static UIBubbleLayer* MakeBubble(int32_t side)
    {
        auto* bubble = new UIBubbleLayer(0xFF0070D3);
        bubble->pointerSide = side;
        bubble->pointerLength = 8;
        bubble->pointerPosition = 0.1f;
        bubble->SetFrame({0, 0, 60, 30});
        return bubble;
    }

    // Opens the layer at (50, top), lets it grow to the height and runs the layer pass.
    void Open(UIElement* layer, uint32_t flags, float top, float height)
    {
        PPoint at(50, top);
        window->AddLayer(layer, at, 1, flags, position_hint::kMayPassBottom, false);
        layer->ResizeTo(60, height, false);
        window->RequestLayerLayout(layer, layer, false);
        window->RecalculateLayout2(true);
    }
};

TEST_F(BubbleFixture, SidewaysBubbleMovesUpAndKeepsItsTip)
{
    struct row
    {
        const char* what;
        int32_t side;
        uint32_t flags;
        float top;
        float height;
        float expectedTop;
        float expectedHeight;
    };
    const row rows[] = {
        {"left pointer below the bottom moves up", UIBubbleLayer::kLeft, layer_flag::kBubble, 40, 80, 20, 80},
        {"right pointer below the bottom moves up", UIBubbleLayer::kRight, layer_flag::kBubble, 50, 70, 30,
         70},
        {"inside the window stays", UIBubbleLayer::kLeft, layer_flag::kBubble, 10, 60, 10, 60},
        {"a top pointer is not moved", UIBubbleLayer::kTop, layer_flag::kBubble, 40, 80, 40, 80},
        {"without the bubble flag nothing moves", UIBubbleLayer::kLeft, 0, 40, 80, 40, 80},
        {"a shrinking bubble below its target loses the overlap", UIBubbleLayer::kTop,
         layer_flag::kBubble | layer_flag::kShrinkingBubble, 40, 80, 40, 60},
        {"a shrinking bubble with a side pointer moves instead", UIBubbleLayer::kRight,
         layer_flag::kBubble | layer_flag::kShrinkingBubble, 40, 80, 20, 80},
        {"a shrinking bubble above its target is left alone", UIBubbleLayer::kBottom,
         layer_flag::kBubble | layer_flag::kShrinkingBubble, 40, 80, 40, 80},
    };
    for (const row& r : rows)
    {
        UIBubbleLayer* bubble = MakeBubble(r.side);
        // Where the tip points before the pass.
        bubble->SetFrame({50, r.top, 110, r.top + r.height});
        const float target = r.top + bubble->GetPointerTip().y;

        Open(bubble, r.flags, r.top, r.height);
        const PRect frame = bubble->GetFrame();
        EXPECT_EQ(frame.top, r.expectedTop) << r.what;
        EXPECT_EQ(frame.Height(), r.expectedHeight) << r.what;
        if (r.side == UIBubbleLayer::kLeft || r.side == UIBubbleLayer::kRight)
        {
            EXPECT_NEAR(frame.top + bubble->GetPointerTip().y, target, 1.0f) << r.what;
        }
        window->CloseTopLayer();
    }
}

TEST_F(BubbleFixture, OtherElementsWithTheBubbleFlagAreLeftWhereTheyAre)
{
    auto* panel = new UIElement(PRect(0, 0, 60, 30), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0);
    Open(panel, layer_flag::kBubble, 40, 80);
    EXPECT_EQ(panel->GetFrame().top, 40);
}

// A panel kept inside that grows past the window's right or bottom edge, in the layer pass or when its layer
// is resized, moves back in as far as it passed, never beyond the window's top-left corner; without the flag
// it stays where it was.
TEST_F(BubbleFixture, KeptInsidePanelsMoveBackInWhenTheyGrow)
{
    struct row
    {
        const char* what;
        uint32_t flags;
        bool byResize; // grown by resizing the layer, else in the layer pass
        PRect grown;   // where the panel opened, at its new size
        PPoint expected;
    };
    const row rows[] = {
        {"past the bottom moves up", layer_flag::kKeepInside, false, {50, 40, 110, 120}, {50, 20}},
        {"past the right edge moves left", layer_flag::kKeepInside, false, {50, 10, 230, 50}, {20, 10}},
        {"taller than the window stands at the top",
         layer_flag::kKeepInside,
         false,
         {50, 40, 110, 190},
         {50, 0}},
        {"inside the window stays", layer_flag::kKeepInside, false, {50, 10, 110, 70}, {50, 10}},
        {"resized past the bottom moves up", layer_flag::kKeepInside, true, {50, 40, 110, 120}, {50, 20}},
        {"without the flag nothing moves", 0, false, {50, 40, 110, 120}, {50, 40}},
        {"resized without the flag nothing moves", 0, true, {50, 40, 110, 120}, {50, 40}},
    };
    for (const row& r : rows)
    {
        auto* panel = new UIElement(PRect(0, 0, 60, 30), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0);
        PPoint at(r.grown.left, r.grown.top);
        const layer_id id = window->AddLayer(panel, at, 1, r.flags, position_hint::kMayPassBottom, false);
        if (r.byResize)
            window->ResizeLayer(window->FindLayer(id), r.grown.Width(), r.grown.Height());
        else
        {
            panel->ResizeTo(r.grown.Width(), r.grown.Height(), false);
            window->RequestLayerLayout(panel, panel, false);
            window->RecalculateLayout2(true);
        }
        const PRect frame = panel->GetFrame();
        EXPECT_EQ(frame.left, r.expected.x) << r.what;
        EXPECT_EQ(frame.top, r.expected.y) << r.what;
        EXPECT_EQ(frame.Width(), r.grown.Width()) << r.what;
        EXPECT_EQ(frame.Height(), r.grown.Height()) << r.what;
        window->CloseTopLayer();
    }
}

} // namespace
