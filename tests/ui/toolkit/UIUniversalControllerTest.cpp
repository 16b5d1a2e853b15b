/*
 * Checks a control that offers labelled values as a button row, a menu or a check box, depending
 * on its setup and the width it gets. A test adds the values before placing the controller under
 * the root, which builds these presentations, and then lays it out, presses buttons or sets
 * values. Results are read from the bound value and from the buttons separately, as one can change
 * without the other.
 */
#include "ui/toolkit/UIUniversalController.h"

#include "framework/PValue.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct UIUniversalControllerTest : ::testing::Test
{
    void SetUp() override
    {
        root->SetFrame(PRect(0, 0, 800, 300));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    // The presentations are built by the time this returns, so fBuilt has to be set before the
    // call, and ButtonRow, MenuField and CheckBox are read after it.
    UIUniversalController* Place(UIUniversalController* controller)
    {
        root->AddChild(controller);
        controller->CalculateGroupLimits();
        return controller;
    }
    static void Lay(UIUniversalController* controller, float width)
    {
        controller->SetFrame(PRect(0, 0, width, 30));
        // Repeats while LayoutChildren returns true, with the limits calculated afresh before each
        // pass. The bound of six keeps a layout that never settles from hanging the test.
        for (int pass = 0; pass < 6; ++pass)
        {
            controller->CalculateGroupLimits();
            if (!controller->LayoutChildren(width, 30)) break;
        }
    }
    static UIButton* RowButton(UIUniversalController* controller, int i)
    {
        return static_cast<UIButton*>(controller->ButtonRow()->ChildAt(i));
    }
    static void Press(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint inside(frame.left + 2, frame.top + 2);
        button->MouseDown(inside, 1, 1, 0);
        button->MouseUp(inside);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
};

TEST_F(UIUniversalControllerTest, RowThenMenuThenNothingAsTheWidthShrinks)
{
    int value = 2;
    int built = 0;
    auto* controller = new UIUniversalController(1, 6);
    controller->AddValue("Low", 1)->AddValue("Medium", 2)->AddValue("High", 3);
    controller->BindValue(&value);
    controller->fBuilt = [&](UIUniversalController*) { ++built; };
    Place(controller);
    EXPECT_EQ(built, 1);
    Lay(controller, 780);
    EXPECT_EQ(controller->Mode(), 0);
    EXPECT_EQ(RowButton(controller, 1)->GetState(), 1);
    // One unit less than the row prefers is enough to switch to the menu. A width of 35 is too
    // narrow even for that and gives mode -1, though the menu field is not hidden.
    Lay(controller, controller->ButtonRow()->PreferredWidth() - 1);
    EXPECT_EQ(controller->Mode(), 1);
    EXPECT_TRUE(controller->MenuField()->GetPopUp()->ItemAt(1)->IsMarked());
    Lay(controller, 35);
    EXPECT_EQ(controller->Mode(), -1);
    EXPECT_FALSE(controller->MenuField()->IsHidden());
    EXPECT_EQ(controller->GetValueForLabel("High"), 3);
    EXPECT_EQ(controller->GetValueForLabel("Nothing"), -1);
}

TEST_F(UIUniversalControllerTest, TheCaptionIsHiddenWhenLessThanTenUnitsRemain)
{
    auto* controller = new UIUniversalController(1, 2);
    controller->fLabel.SetTo("Quantize:");
    controller->AddValue("Off", 0)->AddValue("On", 1);
    Place(controller);
    ASSERT_NE(controller->Caption(), nullptr);
    const float caption = controller->Caption()->PreferredWidth();
    // This leaves 9 units beside the caption, one short of the ten that keep it visible.
    Lay(controller, caption + 9);
    EXPECT_TRUE(controller->Caption()->IsHidden());
    EXPECT_EQ(controller->GroupKind(), HORIZONTAL); // hidden, not moved above
    Lay(controller, caption + 100);
    EXPECT_FALSE(controller->Caption()->IsHidden());
}

TEST_F(UIUniversalControllerTest, BitMaskRowAndMenu)
{
    // 5 is 1 + 4, so the first and third buttons start on. Pressing the button for 2 sets its bit,
    // 5 to 7, and pressing it again clears it, 7 to 5.
    int value = 5;
    auto* controller = new UIUniversalController(3, 6);
    controller->AddValue("1", 1)->AddValue("2", 2)->AddValue("4", 4);
    controller->BindValue(&value);
    Place(controller);
    Lay(controller, 780);
    EXPECT_EQ(RowButton(controller, 0)->GetState(), 1);
    EXPECT_EQ(RowButton(controller, 1)->GetState(), 0);
    EXPECT_EQ(RowButton(controller, 2)->GetState(), 1);
    Press(RowButton(controller, 1));
    EXPECT_EQ(value, 7);
    Press(RowButton(controller, 1));
    EXPECT_EQ(value, 5);

    // Answers the pop-up as if the first entry had been picked. Its value 1 is already set in 5,
    // so the choice clears it and leaves 4.
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(0); };
    UIMenuField* field = controller->MenuField();
    field->Show();
    field->SetFrame(PRect(0, 0, 200, 24));
    field->MouseDown(PPoint(5, 5), 1, 1, 0);
    EXPECT_EQ(value, 4);
}

TEST_F(UIUniversalControllerTest, OffOnCheckBoxChoosesItsValues)
{
    int value = 1;
    int actions = 0;
    auto* controller = new UIUniversalController(1, 1);
    controller->AddValue("off", 0)->AddValue("on", 1);
    controller->BindValue(&value);
    controller->fAction = [&](UIUniversalController*, int32_t) { ++actions; };
    Place(controller);
    ASSERT_NE(controller->CheckBox(), nullptr);
    EXPECT_EQ(controller->CheckBox()->GetState(), 1);
    // The box switches between the values of the two entries, 1 to 0 and back. Two actions for two
    // presses also mean that binding and building raise none.
    Press(controller->CheckBox());
    EXPECT_EQ(value, 0);
    EXPECT_EQ(controller->CheckBox()->GetState(), 0);
    Press(controller->CheckBox());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(actions, 2);
}

TEST_F(UIUniversalControllerTest, SetValueWithABoundItemLeavesTheRefreshToTheItem)
{
    PValue item(0);
    auto* controller = new UIUniversalController(1, 4);
    controller->AddValue("A", 0)->AddValue("B", 1);
    controller->fDataItem = &item; // bound without its listener
    Place(controller);
    // SetValue writes to the item but does not touch the buttons, so without a listener the row
    // stays stale until UpdateState is called.
    controller->SetValue(1);
    EXPECT_EQ(item.GetInt32(), 1);
    EXPECT_EQ(RowButton(controller, 1)->GetState(), 0); // nobody refreshed it
    controller->UpdateState();
    EXPECT_EQ(RowButton(controller, 1)->GetState(), 1);

    // With the listener, the item's change shows at once; the listener leaves with the controller.
    PValue listened(0);
    auto* other = new UIUniversalController(1, 4);
    other->AddValue("A", 0)->AddValue("B", 1);
    other->BindDataItem(&listened);
    Place(other);
    other->SetValue(1);
    EXPECT_EQ(RowButton(other, 1)->GetState(), 1);
    root->RemoveChild(other); // deletes it
    // A listener left behind would have the item notify a deleted controller at its next change.
    EXPECT_EQ(listened.CountListeners(), 0);
}

TEST_F(UIUniversalControllerTest, DisabledBeforeBuildingDisablesEachPresentationWhenBuilt)
{
    auto* controller = new UIUniversalController(1, 6);
    controller->AddValue("A", 0)->AddValue("B", 1);
    controller->SetEnabled(false);
    // The request is kept as 0 until there is something to apply it to, and then reaches the row
    // and the menu alike.
    EXPECT_EQ(controller->PendingEnabled(), 0);
    Place(controller);
    EXPECT_FALSE(controller->ButtonRow()->IsEnabled());
    EXPECT_FALSE(controller->MenuField()->IsEnabled());
    EXPECT_FALSE(controller->IsEnabled());
}

TEST_F(UIUniversalControllerTest, AChoiceThatRemovesTheControllerRefreshesNothing)
{
    int value = 0;
    auto* controller = new UIUniversalController(1, 4);
    controller->AddValue("Keep", 0)->AddValue("Close", 1);
    controller->BindValue(&value);
    Place(controller);
    // The action takes the controller out of the window (and deletes it): the refresh must not run.
    controller->fAction = [&](UIUniversalController* c, int32_t) { root->RemoveChild(c); };
    UIButton* close = RowButton(controller, 1);
    // Press is not used here: the action runs within MouseDown and the controller is deleted
    // there, so a MouseUp afterwards could reach a button that no longer exists. The bound value
    // is still written.
    close->MouseDown(PPoint(close->GetFrame().left + 1, close->GetFrame().top + 1), 1, 1, 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(root->CountChildren(), 0);
}

} // namespace
