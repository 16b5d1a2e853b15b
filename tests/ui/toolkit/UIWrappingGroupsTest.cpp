#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"
#include "ui/toolkit/UISelectorGroup.h"
#include "ui/toolkit/UITabulatorGroup.h"

#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

CountingElement* Box(float width, float height)
{
    auto* box = new CountingElement("box");
    box->SetSizeLimits(width, width, height, height, 0, 0);
    return box;
}

std::vector<PPoint> Places(const UIElement& group)
{
    std::vector<PPoint> out;
    for (int i = 0; i < group.CountChildren(); ++i)
        out.push_back(group.ChildAt(i)->GetFrame().LeftTop());
    return out;
}

TEST(WrappingGroup, LinesFollowTheWidth)
{
    struct row
    {
        const char* what;
        float frameWidth;
        int32_t pairMode;
        std::vector<float> widths;
        float height;
        std::vector<PPoint> places;
    };
    const row rows[] = {
        {"300 wide, five of 100: three lines",
         300,
         0,
         {100, 100, 100, 100, 100},
         76,
         {{0, 0}, {108, 0}, {0, 28}, {108, 28}, {0, 56}}},
        {"narrower than 10: measured for the default width (220)", 5, 0, {100, 100, 100, 100, 100}, 76, {}},
        {"plain mode splits a label from its control",
         300,
         0,
         {60, 100, 60, 100},
         48,
         {{0, 0}, {68, 0}, {176, 0}, {0, 28}}},
        {"pair mode keeps them together",
         300,
         1,
         {60, 100, 60, 100},
         48,
         {{0, 0}, {68, 0}, {0, 28}, {68, 28}}},
        {"one wide child", 300, 0, {500}, 20, {{0, 0}}},
    };
    for (const row& r : rows)
    {
        UIHorizontalGroupWithVerticalExpansion group(220, r.pairMode);
        group.SetSpacing(8);
        for (float w : r.widths)
            group.AddChild(Box(w, 20));
        group.SetFrame({0, 0, r.frameWidth, 10});
        group.CalculateGroupLimits();
        EXPECT_EQ(group.PreferredHeight(), r.height) << r.what;
        EXPECT_EQ(group.MinHeight(), r.height) << r.what;
        EXPECT_EQ(group.PreferredWidth(), 220) << "first measure: the default width";
        if (r.places.empty()) continue;
        for (int i = 0; i < group.CountChildren(); ++i)
            UIElement::ResizeTo(group.ChildAt(i), r.widths[size_t(i)], 20, false);
        group.SetFrame({0, 0, r.frameWidth, r.height});
        EXPECT_FALSE(group.LayoutChildren(r.frameWidth, r.height)) << r.what;
        EXPECT_EQ(Places(group), r.places) << r.what;
    }
}

TEST(WrappingGroup, AsksAgainWhenTheHeightDoesNotMatchTheLines)
{
    UIHorizontalGroupWithVerticalExpansion group(220, 0);
    group.SetSpacing(8);
    for (int i = 0; i < 5; ++i)
        group.AddChild(Box(100, 20));
    group.SetFrame({0, 0, 300, 76});
    group.CalculateGroupLimits();
    for (int i = 0; i < 5; ++i)
        UIElement::ResizeTo(group.ChildAt(i), 100, 20, false);
    EXPECT_TRUE(group.LayoutChildren(300, 40)) << "the lines do not fit";
    EXPECT_TRUE(group.LayoutChildren(300, 200)) << "more height than the lines need";
    EXPECT_FALSE(group.LayoutChildren(300, 76));
}

TEST(TabulatorGroup, ColumnsStartAtTheStopsAndTheLastReachesTheEdge)
{
    UITabulatorGroup group;
    group.SetSpacing(4);
    for (int stop : {0, 100, 250})
        group.tabStops.Add(stop);
    group.AddChild(Box(50, 20));
    auto* fixed = Box(50, 10);
    fixed->SetSizeLimits(50, 50, 10, 10, NO_RESIZE, 0.5f);
    group.AddChild(fixed);
    group.AddChild(Box(80, 20));
    group.CalculateGroupLimits();
    EXPECT_EQ(group.MinWidth(), 258) << "the last stop and the spacing of three columns";
    EXPECT_EQ(group.PreferredWidth(), 250 + 80 + 8);
    EXPECT_EQ(group.MaxWidth(), 250 + 80 + 8);
    EXPECT_EQ(group.MinHeight(), 20);

    group.SetFrame({10, 5, 410, 35});
    EXPECT_FALSE(group.LayoutChildren(400, 30));
    EXPECT_EQ(group.ChildAt(0)->GetFrame(), PRect(10, 5, 106, 25));
    EXPECT_EQ(group.ChildAt(1)->GetFrame(), PRect(110, 15, 256, 25)) << "NO_RESIZE keeps its height, centred";
    EXPECT_EQ(group.ChildAt(2)->GetFrame(), PRect(260, 5, 410, 25))
        << "the last column reaches the right edge";
}

TEST(TabulatorGroup, FewerChildrenThanStopsLeaveTheWidthOpen)
{
    UITabulatorGroup group;
    for (int stop : {0, 100, 250})
        group.tabStops.Add(stop);
    group.AddChild(Box(50, 20));
    group.CalculateGroupLimits();
    EXPECT_EQ(group.MaxWidth(), 64000);
    EXPECT_EQ(group.PreferredWidth(), 450);

    UITabulatorGroup empty;
    empty.AddChild(Box(50, 20));
    EXPECT_FALSE(empty.LayoutChildren(100, 20)) << "no stops: nothing placed, nothing read";
    empty.CalculateGroupLimits();
}

TEST(SelectorGroup, ShowsOnlyTheSelectedChild)
{
    TestWindow window;
    auto* group = new UISelectorGroup;
    window.Adopt(group);
    auto* first = Box(50, 20);
    auto* second = Box(80, 30);
    group->AddChild(first);
    group->AddChild(second);
    group->Select(1);
    EXPECT_TRUE(first->IsHidden());
    EXPECT_FALSE(second->IsHidden());
    const int requests = window.layoutRequests;
    group->Select(7);
    group->Select(-1);
    EXPECT_EQ(group->Selected(), second) << "out of range changes nothing";
    EXPECT_EQ(window.layoutRequests, requests);
    group->Select(1);
    EXPECT_EQ(first->HideCount(), 1) << "selecting the shown page again hides nothing twice";
    EXPECT_GT(window.layoutRequests, requests);

    second->CalculateLimits();
    group->CalculateGroupLimits();
    EXPECT_EQ(group->MinWidth(), 80);
    EXPECT_EQ(group->PreferredHeight(), 30);
    group->SetFrame({5, 6, 205, 106});
    EXPECT_FALSE(group->LayoutChildren(200, 100));
    EXPECT_EQ(second->GetFrame(), PRect(5, 6, 205, 106));

    group->Select(0);
    EXPECT_FALSE(first->IsHidden());
    EXPECT_TRUE(second->IsHidden());
    UIElement::SetWindow(group, nullptr);
    delete group;
}

} // namespace
