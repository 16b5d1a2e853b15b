// The editor widgets once with their events coming through each platform (in-memory and SDL's dummy video
// driver) into a real kit window, rather than straight into the widget.
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/widgets/UIAccentController.h"
#include "ui/widgets/UITonnetz.h"

#include "tests/ui/window/MouseSuite.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

template <typename Kind> struct WidgetsOnPlatform : MouseSuite<Kind>
{
    template <typename T> T* Place(T* widget, const PRect& frame)
    {
        EXPECT_TRUE(this->window->LockWindow());
        this->root->AddChild(widget, -1);
        widget->SetFrame(frame);
        this->window->UnlockWindow();
        return widget;
    }
};
TYPED_TEST_SUITE(WidgetsOnPlatform, MouseKinds, KitKindNames);

TYPED_TEST(WidgetsOnPlatform, AClickInsideATonnetzTriangleReportsItsTriad)
{
    auto* tonnetz = this->Place(new UITonnetz(nullptr), PRect(0, 0, 200, 100));
    tonnetz->SetScale(Scale("Major", 0, nullptr));
    tonnetz->LayoutNodes();
    std::vector<BasicChord> reported;
    tonnetz->fOnChord = [&](UITonnetz*, BasicChord chord, bool) { reported.push_back(chord); };

    // A point of some triangle: the widget's own triad detection says which chord the click must give.
    PPoint inside;
    int16_t root = -1, third = 0, fifth = 0;
    for (float y = 10; y < 90 && root < 0; y += 7)
        for (float x = 10; x < 190 && root < 0; x += 7)
            if (tonnetz->DetectTriad(PPoint(x, y), &root, &third, &fifth)) inside = PPoint(x, y);
    ASSERT_GE(root, 0) << "no triangle in the window";

    this->Click(inside.x, inside.y);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].root % 12, root % 12);
    EXPECT_EQ(reported[0].GetTriadKind() == kTriadMajor, third - root == 4);
}

TYPED_TEST(WidgetsOnPlatform, AClickOnAnAccentButtonChoosesTheAccent)
{
    std::vector<int> heard;
    auto* accent = new UIAccentController(64, [&](UIAccentController* c) { heard.push_back(c->velocity); });
    this->Place(accent, PRect(0, 0, 200, 30));
    ASSERT_TRUE(this->window->LockWindow());
    accent->CalculateGroupLimits();
    for (int pass = 0; pass < 6 && accent->LayoutChildren(200, 30); ++pass)
        accent->CalculateGroupLimits();
    this->window->UnlockWindow();

    const PRect strong = accent->strongButton->GetFrame();
    ASSERT_GT(strong.Width(), 0);
    this->Click((strong.left + strong.right) / 2, (strong.top + strong.bottom) / 2);
    EXPECT_EQ(heard, std::vector<int>{-1});
    EXPECT_EQ(accent->velocity, -1);
}

} // namespace
