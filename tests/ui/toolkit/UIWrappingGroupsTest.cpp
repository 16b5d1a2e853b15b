#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"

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

} // namespace
