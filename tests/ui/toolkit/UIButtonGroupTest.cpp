#include "ui/toolkit/UIButtonGroup.h"

#include "framework/PFontManager.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

class UIButtonGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(VERTICAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 600, 400));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    UIButtonGroup* MakeGroup(int options, bool radio, std::vector<const char*> labels, float width = 400,
                             int rowSpacing = 0, bool radioInParent = false)
    {
        auto* group = new UIButtonGroup(options, radio, radioInParent, 0, rowSpacing, width, false, false);
        for (const char* label : labels)
            group->AddChild(new UIButton(label, 0u, nullptr), -1);
        root->AddChild(group, -1);
        return group;
    }
    static UIButton* ButtonAt(UIElement* group, int i) { return static_cast<UIButton*>(group->ChildAt(i)); }
    static void Lay(UIButtonGroup* group, float width)
    {
        group->ResizeTo(width, group->GetFrame().Height(), false);
        group->CalculateGroupLimits();
        group->LayoutChildren(width, group->PreferredHeight());
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
};

TEST_F(UIButtonGroupTest, ConstructionMakesANamedGroupOfItsWidth)
{
    UIButtonGroup* group = MakeGroup(0, false, {}, 250);
    EXPECT_EQ(group->GroupKind(), ui_group_kind::kButtonGroup);
    EXPECT_STREQ(group->GetName(), "buttongrp");
    EXPECT_EQ(group->GetFrame().Width(), 250);
    EXPECT_EQ(group->GetFrame().Height(), 40);
    EXPECT_EQ(group->HorizontalSpacing(), 0);
    EXPECT_EQ(group->Weight(), 0);
}

TEST_F(UIButtonGroupTest, RadioSegmentsSquareTheirJoinsAndTurnEachOtherOff)
{
    UIButtonGroup* group = MakeGroup(0, true, {"Bar", "Beat", "Tick"});
    group->CalculateGroupLimits();
    const uint64_t squares = UIB_SQUARE_RIGHT | UIB_SQUARE_MIDDLE | UIB_SQUARE_LEFT;
    EXPECT_EQ(ButtonAt(group, 0)->Behaviour() & squares, UIB_SQUARE_RIGHT);
    EXPECT_EQ(ButtonAt(group, 1)->Behaviour() & squares, UIB_SQUARE_MIDDLE);
    EXPECT_EQ(ButtonAt(group, 2)->Behaviour() & squares, UIB_SQUARE_LEFT);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(ButtonAt(group, i)->Flags() & UI_RADIO_BUTTON);
        EXPECT_EQ(ButtonAt(group, i)->Behaviour() & ~squares, UIB_STAYS_ON);
        EXPECT_EQ(ButtonAt(group, i)->OnFillToken(), 0xC00000u);
        EXPECT_EQ(ButtonAt(group, i)->OnTextToken(), 0xF40000u);
    }

    Lay(group, 400);
    auto press = [&](int i)
    {
        const PRect f = group->ChildAt(i)->GetFrame();
        ButtonAt(group, i)->MouseDown(PPoint(f.left + 2, f.top + 2), 1, 1, 0);
        ButtonAt(group, i)->MouseUp(PPoint(f.left + 2, f.top + 2));
    };
    press(0);
    press(2);
    EXPECT_EQ(ButtonAt(group, 0)->GetState(), 0);
    EXPECT_EQ(ButtonAt(group, 2)->GetState(), 1);
    press(2);
    EXPECT_EQ(ButtonAt(group, 2)->GetState(), 1) << "a radio segment stays on";

    // A lone button is both first and last.
    UIButtonGroup* single = MakeGroup(0, true, {"Only"});
    single->CalculateGroupLimits();
    EXPECT_EQ(ButtonAt(single, 0)->Behaviour() & squares, UIB_SQUARE_RIGHT | UIB_SQUARE_LEFT);
}

TEST_F(UIButtonGroupTest, ChildrenBecomeTogglesOrFlatLabels)
{
    UIButtonGroup* toggles = MakeGroup(0, false, {"A", "B"});
    ButtonAt(toggles, 1)->SetBehaviour(UIB_NO_STATE_CHANGE | UIB_INVOKE_ON_RELEASE);
    toggles->CalculateGroupLimits();
    EXPECT_EQ(ButtonAt(toggles, 0)->Behaviour(), UIB_TOGGLE | UIB_SQUARE_RIGHT);
    EXPECT_EQ(ButtonAt(toggles, 1)->Behaviour(), UIB_TOGGLE | UIB_NO_STATE_CHANGE | UIB_SQUARE_LEFT);
    EXPECT_FALSE(ButtonAt(toggles, 0)->Flags() & UI_RADIO_BUTTON);
    EXPECT_EQ(ButtonAt(toggles, 0)->FixedHorizontalPadding(),
              std::floor(PFontManager::ScaleSize(1.0f) * 0.5f));

    UIButtonGroup* flat = MakeGroup(UIButtonGroup::kFlatLook, false, {"A", "B"});
    flat->CalculateGroupLimits();
    EXPECT_TRUE(flat->KeepsPadding());
    EXPECT_EQ(ButtonAt(flat, 0)->Style(), button_style::kFlatText);
    EXPECT_EQ(ButtonAt(flat, 0)->TextToken(), 0xF30000u);
    EXPECT_EQ(ButtonAt(flat, 0)->OnTextToken(), 0xF10000u);
    EXPECT_EQ(ButtonAt(flat, 0)->FixedHorizontalPadding(), std::floor(PFontManager::ScaleSize(1.0f) * 0.5f));

    UIButtonGroup* inParent = MakeGroup(0, true, {"A", "B"}, 400, 0, true);
    inParent->CalculateGroupLimits();
    EXPECT_TRUE(
        ButtonAt(inParent, 0)
            ->HasFlags(UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT | UI_RADIO_BUTTON_CHECK_FIRST_CHILD));
}

TEST_F(UIButtonGroupTest, ChordFontRowsAreOneLineHigh)
{
    UIButtonGroup* group = MakeGroup(UIButtonGroup::kChordFontRows, false, {"Cmaj7", "Dm7"});
    group->CalculateGroupLimits();
    const float line = PFontManager::Get()->GetLineHeight();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ButtonAt(group, i)->PreferredHeight(), line);
        EXPECT_EQ(ButtonAt(group, i)->LabelYAdjust(), -1);
    }
    EXPECT_EQ(group->ContentHeight(), line);
}

TEST_F(UIButtonGroupTest, WrapModesAsTable)
{
    // Five equal buttons; the room is given in buttons per row (0: narrower than one button).
    struct row
    {
        const char* name;
        int wrap;
        int perRow;
        int rows;
    };
    const row rows[] = {
        {"one row never wraps, even when narrow", UIButtonGroup::kNoWrap, 0, 1},
        {"wide enough: one row", UIButtonGroup::kWrapHalf, 5, 1},
        {"half mode: two to a row", UIButtonGroup::kWrapHalf, 2, 3},
        {"widest mode: two to a row", UIButtonGroup::kWrapWidest, 2, 3},
        {"widest mode: one to a row", UIButtonGroup::kWrapWidest, 0, 5},
    };
    for (const row& r : rows)
    {
        UIButtonGroup* group = MakeGroup(r.wrap, false, {"Bar", "Bar", "Bar", "Bar", "Bar"}, 10, 3);
        group->SetHorizontalSpacing(2);
        group->CalculateGroupLimits();
        const float button = group->ChildAt(0)->PreferredWidth();
        const float width = r.perRow > 0 ? float(r.perRow) * (button + 2) + 1 : 10;
        Lay(group, width);

        std::vector<float> tops;
        for (int i = 0; i < group->CountChildren(); ++i)
            if (tops.empty() || tops.back() != group->ChildAt(i)->GetFrame().top)
                tops.push_back(group->ChildAt(i)->GetFrame().top);
        EXPECT_EQ(int(tops.size()), r.rows) << r.name;
        const float expectedMin = r.wrap == 0   ? 5 * button
                                  : r.wrap == 1 ? std::floor(5 * button / 2)
                                                : button;
        EXPECT_EQ(group->MinWidth(), expectedMin) << r.name;
        const float line = group->ChildAt(0)->PreferredHeight();
        EXPECT_EQ(group->ContentHeight(), float(r.rows) * line + float(r.rows - 1) * 3) << r.name;
        EXPECT_EQ(group->PreferredHeight(), group->ContentHeight()) << r.name;
        if (r.rows == 1)
        {
            EXPECT_EQ(group->PreferredWidth(), 5 * (button + 2)) << r.name;
        }
        if (r.rows > 1)
        {
            EXPECT_EQ(tops[1] - tops[0], line + 3) << r.name;
            EXPECT_EQ(group->ChildAt(r.perRow > 0 ? r.perRow : 1)->GetFrame().left, group->GetFrame().left)
                << r.name;
        }
        root->RemoveChild(group, false);
    }
}

// A group that wraps when narrow asks for its one row's width however narrow it was laid out before, needs
// only its widest button's, and is as high as the rows of the width it was laid out at.
TEST_F(UIButtonGroupTest, AGroupThatWrapsWhenNarrowAsksForOneRowAfterANarrowLayout)
{
    UIButtonGroup* group =
        MakeGroup(UIButtonGroup::kWrapWhenNarrow, false, {"Bar", "Bar", "Bar", "Bar"}, 10, 3);
    group->SetHorizontalSpacing(2);
    group->CalculateGroupLimits();
    const float button = group->ChildAt(0)->PreferredWidth();
    const float line = group->ChildAt(0)->PreferredHeight();
    EXPECT_EQ(group->PreferredWidth(), 4 * (button + 2))
        << "one row before any layout, whatever its first width";
    EXPECT_EQ(group->MinWidth(), button);
    EXPECT_EQ(group->PreferredHeight(), line);
    // Two to a row: the layout reports its new height, which the next limits take.
    EXPECT_TRUE(group->LayoutChildren(2 * (button + 2) + 1, line));
    group->CalculateGroupLimits();
    EXPECT_EQ(group->PreferredHeight(), 2 * line + 3);
    EXPECT_EQ(group->PreferredWidth(), 4 * (button + 2))
        << "a narrow layout does not narrow what it asks for";
    EXPECT_EQ(group->ChildAt(2)->GetFrame().left, group->GetFrame().left);
    // Given its row's width again, it is one row.
    EXPECT_TRUE(group->LayoutChildren(group->PreferredWidth(), group->PreferredHeight()));
    group->CalculateGroupLimits();
    EXPECT_EQ(group->PreferredHeight(), line);
    EXPECT_EQ(group->ChildAt(3)->GetFrame().top, group->ChildAt(0)->GetFrame().top);
}

TEST_F(UIButtonGroupTest, LayoutAsksAgainWhenItsHeightChanges)
{
    UIButtonGroup* group = MakeGroup(UIButtonGroup::kWrapWidest, false, {"One", "Two", "Three"}, 1000);
    group->CalculateGroupLimits();
    EXPECT_FALSE(group->LayoutChildren(1000, group->PreferredHeight()));
    // Laid out narrower than it measured itself: the rows grow and the caller must measure again.
    EXPECT_TRUE(group->LayoutChildren(40, group->PreferredHeight()));
}

TEST_F(UIButtonGroupTest, EnablingReachesEveryButton)
{
    UIButtonGroup* group = MakeGroup(0, false, {"A", "B"});
    Lay(group, 400);
    window.invalidated.clear();
    group->SetEnabled(false);
    EXPECT_FALSE(group->IsEnabled());
    EXPECT_FALSE(group->ChildAt(0)->IsEnabled());
    EXPECT_FALSE(group->ChildAt(1)->IsEnabled());
    EXPECT_EQ(window.invalidated.size(), 3u);
    window.invalidated.clear();
    group->SetEnabled(false);
    EXPECT_TRUE(window.invalidated.empty()) << "nothing changed, nothing to draw";
}

} // namespace
