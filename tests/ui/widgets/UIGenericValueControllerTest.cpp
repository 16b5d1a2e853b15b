#include "ui/widgets/UIGenericValueController.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_generic_value_controller_test
{

namespace
{

std::string Text(const PString& text)
{
    return std::string(text.View());
}

struct GenericFieldRig
{
    GenericFieldRig(int lo, int hi, const char* format)
    {
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        field = new UIGenericValueController(lo, hi, format);
        root->AddChild(field);
    }
    ~GenericFieldRig() { delete root; }
    void Frame()
    {
        field->CalculateLimits();
        field->SetFrame(PRect(10, 10, 10 + field->PreferredWidth(), 10 + field->PreferredHeight()));
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIGenericValueController* field = nullptr;
};

TEST(UIGenericValueController, ValuesAreClampedAndMadePlural)
{
    struct Case
    {
        int lo, hi;
        const char* format;
        int in;
        const char* shown;
    };
    const Case cases[] = {
        {1, 32, "%d Bar", 0, "1 Bar"},      {1, 32, "%d Bar", 5, "5 Bars"},
        {1, 32, "%d Bar", 40, "32 Bars"},   {32, 1, "%d Bar", 40, "32 Bars"},
        {-4, 4, "%+d Beat", -1, "-1 Beat"}, {0, 64, "%d Quarter Note", 2, "2 Quarter Notes"},
        {0, 9, "Fixed", 3, "Fixed"},        {0, 9, "%s bad", 3, "%s bad"}, // never reads a missing argument
    };
    for (const Case& c : cases)
    {
        GenericFieldRig rig(c.lo, c.hi, c.format);
        int reported = 0;
        rig.field->fOnChange = [&](UIGenericValueController*) { ++reported; };
        rig.field->SetValue(c.in);
        EXPECT_EQ(Text(rig.field->ShownText()), c.shown) << c.format << " " << c.in;
        EXPECT_EQ(reported, 1);
    }
}

TEST(UIGenericValueController, WidthFitsTheWiderBoundSoValuesDoNotResizeIt)
{
    GenericFieldRig rig(1, 32, "%d Bar");
    rig.field->SetValue(1);
    rig.Frame();
    const float width = rig.field->PreferredWidth();
    const int requests = rig.window.layoutRequests;
    rig.field->SetValue(32);
    rig.field->CalculateLimits();
    EXPECT_EQ(rig.field->PreferredWidth(), width);
    EXPECT_GT(rig.window.layoutRequests, requests);
    EXPECT_EQ(rig.field->MinWidth(), width);
}

TEST(UIGenericValueController, DragsUpFourPixelsPerStepOrTwentyWithShift)
{
    GenericFieldRig rig(0, 64, "%d Beat");
    rig.field->SetValue(10);
    rig.Frame();
    int reported = 0;
    rig.field->fOnChange = [&](UIGenericValueController*) { ++reported; };
    rig.window.trackPoints = {PPoint(12, 9), PPoint(12, 8), PPoint(12, 4)}; // 3, 4 and 8 pixels up
    rig.field->MouseDown(PPoint(12, 12), 1, 1, 0);
    EXPECT_EQ(rig.field->GetValue(), 12);
    EXPECT_EQ(reported, 4); // two steps, each reported by SetValue and once more
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);

    rig.window.trackPoints = {PPoint(12, -7), PPoint(12, -8)}; // 19 and 20 pixels up
    rig.field->MouseDown(PPoint(12, 12), 1, 1, 0x1);
    EXPECT_EQ(rig.field->GetValue(), 13);
    rig.window.trackPoints = {PPoint(12, 4000)};
    rig.field->MouseDown(PPoint(12, 12), 1, 1, 0);
    EXPECT_EQ(rig.field->GetValue(), 0);
}

TEST(UIGenericValueController, WheelZeroCountsUpward)
{
    GenericFieldRig rig(0, 3, "%d Bar");
    rig.field->SetValue(2);
    rig.Frame();
    rig.field->MouseWheel(PPoint(12, 12), 0, 0);
    EXPECT_EQ(rig.field->GetValue(), 3);
    rig.field->MouseWheel(PPoint(12, 12), 1, 0);
    EXPECT_EQ(rig.field->GetValue(), 3);
    rig.field->MouseWheel(PPoint(12, 12), -1, 0);
    EXPECT_EQ(rig.field->GetValue(), 2);
    rig.field->MouseWheel(PPoint(300, 12), -1, 0); // off the text
    EXPECT_EQ(rig.field->GetValue(), 2);
}

TEST(UIGenericValueController, DoubleClickEditsTheNumberBeforeTheUnit)
{
    GenericFieldRig rig(1, 32, "%d Bar");
    rig.field->SetValue(7);
    rig.Frame();
    rig.field->MouseDown(PPoint(12, 12), 1, 2, 0);
    ASSERT_EQ(rig.window.editState, 1);
    EXPECT_EQ(Text(rig.window.editText), "7");
    EXPECT_EQ(rig.window.editHint, "Enter value");
    EXPECT_EQ(rig.window.editStyle, 1539);
    rig.window.EditChange("50");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.field->GetValue(), 32);
    EXPECT_EQ(Text(rig.field->ShownText()), "32 Bars");

    // Text that is no number reads as 0, clamped to the lower bound; a cancelled edit changes nothing.
    rig.field->MouseDown(PPoint(12, 12), 1, 2, 0);
    rig.window.EditChange("many");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.field->GetValue(), 1);
    rig.field->MouseDown(PPoint(12, 12), 1, 2, 0);
    rig.window.EditChange("9");
    rig.window.EndEdit(false);
    EXPECT_EQ(rig.field->GetValue(), 1);

    // The field goes while its editor is open.
    rig.field->MouseDown(PPoint(12, 12), 1, 2, 0);
    rig.root->RemoveChild(rig.field); // deletes it
    rig.window.EditChange("9");
    rig.window.EndEdit(true);
}

TEST(UIGenericValueController, PercentFormatsScaleTypedNumbers)
{
    GenericFieldRig rig(0, 100, "%.0p");
    rig.field->SetValue(1);
    rig.Frame();
    rig.field->MouseDown(PPoint(12, 12), 1, 2, 0);
    rig.window.EditChange("50");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.field->GetValue(), 0);
}

} // namespace
} // namespace ui_generic_value_controller_test
