/*
 * Drags a bar between two siblings and checks how they share their common length, what the bar
 * reports, and which limits and rules it leaves on them. Build hands the tree to the test window,
 * whose trackPoints are the pointer's path. They must be set before MouseDown, which runs the
 * whole scripted drag before it returns. The last two tests use bars outside any tree.
 */
#include "ui/toolkit/ResizeBar.h"

#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// prev (hard 50 ... 400) | bar | next (hard 100 ... 64000), 200 wide each, in a window.
class ResizeBarDrag : public DarkV5Widgets
{
protected:
    // Along the chosen axis prev takes 200, the bar 4 and next 200, so the siblings share 400. The
    // tree is allocated anew, so an earlier one must be gone before this runs again.
    void Build(int32_t flags)
    {
        const bool horizontal = (flags & RB_HORIZONTAL) != 0;
        root = new UIElement(horizontal ? HORIZONTAL : VERTICAL, "row", 0, 0);
        prev = new CountingElement("prev");
        next = new CountingElement("next");
        bar = new ResizeBar(flags);
        if (horizontal)
        {
            prev->SetSizeLimits(50, 400, 1, 64000, 0, 0);
            next->SetSizeLimits(100, 64000, 1, 64000, 0, 0);
            prev->SetFrame({0, 0, 200, 100});
            bar->SetFrame({200, 0, 204, 100});
            next->SetFrame({204, 0, 404, 100});
        }
        else
        {
            prev->SetSizeLimits(1, 64000, 50, 400, 0, 0);
            next->SetSizeLimits(1, 64000, 100, 64000, 0, 0);
            prev->SetFrame({0, 0, 100, 200});
            bar->SetFrame({0, 200, 100, 204});
            next->SetFrame({0, 204, 100, 404});
        }
        root->AddChild(prev);
        root->AddChild(bar);
        root->AddChild(next);
        window.Adopt(root);
    }
    void TearDown() override
    {
        // Root is null when a test built no tree or already freed its own. The siblings and the
        // bar hang below root and are not deleted one by one.
        if (root != nullptr)
        {
            UIElement::SetWindow(root, nullptr);
            delete root;
        }
        DarkV5Widgets::TearDown();
    }
    static float Length(UIElement* e, bool horizontal)
    {
        return horizontal ? e->GetFrame().Width() : e->GetFrame().Height();
    }

    TestWindow window;
    UIElement* root = nullptr;
    CountingElement* prev = nullptr;
    CountingElement* next = nullptr;
    ResizeBar* bar = nullptr;
};

TEST_F(ResizeBarDrag, BoundaryMovesWithinBothHardLimits)
{
    struct row
    {
        const char* what;
        int32_t flags;
        float drag;
        float prevLength, nextLength;
    };
    // A drag of 500 asks for 700, but next keeps its 100, so prev stops at 300, short of its own
    // maximum of 400. A drag of -500 stops at prev's 50 and leaves next 350.
    const row rows[] = {
        {"right by 50", RB_HORIZONTAL, 50, 250, 150},
        {"past next's minimum", RB_HORIZONTAL, 500, 300, 100},
        {"past prev's minimum", RB_HORIZONTAL, -500, 50, 350},
        {"down by 30", RB_VERTICAL, 30, 230, 170},
        {"up past prev's minimum", RB_VERTICAL, -400, 50, 350},
    };
    for (const row& r : rows)
    {
        Build(r.flags | RB_FIX_NEXT);
        const bool horizontal = (r.flags & RB_HORIZONTAL) != 0;
        std::vector<float> reported;
        bar->onNextResized = [&](float size) { reported.push_back(size); };
        const PPoint press{202, 202};
        // Halfway and full, counted from the press at 202: a drag of 50 visits 227 and 252.
        window.trackPoints = {horizontal ? PPoint(202 + r.drag / 2, 202) : PPoint(202, 202 + r.drag / 2),
                              horizontal ? PPoint(202 + r.drag, 202) : PPoint(202, 202 + r.drag)};
        bar->MouseDown(press, 1, 1, 0);
        EXPECT_EQ(Length(prev, horizontal), r.prevLength) << r.what;
        EXPECT_EQ(Length(next, horizontal), r.nextLength) << r.what;
        EXPECT_EQ(Length(prev, horizontal) + Length(next, horizontal), 400) << r.what;
        EXPECT_EQ(horizontal ? bar->GetFrame().left : bar->GetFrame().top, r.prevLength) << "the bar follows";
        // One report per tracked point, even when both meet the same limit: a drag of 500 reports
        // 100 twice.
        ASSERT_EQ(reported.size(), 2u) << r.what;
        EXPECT_EQ(reported.back(), r.nextLength) << r.what;
        // Equal hard minimum and maximum leave a later layout no room to change the dragged
        // length.
        EXPECT_EQ(horizontal ? next->HardMinWidth() : next->HardMinHeight(), r.nextLength)
            << "fixed after release";
        EXPECT_EQ(horizontal ? next->HardMaxWidth() : next->HardMaxHeight(), r.nextLength);
        EXPECT_FALSE(bar->pressed);
        UIElement::SetWindow(root, nullptr);
        delete root;
        root = nullptr;
    }
}

// From 202 to 222 prev grows to 220. Its existing rule takes that as its factor, while next, which
// had no rule, gains one.
TEST_F(ResizeBarDrag, FixingThePreviousSiblingAndItsRule)
{
    Build(RB_VERTICAL | RB_FIX_PREVIOUS);
    prev->AddLayoutRule(UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH, 200);
    float reported = 0;
    bar->onPreviousResized = [&](float size) { reported = size; };
    window.trackPoints = {{50, 222}};
    bar->MouseDown({50, 202}, 1, 1, 0);
    EXPECT_EQ(reported, 220);
    EXPECT_EQ(prev->HardMinHeight(), 220);
    EXPECT_EQ(prev->RuleFactor(0), 220);
    EXPECT_EQ(next->RuleWord(0), UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH) << "next gets a height rule";
}

TEST_F(ResizeBarDrag, ABarWithoutANeighbourDoesNothing)
{
    root = new UIElement(HORIZONTAL, "row", 0, 0);
    prev = new CountingElement("prev");
    prev->SetFrame({0, 0, 200, 100});
    bar = new ResizeBar(RB_HORIZONTAL | RB_FIX_NEXT);
    bar->SetFrame({200, 0, 204, 100});
    root->AddChild(prev);
    root->AddChild(bar);
    window.Adopt(root);
    window.trackPoints = {{250, 50}};
    bar->MouseDown({202, 50}, 1, 1, 0);
    EXPECT_EQ(prev->GetFrame().Width(), 200);
    EXPECT_EQ(bar->GetFrame().left, 200);
}

TEST_F(ResizeBarDrag, LimitsAndThickness)
{
    ResizeBar vertical(RB_VERTICAL);
    vertical.CalculateLimits();
    EXPECT_EQ(vertical.barThickness, 4);
    EXPECT_EQ(vertical.PreferredHeight(), 4);
    EXPECT_EQ(vertical.MaxHeight(), 4);
    EXPECT_EQ(vertical.PreferredWidth(), 100);
    ResizeBar horizontal(RB_HORIZONTAL);
    horizontal.CalculateLimits();
    EXPECT_EQ(horizontal.MinWidth(), 4);
    EXPECT_EQ(horizontal.PreferredHeight(), 100);
}

TEST_F(ResizeBarDrag, RestHoverAndDragGolden)
{
    PDrawSurface canvas = Canvas(40, 20);
    for (int state = 0; state < 3; ++state)
    {
        ResizeBar b(RB_HORIZONTAL | RB_HIGHLIGHT_ON_HOVER);
        // Bars 8 wide start at 4, 16 and 28, so the three states stand apart on one canvas.
        b.SetFrame({4 + 12.0f * float(state), 2, 12 + 12.0f * float(state), 18});
        if (state == 1) b.MouseMoved({10, 10}, UI_TRANSIT_ENTERED, nullptr);
        // Set directly, since MouseDown would run a whole drag and leave pressed false again.
        b.pressed = state == 2;
        DrawElement(&canvas, &b);
    }
    EXPECT_TRUE(MatchesGolden(canvas, "resize_bar_states"));
}

} // namespace
