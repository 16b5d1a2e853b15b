/*
 * Tests a control that offers one set of choices as a button row, a menu field or a check box and
 * picks the variant by the width it gets. A test sets up choices, label and binding first, then
 * calls Place, whose limits pass builds the variants, and calls Lay where the width matters.
 * Clicks go to the variants' own elements, and their effect is read back from the bound variable
 * or PValue and from a count of fOnAction calls. With 1 as the first constructor argument a click
 * stores a choice's value; with 3 it switches that choice's bits.
 */
#include "ui/controls/UIUniversalControllerT.h"

#include "framework/PFormattedText.h"
#include "framework/PValue.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ui_universal_controller_t_test
{

namespace
{

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// Owns the root, and through it the controllers placed under it, so a test deletes a controller
// itself only by removing it from the root.
struct ControllerRig
{
    ControllerRig()
    {
        root->SetFrame(PRect(0, 0, 800, 300));
        window.Adopt(root);
    }
    // Runs before the members are destroyed, so the window and the theme still exist while the
    // elements go.
    ~ControllerRig() { delete root; }

    // A template because tests mix int, unsigned char and unsigned short controllers under one
    // root. ButtonGroup(), MenuField() and CheckBox() are read only after this call, since the
    // limits pass creates them.
    template <typename T> UIUniversalControllerT<T>* Place(UIUniversalControllerT<T>* controller)
    {
        root->AddChild(controller);
        controller->CalculateGroupLimits();
        return controller;
    }
    // Lays the controller out at a width until it asks for no further pass.
    static void Lay(UIElement* controller, float width)
    {
        controller->SetFrame(PRect(0, 0, width, 30));
        // Switching the variant or moving the label changes the limits, so they are computed again
        // before each pass. The cap of six keeps a layout that never settles from hanging the
        // test.
        for (int pass = 0; pass < 6; ++pass)
        {
            controller->CalculateGroupLimits();
            if (!controller->LayoutChildren(width, 30)) break;
        }
    }
    // The index is the choice's position in the order of the AddValue calls. The cast is unchecked
    // and the button row must exist, so call this only after Place on a controller with
    // UNICTRL_BUTTONGROUP.
    static UIButton* ButtonAt(UIUniversalControllerT<int>* controller, int i)
    {
        return static_cast<UIButton*>(controller->ButtonGroup()->ChildAt(i));
    }
    // The button acts on MouseDown already, and MouseUp then ends the press. That second call
    // needs a live button, so this helper does not suit an action that removes the controller.
    static void Press(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint inside(frame.left + 2, frame.top + 2);
        button->MouseDown(inside, 1, 1, 0);
        button->MouseUp(inside);
    }

    // Declared first, so it is in force before the window and the root are made and until after
    // both are gone.
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
};

TEST(UIUniversalControllerT, TheWidestVariantThatFitsIsShown)
{
    ControllerRig rig;
    int value = 1;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_MENU | UNICTRL_BUTTONGROUP);
    controller->AddValue("All", 0)->AddValue("Selected Phrases", 1)->AddValue("Unselected Phrases", 2);
    controller->BindVariable(&value);
    rig.Place(controller);
    // ASSERT rather than EXPECT: the lines below dereference both pointers.
    ASSERT_NE(controller->ButtonGroup(), nullptr);
    ASSERT_NE(controller->MenuField(), nullptr);
    EXPECT_EQ(controller->CheckBox(), nullptr); // three choices make no check box

    rig.Lay(controller, 780);
    // Variant numbers go by kind, not by what was built: 0 is the button row, 1 the menu and 2 the
    // check box, which keeps its 2 even when it is the only variant.
    EXPECT_EQ(controller->ActiveVariant(), 0);
    EXPECT_FALSE(controller->ButtonGroup()->IsHidden());
    EXPECT_TRUE(controller->MenuField()->IsHidden());
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 1)->GetState(), 1);
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 0)->GetState(), 0);

    const float rowWidth = controller->ButtonGroup()->PreferredWidth();
    // One unit less than the row prefers is enough to switch. There is no label here, so the whole
    // width counts for the variant.
    rig.Lay(controller, rowWidth - 1);
    EXPECT_EQ(controller->ActiveVariant(), 1);
    EXPECT_TRUE(controller->ButtonGroup()->IsHidden());
    EXPECT_FALSE(controller->MenuField()->IsHidden());
    // Both the mark and the field's text follow the bound value 1, which belongs to the second
    // choice.
    EXPECT_TRUE(controller->MenuField()->GetPopUp()->ItemAt(1)->IsMarked());
    EXPECT_EQ(Text(controller->MenuField()->Label()), "Selected Phrases");

    // Not even the menu's 40 units fit: no variant, and the menu field stays shown.
    rig.Lay(controller, 30);
    EXPECT_EQ(controller->ActiveVariant(), -1);
    EXPECT_FALSE(controller->MenuField()->IsHidden());
}

// What counts is the width left beside the label: labelWidth + 9 leaves 9 units and stacks the
// two, labelWidth + 10 leaves exactly 10 and keeps them in a row.
TEST(UIUniversalControllerT, TheLabelMovesAboveWhenLessThanTenUnitsRemain)
{
    ControllerRig rig;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    controller->AddValue("One", 1)->AddValue("Two", 2)->SetLabel("Mode:");
    rig.Place(controller);
    ASSERT_NE(controller->LabelElement(), nullptr);
    EXPECT_EQ(controller->ChildAt(0), controller->LabelElement());
    rig.Lay(controller, 300);
    EXPECT_EQ(controller->GroupKind(), HORIZONTAL);
    const float labelWidth = controller->LabelElement()->PreferredWidth();
    EXPECT_GT(labelWidth, 10);
    rig.Lay(controller, labelWidth + 9);
    EXPECT_EQ(controller->GroupKind(), VERTICAL);
    // Stacked, the label's minimum falls to 1, so its text no longer sets how narrow the
    // controller can get.
    EXPECT_EQ(controller->LabelElement()->MinWidth(), 1);
    // Goes from stacked back to a row, which shows that the decision is still made from the
    // label's full width and not from the lowered minimum.
    rig.Lay(controller, labelWidth + 10);
    EXPECT_EQ(controller->GroupKind(), HORIZONTAL);
}

// With a wrapping label in a label column: where the choices show whole beside the column, the controller
// lays out as one without it; where they do not, the label goes above, breaks between its words in the width
// and the menu below takes the whole width, so neither is cut.
TEST(UIUniversalControllerT, AWrappingLabelGoesAboveAndBreaksWhereTheChoicesDoNotFitBesideIt)
{
    constexpr const char* kLabel = "Optimize memory usage for loaded phrases:";
    ControllerRig rig;
    // Both controllers get the same choices, label and 300 unit column, so a difference between
    // their frames can only come from the style passed in.
    auto make = [&](int style)
    {
        auto* controller = new UIUniversalControllerT<int>(1, style);
        controller->AddValue("No", 0)->AddValue("Yes, store in composition", 1)->SetLabel(kLabel);
        controller->SetLabelWidth(300);
        return rig.Place(controller);
    };
    auto* wrapping = make(UNICTRL_BUTTONGROUP | UNICTRL_MENU | UNICTRL_WRAPPING_LABEL);
    auto* plain = make(UNICTRL_BUTTONGROUP | UNICTRL_MENU);
    const float whole = float(PFormattedText(kLabel, nullptr, 0).GetWidth());
    // The comparison needs a label that fits its column on one line. It also settles the narrow
    // cases: at 320 the text stays whole, at six tenths of its own width it has to break.
    ASSERT_LT(whole, 300);

    // Room beside the column: the same frames as without wrapping.
    for (float width : {780.0f, 300 + wrapping->MenuField()->PreferredWidth() + 5})
    {
        rig.Lay(wrapping, width);
        rig.Lay(plain, width);
        EXPECT_EQ(wrapping->GroupKind(), HORIZONTAL) << width;
        for (int i = 0; i < plain->CountChildren(); ++i)
            EXPECT_EQ(wrapping->ChildAt(i)->GetFrame(), plain->ChildAt(i)->GetFrame()) << width << " " << i;
    }

    // No room beside the column: the buttons, whole, under the label; then less than the buttons and the
    // label's text need: the menu, as wide as the controller, under the label broken into lines.
    struct narrow_case
    {
        float width;
        int variant;
    };
    // At 320 the column leaves 20 units, too few even for the menu, but the full width holds the
    // button row. The second width follows the measured text: a label 250 wide would give 150.
    for (const narrow_case& c : {narrow_case{320, 0}, narrow_case{std::floor(whole * 0.6f), 1}})
    {
        rig.Lay(wrapping, c.width);
        EXPECT_EQ(wrapping->GroupKind(), VERTICAL) << c.width;
        EXPECT_EQ(wrapping->ActiveVariant(), c.variant) << c.width;
        UIString* label = wrapping->LabelElement();
        EXPECT_LE(label->GetFrame().Width(), c.width) << c.width;
        EXPECT_LE(float(label->TextBlock()->GetWidth()), label->GetFrame().Width()) << c.width;
        // Compared for equality below, so the test also fails if the label grows a second line at
        // 320, where one is enough.
        const bool breaks = whole > c.width;
        EXPECT_EQ(label->TextBlock()->GetHeight() > PFormattedText(kLabel, nullptr, 0).GetHeight(), breaks)
            << c.width;
        EXPECT_GE(label->GetFrame().Height(), float(label->TextBlock()->GetHeight())) << c.width;
        UIElement* shown = c.variant == 0 ? static_cast<UIElement*>(wrapping->ButtonGroup())
                                          : static_cast<UIElement*>(wrapping->MenuField());
        EXPECT_FALSE(shown->IsHidden()) << c.width;
        EXPECT_GE(shown->GetFrame().top, label->GetFrame().bottom) << c.width;
        EXPECT_LE(shown->GetFrame().right, c.width) << c.width;
        // Only the menu is stretched to the full width; for the button row it is enough to stay
        // inside it.
        if (c.variant == 1)
        {
            EXPECT_EQ(shown->GetFrame().Width(), c.width);
        }
    }
}

TEST(UIUniversalControllerT, BitMaskButtonsSetAndClearTheirBitsAndTheMenuToggles)
{
    ControllerRig rig;
    // 5 is 1 + 4, so the first and third buttons start on. Pressing the second adds 2 and gives 7,
    // and pressing it again takes the 2 away.
    int value = 5;
    int actions = 0;
    auto* controller = new UIUniversalControllerT<int>(3, UNICTRL_BUTTONGROUP | UNICTRL_MENU);
    controller->AddValue("1", 1)->AddValue("2", 2)->AddValue("4", 4);
    controller->BindVariable(&value);
    controller->fOnAction = [&](UIUniversalControllerT<int>*, ui_action action)
    {
        EXPECT_EQ(action, 0);
        ++actions;
    };
    rig.Place(controller);
    rig.Lay(controller, 780);
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 0)->GetState(), 1);
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 1)->GetState(), 0);
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 2)->GetState(), 1);
    ControllerRig::Press(ControllerRig::ButtonAt(controller, 1));
    EXPECT_EQ(value, 7);
    ControllerRig::Press(ControllerRig::ButtonAt(controller, 1));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(actions, 2);
    // Several choices can be on at once, so the field shows a fixed text instead of one choice's
    // label.
    EXPECT_EQ(Text(controller->MenuField()->Label()), "Select");

    // Picked from the menu, a choice's bits flip.
    rig.window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(2); };
    UIMenuField* field = controller->MenuField();
    // At 780 the button row is the active variant and the menu field is hidden, so the test shows
    // and frames it by hand before clicking. The pick flips the 4 in 5 and leaves 1.
    field->Show();
    field->SetFrame(PRect(0, 0, 200, 24));
    field->MouseDown(PPoint(5, 5), 1, 1, 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(actions, 3);
}

TEST(UIUniversalControllerT, CheckBoxStyles)
{
    ControllerRig rig;
    // Style 32: the label inside the box, checked exactly when the value is not the first choice's.
    int sync = 1;
    auto* yesNo = new UIUniversalControllerT<int>(1, UNICTRL_LABEL_IN_CHECKBOX);
    yesNo->AddValue("No", 0)->AddValue("Yes", 1)->SetLabel("Sync playback to host");
    yesNo->BindVariable(&sync);
    rig.Place(yesNo);
    ASSERT_NE(yesNo->CheckBox(), nullptr);
    EXPECT_EQ(yesNo->LabelElement(), nullptr);
    EXPECT_EQ(Text(yesNo->CheckBox()->Label()), "Sync playback to host");
    // Holds right after Place: with the check box as the only variant no layout pass is needed.
    EXPECT_EQ(yesNo->ActiveVariant(), 2);
    EXPECT_EQ(yesNo->CheckBox()->GetState(), 1);
    // The box moves between the two choices: from 1 to the first choice's 0, then back to 1.
    ControllerRig::Press(yesNo->CheckBox());
    EXPECT_EQ(sync, 0);
    ControllerRig::Press(yesNo->CheckBox());
    EXPECT_EQ(sync, 1);
    yesNo->SetValue(0);
    EXPECT_EQ(yesNo->CheckBox()->GetState(), 0);

    // A single choice keeps its own on state and leaves the value alone.
    auto* single = new UIUniversalControllerT<int>(1, UNICTRL_CHECKBOX);
    single->AddValue("Loop", 1);
    rig.Place(single);
    ControllerRig::Press(single->CheckBox());
    // The on state lives in the choice's flag. The value stays at its initial 0 although the
    // choice carries 1.
    EXPECT_EQ(single->ChoiceAt(0)->flag, 1);
    EXPECT_EQ(single->GetValue(), 0);
}

// With one choice there is no other value to move to, so turning the button off stores 0 instead
// of keeping 3.
TEST(UIUniversalControllerT, SingleChoiceButtonTurnedOffStoresZero)
{
    ControllerRig rig;
    int value = 0;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_BUTTONGROUP);
    controller->AddValue("Solo", 3);
    controller->BindVariable(&value);
    rig.Place(controller);
    ControllerRig::Press(ControllerRig::ButtonAt(controller, 0));
    EXPECT_EQ(value, 3);
    ControllerRig::Press(ControllerRig::ButtonAt(controller, 0));
    EXPECT_EQ(value, 0);
}

// The start of a label decides what the menu gets: "#" adds no item, "--" alone a separator, and a
// single "-" a disabled item without the dash. Menu positions therefore differ from choice
// indices: "Plain" is choice 1 but item 0.
TEST(UIUniversalControllerT, MenuLabelsMakeSeparatorsGreyItemsOrNothing)
{
    ControllerRig rig;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    controller->AddValue("#hidden", 0)->AddValue("Plain", 1)->AddValue("--", 2)->AddValue("-Grey", 3);
    rig.Place(controller);
    UIPopUp* popUp = controller->MenuField()->GetPopUp();
    ASSERT_EQ(popUp->CountItems(), 3);
    EXPECT_EQ(Text(popUp->ItemAt(0)->Label()), "Plain");
    EXPECT_TRUE(popUp->ItemAt(1)->IsSeparator());
    EXPECT_EQ(Text(popUp->ItemAt(2)->Label()), "Grey");
    EXPECT_FALSE(popUp->ItemAt(2)->IsEnabled());
}

TEST(UIUniversalControllerT, StoresThroughBoundItemsOnlyWhenTheyChange)
{
    ControllerRig rig;
    PValue item(1);
    int told = 0;
    item.AddListener([&](PValue*) { ++told; });
    int actions = 0;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_BUTTONGROUP);
    controller->AddValue("A", 1)->AddValue("B", 2);
    controller->BindDataItem(&item);
    controller->fOnAction = [&](UIUniversalControllerT<int>*, ui_action) { ++actions; };
    rig.Place(controller);
    // The item already holds 1, so nothing is written and its listeners stay quiet.
    controller->SetValue(1);
    EXPECT_EQ(told, 0);
    controller->SetValue(2);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ControllerRig::ButtonAt(controller, 1)->GetState(), 1); // refreshed by the item's listener
    // fOnAction belongs to clicks; a value set from code reaches only the item's listeners.
    EXPECT_EQ(actions, 0);
    // A click reports even when the value does not change.
    ControllerRig::Press(ControllerRig::ButtonAt(controller, 1));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(told, 1);
    // The item is declared after the rig and so is destroyed before it. The controller has to go
    // first, because it takes its listener off the item when it is deleted. The one listener left
    // is the test's own.
    rig.root->RemoveChild(controller); // deletes it
    EXPECT_EQ(item.CountListeners(), 1);
}

TEST(UIUniversalControllerT, NarrowInstancesKeepTheirWidth)
{
    // The value outlives the rig, whose controllers stop listening to it when they go.
    PValue item(0);
    ControllerRig rig;
    auto* bytes = new UIUniversalControllerT<unsigned char>(1, UNICTRL_MENU);
    bytes->AddValue("Max", 255)->AddValue("Zero", 0);
    bytes->fDataItem = &item;
    rig.Place(bytes);
    bytes->SetValue(255);
    // The byte 255 must arrive as 255 and not as -1, which a signed reading would give.
    EXPECT_EQ(item.GetInt32(), 255);
    auto* mask = new UIUniversalControllerT<unsigned short>(3, UNICTRL_BUTTONGROUP | UNICTRL_WIDE_BUTTONS);
    mask->AddValue("High", 0x8000)->AddValue("Low", 1);
    // Both choices start on. Clearing the low bit must leave 0x8000, the top bit of the 16,
    // untouched.
    unsigned short bits = 0x8001;
    mask->BindVariable(&bits);
    rig.Place(mask);
    auto* low = static_cast<UIButton*>(mask->ButtonGroup()->ChildAt(1));
    EXPECT_EQ(low->FixedHorizontalPadding(), PFontManager::ScaleSize(0.5f));
    ControllerRig::Press(low);
    EXPECT_EQ(bits, 0x8000);
}

TEST(UIUniversalControllerT, DisablingBeforeTheVariantsExistDisablesThemWhenBuilt)
{
    ControllerRig rig;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_MENU | UNICTRL_BUTTONGROUP);
    controller->AddValue("A", 1)->AddValue("B", 2);
    controller->SetEnabled(false);
    // With no variants to disable yet, the controller keeps the request as 0 and applies it when
    // Place builds them, down to the single buttons.
    EXPECT_EQ(controller->PendingEnabled(), 0);
    rig.Place(controller);
    EXPECT_FALSE(controller->MenuField()->IsEnabled());
    EXPECT_FALSE(controller->ButtonGroup()->IsEnabled());
    EXPECT_FALSE(ControllerRig::ButtonAt(controller, 0)->IsEnabled());
}

TEST(UIUniversalControllerT, AnActionThatRemovesTheControllerEndsTheClick)
{
    ControllerRig rig;
    int value = 0;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_BUTTONGROUP);
    controller->AddValue("Keep", 0)->AddValue("Close", 1);
    controller->BindVariable(&value);
    rig.Place(controller);
    // RemoveChild deletes the controller while its own button is still handling the click, so
    // nothing may touch either of them once the callback returns.
    controller->fOnAction = [&](UIUniversalControllerT<int>* c, ui_action) { rig.root->RemoveChild(c); };
    UIButton* close = ControllerRig::ButtonAt(controller, 1);
    // Sent without a MouseUp, because the button no longer exists when this call returns. The
    // value is stored before the action runs, so the 1 is there even though the controller is
    // gone.
    close->MouseDown(PPoint(close->GetFrame().left + 1, close->GetFrame().top + 1), 1, 1, 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rig.root->CountChildren(), 0);
}

TEST(UIUniversalControllerT, ChoicesAddedLaterJoinTheMenuAtTheNextRefreshOnly)
{
    ControllerRig rig;
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    controller->AddValue("One", 1);
    rig.Place(controller);
    UIPopUp* popUp = controller->MenuField()->GetPopUp();
    UIMenuItem* first = popUp->ItemAt(0);
    controller->SetValue(1);
    EXPECT_EQ(popUp->ItemAt(0), first); // a refresh without new choices keeps the items
    controller->AddValue("Two", 2);
    // The refresh fills the same UIPopUp, so the pointer taken before is still good; only the item
    // pointers should be fetched again.
    controller->UpdateState();
    ASSERT_EQ(popUp->CountItems(), 2);
    EXPECT_EQ(Text(popUp->ItemAt(1)->Label()), "Two");
}

} // namespace
} // namespace ui_universal_controller_t_test
