/*
 * Checks how two choice controls with PString values store, show and refuse texts: a compact field
 * that steps through its labels, and a controller that offers its choices as buttons or a menu.
 * TextRig supplies the window, root element, theme, clock and change counter, and its helpers
 * build, lay out and press the controls. Tests send events straight to a control, with drag points
 * or the popup's answer set on the window beforehand. They then compare the bound text, the shown
 * label and the counter, so a value that is displayed but not stored, or stored without a report,
 * is noticed.
 */
#include "framework/PValue.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIWidgetClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_choice_controls_test
{

namespace
{

// Copies the text into a std::string, which gtest can compare with a literal and print when a
// check fails.
std::string Str(const PString& text)
{
    return std::string(text.View());
}

// A headless window with a vertical root for one text control at a time.
struct TextRig
{
    TextRig()
    {
        // Time comes from now and stands still until a test moves it. The lambda reads now through
        // this, which works because members are initialised before the constructor body runs.
        widget_clock::Replace([this] { return now; }, [](int) {});
        root->SetFrame(PRect(0, 0, 800, 300));
        window.Adopt(root);
    }
    ~TextRig()
    {
        // The root goes while the window, the theme and the rig's clock still exist, since members
        // are destroyed after this body. The clock is then put back because its lambda points into
        // this rig.
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }

    // The compact field over Major (maj) and Minor (min) as the factories leave it: sized to its label,
    // reversed, framed from (10, 10).
    UIUniversalController2T<PString>* ChordField(const char* value)
    {
        auto* field = new UIUniversalController2T<PString>();
        field->AddValue(PString("Major"), PString("maj"))->AddValue(PString("Minor"), PString("min"));
        field->SetValue(PString(value));
        field->fFitToCurrentLabel = true;
        field->fUpwardIncreases = true;
        field->fOnChange = [this](UIUniversalController2T<PString>*) { ++changes; };
        root->AddChild(field);
        // The limits are computed after the choices, the value and the fit flag are set, and
        // before PreferredHeight is read for the frame.
        field->CalculateLimits();
        field->SetFrame(PRect(10, 10, 200, 10 + field->PreferredHeight()));
        return field;
    }
    UIUniversalControllerT<PString>* Controller(int kind, int style)
    {
        auto* controller = new UIUniversalControllerT<PString>(kind, style);
        controller->fOnAction = [this](UIUniversalControllerT<PString>*, ui_action action)
        {
            // Checking the action here covers each controller test, so none of them has to repeat
            // it.
            EXPECT_EQ(action, 0);
            ++changes;
        };
        return controller;
    }
    // Add the choices before calling this. A layout pass can change the limits, so both are
    // recomputed until LayoutChildren returns false; six passes bound the loop if the layout does
    // not settle.
    void Place(UIUniversalControllerT<PString>* controller)
    {
        root->AddChild(controller);
        controller->CalculateGroupLimits();
        controller->SetFrame(PRect(0, 0, 780, 30));
        for (int pass = 0; pass < 6; ++pass)
        {
            controller->CalculateGroupLimits();
            if (!controller->LayoutChildren(780, 30)) break;
        }
    }
    static UIButton* ButtonAt(UIUniversalControllerT<PString>* controller, int i)
    {
        // The cast is unchecked: the controller must have been created with UNICTRL_BUTTONGROUP,
        // and i must name an existing child.
        return static_cast<UIButton*>(controller->ButtonGroup()->ChildAt(i));
    }
    static void Press(UIButton* button)
    {
        // The release uses the same point as the press, just inside the top left corner, so the
        // pair makes a complete click on the button.
        const PRect frame = button->GetFrame();
        const PPoint inside(frame.left + 2, frame.top + 2);
        button->MouseDown(inside, 1, 1, 0);
        button->MouseUp(inside);
    }
    static std::string Shown(UIUniversalController2T<PString>* field) { return Str(field->Label()->Text()); }

    // Declared before the window and the root, so the theme is in force while they are built and
    // is the last of them to go.
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    int changes = 0;
    int64_t now = 9000000;
};

// Every gesture stores the chosen choice's value text, never its label.
TEST(TextChoiceField, GesturesStoreTheValueText)
{
    // A new rig for each gesture starts the counter at 0 again, so one change is expected
    // whichever gesture ran before.
    for (const char* gesture : {"drag", "wheel", "trackpad", "menu"})
    {
        TextRig rig;
        PString chord("maj");
        auto* field = rig.ChordField("maj");
        field->fBoundVariable = &chord;
        EXPECT_EQ(TextRig::Shown(field), "Major");
        const PPoint onText(12, 12);
        if (std::string(gesture) == "drag")
        {
            // The point is queued first because the drag is followed inside MouseDown. Going from
            // y 12 to y -8 is 20 units up, and with fUpwardIncreases set that moves from choice 0
            // to choice 1.
            rig.window.trackPoints = {PPoint(12, -8)};
            field->MouseDown(onText, 1, 1, 0);
        }
        else if (std::string(gesture) == "wheel")
            field->MouseWheel(onText, 1, 0);
        else if (std::string(gesture) == "trackpad")
        {
            rig.now += 1000; // past any earlier swipe over a text field
            field->Trackpad(onText, 0, 1, 0);
        }
        else
        {
            std::vector<bool> marks;
            // The answer is asked for while MouseDown runs, so the marks are recorded with the old
            // value still in place: Major marked, Minor not. Item 1 is picked after that.
            rig.window.popUpAnswer = [&](PPoint, UIPopUp* popUp)
            {
                for (UIMenuItem* item : popUp->Items())
                    marks.push_back(item->IsMarked());
                return popUp->ItemAt(1);
            };
            field->MouseDown(onText, 2, 1, 0);
            EXPECT_EQ(marks, (std::vector<bool>{true, false}));
        }
        EXPECT_EQ(Str(chord), "min") << gesture;
        EXPECT_EQ(Str(field->GetValue()), "min") << gesture;
        EXPECT_EQ(TextRig::Shown(field), "Minor") << gesture;
        EXPECT_EQ(rig.changes, 1) << gesture;
        // At the end of the list the wheel goes no further.
        field->MouseWheel(onText, 1, 0);
        EXPECT_EQ(Str(chord), "min") << gesture;
        EXPECT_EQ(rig.changes, 1) << gesture;
    }
}

TEST(TextChoiceField, MatchingIsByteForByte)
{
    TextRig rig;
    auto* field = rig.ChordField("maj");
    // A difference in case or one added space is enough to miss the choice. A value without a
    // match leaves the label empty and GetCurrentLabel null, rather than keeping the label shown
    // before.
    for (const char* other : {"Maj", "maj ", " maj", "MAJ", ""})
    {
        field->SetValue(PString(other));
        EXPECT_EQ(TextRig::Shown(field), "") << '"' << other << '"';
        EXPECT_EQ(field->GetCurrentLabel(), nullptr);
    }
    field->SetValue(PString("min"));
    EXPECT_EQ(TextRig::Shown(field), "Minor");
    EXPECT_EQ(rig.changes, 0); // the program's store calls nobody

    // The option controller's menu marks nothing for a value no choice has.
    auto* controller = rig.Controller(1, UNICTRL_MENU);
    controller->AddValue(PString("Major"), PString("maj"))->AddValue(PString("Minor"), PString("min"));
    PString chord("Maj");
    controller->BindVariable(&chord);
    rig.Place(controller);
    UIPopUp* menu = controller->MenuField()->GetPopUp();
    ASSERT_EQ(menu->CountItems(), 2);
    EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(1)->IsMarked());
    // A store by the program writes through to the bound text and also moves the mark in the menu
    // that is already built.
    controller->SetValue(PString("min"));
    EXPECT_TRUE(menu->ItemAt(1)->IsMarked());
    EXPECT_EQ(Str(chord), "min");
}

// Typed values take text only, and every write reaches the listeners, also one that changes nothing.
TEST(TextChoiceField, TypedValuesTakeOnlyTexts)
{
    TextRig rig;
    auto* field = rig.ChordField("maj");
    PValue owned = PValue::String("maj");
    int told = 0;
    owned.AddListener([&](PValue*) { ++told; });
    field->BindDataItem(&owned);
    // The count is taken after binding, so notifications caused by the binding itself do not enter
    // the comparison below.
    const int afterBinding = told;
    field->SetValue(PString("min"));
    EXPECT_EQ(Str(owned.GetString()), "min");
    EXPECT_EQ(TextRig::Shown(field), "Minor"); // refreshed by the record's notification
    field->SetValue(PString("min"));
    EXPECT_EQ(told, afterBinding + 2);

    PString target("maj");
    PValue borrowed = PValue::Refer(&target);
    PValue number(7);
    field->fDataItem2 = &borrowed;
    field->SetValue(PString("maj"));
    EXPECT_EQ(Str(target), "maj");
    field->SetValue(PString("min"));
    EXPECT_EQ(Str(target), "min");
    EXPECT_EQ(Str(field->GetValue()), "min"); // the second value is read first

    field->fDataItem2 = &number;
    // The second record refuses the text but the first still takes it: once fDataItem2 is cleared
    // below, GetValue gives maj, although the store before this one was min.
    field->SetValue(PString("maj"));
    EXPECT_EQ(number.GetInt32(), 7);       // a number is never written
    EXPECT_EQ(Str(field->GetValue()), ""); // and reads as the empty text
    field->fDataItem2 = nullptr;
    EXPECT_EQ(Str(field->GetValue()), "maj");
    // A constant text can be read but never written.
    PValue constant = PValue::ReferToText("min");
    field->BindDataItem(&constant);
    EXPECT_EQ(Str(field->GetValue()), "min");
    field->SetValue(PString("maj"));
    EXPECT_EQ(Str(field->GetValue()), "min");
    // The constant is a local declared after the rig, so it dies before the field does. Unbinding
    // keeps the field from holding a pointer to it.
    field->BindDataItem(nullptr);
}

TEST(TextOptionController, SingleChoiceTogglesBetweenItsValueAndTheEmptyText)
{
    TextRig rig;
    auto* controller = rig.Controller(1, UNICTRL_BUTTONGROUP);
    controller->AddValue(PString("On"), PString("on"));
    PString state;
    controller->BindVariable(&state);
    rig.Place(controller);
    UIButton* button = TextRig::ButtonAt(controller, 0);
    EXPECT_EQ(button->GetState(), 0);
    // A lone button works as a switch: the first press takes the state from empty to on, the
    // second takes it back, and each counts as a change.
    TextRig::Press(button);
    EXPECT_EQ(Str(state), "on");
    EXPECT_EQ(button->GetState(), 1); // still pressed after the refresh
    TextRig::Press(button);
    EXPECT_EQ(Str(state), "");
    EXPECT_EQ(button->GetState(), 0);
    EXPECT_EQ(rig.changes, 2);

    // The user's choice through a typed value: written, the callback runs, and the row follows.
    PValue item = PValue::String("");
    controller->BindDataItem(&item);
    // Unlike a plain store, this path runs fOnAction, so the counter goes from 2 to 3.
    controller->SetValueFromUser(PString("on"));
    EXPECT_EQ(Str(item.GetString()), "on");
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_EQ(rig.changes, 3);
    controller->BindDataItem(nullptr);
}

TEST(TextOptionController, RowsMenusAndTheMaskMode)
{
    TextRig rig;
    auto* menu = rig.Controller(1, UNICTRL_MENU);
    // The start of a label controls its menu item: # leaves the choice out, -- makes a separator,
    // and a single - gives a disabled item shown without the dash. Four choices therefore make
    // three items.
    menu->AddValue(PString("#Hidden"), PString("h"))->AddValue(PString("Now"), PString("now"));
    menu->AddValue(PString("--"), PString(""))->AddValue(PString("-Later"), PString("later"));
    rig.Place(menu);
    UIPopUp* popUp = menu->MenuField()->GetPopUp();
    ASSERT_EQ(popUp->CountItems(), 3);
    EXPECT_EQ(Str(popUp->ItemAt(0)->Label()), "Now");
    EXPECT_TRUE(popUp->ItemAt(1)->IsSeparator());
    EXPECT_EQ(Str(popUp->ItemAt(2)->Label()), "Later");
    EXPECT_FALSE(popUp->ItemAt(2)->IsEnabled());
    // Choosing from the menu goes through the user's path.
    rig.window.popUpAnswer = [](PPoint, UIPopUp* p) { return p->ItemAt(0); };
    PString when("later");
    menu->BindVariable(&when);
    UIMenuField* field = menu->MenuField();
    field->SetFrame(PRect(0, 0, 200, 24));
    field->MouseDown(PPoint(5, 5), 1, 1, 0);
    // Popup item 0 is the second choice added, because the hidden one has no item. Getting now and
    // not h shows that a pick is traced to its choice and not to its position in the popup.
    EXPECT_EQ(Str(when), "now");
    EXPECT_EQ(rig.changes, 1);

    // Texts do not combine as bits: the mask mode's buttons and items change nothing and tell nobody.
    auto* mask = rig.Controller(3, UNICTRL_BUTTONGROUP | UNICTRL_MENU);
    mask->AddValue(PString("A"), PString("a"))->AddValue(PString("B"), PString("b"));
    PString held("a");
    mask->BindVariable(&held);
    rig.Place(mask);
    // Button 1 stands for b, which differs from the held a, so a press that did store something
    // would show up in the check below.
    TextRig::Press(TextRig::ButtonAt(mask, 1));
    rig.window.popUpAnswer = [](PPoint, UIPopUp* p) { return p->ItemAt(1); };
    mask->MenuField()->Show();
    mask->MenuField()->SetFrame(PRect(0, 0, 200, 24));
    mask->MenuField()->MouseDown(PPoint(5, 5), 1, 1, 0);
    EXPECT_EQ(Str(held), "a");
    // The counter is shared by both controllers of this rig, so 1 is still the change made through
    // the first menu.
    EXPECT_EQ(rig.changes, 1);
}

TEST(TextOptionController, Golden)
{
    TextRig rig;
    auto* controller = rig.Controller(1, UNICTRL_BUTTONGROUP);
    controller->AddValue(PString("Major"), PString("maj"))->AddValue(PString("Minor"), PString("min"));
    PString chord("min");
    controller->BindVariable(&chord);
    rig.Place(controller);
    // The canvas width follows the laid out row: the right edge of the second button plus 4. This
    // needs Place to have run, because the buttons get their frames there.
    const float width = TextRig::ButtonAt(controller, 1)->GetFrame().right + 4;
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), 32);
    DrawElementTree(&canvas, controller, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "text_choice_buttons"));
}

} // namespace
} // namespace text_choice_controls_test
