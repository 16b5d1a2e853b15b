#include "ui/toolkit/UIElementHider.h"

#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIIcons.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class UIElementHiderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(VERTICAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 300, 200));
        target = new CountingElement("panel");
        hider = new UIElementHider(target, true, &bound, nullptr);
        root->AddChild(hider, -1);
        root->AddChild(target, -1);
        window.Adopt(root);
        hider->SetFrame(PRect(10, 10, 10 + hider->Size(), 10 + hider->Size()));
    }
    void TearDown() override { delete root; }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
    CountingElement* target = nullptr;
    UIElementHider* hider = nullptr;
    int bound = -1;
};

TEST_F(UIElementHiderTest, IsASquareOfTheTextHeightWithCachedTriangles)
{
    const float size = PFontManager::Get()->GetFontHeight();
    EXPECT_EQ(hider->Size(), size);
    hider->CalculateLimits();
    EXPECT_EQ(hider->PreferredWidth(), size);
    EXPECT_EQ(hider->MaxHeight(), size);
    const uint32_t colour = ThemeColor(0xFC014E) | 0xFF000000;
    EXPECT_EQ(hider->CollapsedIcon(), GetIconBitmap(FourCC("lst>"), colour, int(size), 0));
    EXPECT_EQ(hider->ExpandedIcon(), GetIconBitmap(FourCC("lstv"), colour, int(size), 0));
    EXPECT_TRUE(target->Flags() & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    EXPECT_FALSE(target->IsHidden()) << "the caller hides a target that starts hidden";

    PFont* font = PFontManager::Get()->GetFont(nullptr, 0, 30, 0);
    int32_t a = 0, d = 0, g = 0;
    font->GetAscentDescentGap(&a, &d, &g);
    UIElementHider large(nullptr, false, nullptr, font);
    font->Release();
    EXPECT_EQ(large.Size(), float(a + d));
}

TEST_F(UIElementHiderTest, PressesInsideToggleThePanel)
{
    const float s = hider->Size();
    const struct
    {
        const char* name;
        PPoint where;
        bool counts;
    } rows[] = {
        {"left border", PPoint(11, 10 + s / 2), false},
        {"top border", PPoint(10 + s / 2, 11.5f), false},
        {"right border", PPoint(10 + s - 1.5f, 10 + s / 2), false},
        {"bottom border", PPoint(10 + s / 2, 10 + s - 1), false},
        {"inside", PPoint(10 + s / 2, 10 + s / 2), true},
    };
    for (const auto& r : rows)
    {
        const bool before = hider->IsShown();
        hider->MouseDown(r.where, 1, 1, 0);
        EXPECT_EQ(hider->IsShown(), r.counts ? !before : before) << r.name;
    }
    EXPECT_FALSE(hider->IsShown());
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(target->IsHidden());
    EXPECT_TRUE(window.pending) << "the panel's room is laid out again";
    EXPECT_GT(window.redrawAll, 0) << "updates resume with a full redraw";
    EXPECT_EQ(window.UpdateCounter(), 0);

    hider->MouseDown(PPoint(10 + s / 2, 10 + s / 2), 1, 1, 0);
    EXPECT_TRUE(hider->IsShown());
    EXPECT_EQ(bound, 1);
    EXPECT_FALSE(target->IsHidden());
}

TEST_F(UIElementHiderTest, RefusedWindowLockChangesNothing)
{
    window.BindLockElsewhere();
    hider->MouseDown(PPoint(10 + hider->Size() / 2, 10 + hider->Size() / 2), 1, 1, 0);
    window.UnbindLock();
    EXPECT_TRUE(hider->IsShown());
    EXPECT_EQ(bound, -1);
    EXPECT_FALSE(target->IsHidden());
}

TEST_F(UIElementHiderTest, DrawsTheTriangleOfItsState)
{
    const float s = hider->Size();
    for (bool shown : {true, false})
    {
        if (hider->IsShown() != shown) hider->MouseDown(PPoint(10 + s / 2, 10 + s / 2), 1, 1, 0);
        PDrawSurface drawn = WindowCanvas(40, 40), expected = WindowCanvas(40, 40);
        hider->Draw(&drawn);
        const PDrawSurface* icon = shown ? hider->ExpandedIcon() : hider->CollapsedIcon();
        ASSERT_NE(icon, nullptr);
        expected.DrawBitmap(icon, PRect{10, 10, 10 + float(icon->Width()), 10 + float(icon->Height())},
                            pixel_mode::Blend);
        EXPECT_EQ(0, std::memcmp(drawn.Pixels(), expected.Pixels(), 40 * 40 * 4)) << shown;
    }
}

} // namespace
