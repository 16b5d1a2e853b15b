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

namespace
{

// A compact field over "Half" (0.5), "Quarter" (0.25) and "Tenth" (0.1f) in a headless window.
struct FloatFieldRig
{
    FloatFieldRig()
    {
        widget_clock::Replace([this] { return now; }, [](int) {});
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        field = new UIUniversalController2T<float>();
        field->AddValue(PString("Half"), 0.5f)->AddValue(PString("Quarter"), 0.25f);
        field->AddValue(PString("Tenth"), 0.1f);
        field->fOnChange = [this](UIUniversalController2T<float>*) { ++changes; };
        root->AddChild(field);
        field->SetValue(0.5f);
        field->fFitToCurrentLabel = true;
        field->fUpwardIncreases = true;
        Place();
    }
    ~FloatFieldRig()
    {
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }
    // The factories' frame: from (10, 10), as wide as the widest label so that every gesture lands on text.
    void Place()
    {
        field->CalculateLimits();
        field->SetFrame(PRect(10, 10, 200, 10 + field->PreferredHeight()));
    }
    std::string Shown() const { return std::string(field->Label()->Text().View()); }
    std::vector<bool> MenuMarks()
    {
        std::vector<bool> marks;
        window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                marks.push_back(item->IsMarked());
            return nullptr;
        };
        field->MouseDown(PPoint(12, 12), 2, 1, 0);
        return marks;
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIUniversalController2T<float>* field = nullptr;
    int changes = 0;
    int64_t now = 7000000;
};

// A float choice stands only for exactly its own number: a value a rounding step away matches nothing.
TEST(FloatChoiceField, MatchesOnlyEqualFloats)
{
    FloatFieldRig rig;
    EXPECT_EQ(rig.Shown(), "Half");
    rig.field->SetValue(0.1f);
    EXPECT_EQ(rig.Shown(), "Tenth");
    EXPECT_EQ(rig.MenuMarks(), (std::vector<bool>{false, false, true}));

    for (const float near : {0.25000003f, 0.10000001f, 0.49999997f})
    {
        ASSERT_NE(near, 0.25f);
        rig.field->SetValue(near);
        EXPECT_EQ(rig.Shown(), "") << near;
        EXPECT_EQ(rig.field->GetCurrentLabel(), nullptr) << near;
    }
    // 20 pixels up with the reverse switch is the next choice.
    rig.field->SetValue(0.5f);
    rig.window.trackPoints = {PPoint(12, -8)};
    rig.field->MouseDown(PPoint(12, 12), 1, 1, 0);
    EXPECT_EQ(rig.field->GetValue(), 0.25f);
    EXPECT_EQ(rig.Shown(), "Quarter");
    EXPECT_EQ(rig.changes, 1);
}

TEST(FloatChoiceField, BoundTargetsHoldTheFloat)
{
    FloatFieldRig rig;
    float variable = 0;
    rig.field->fBoundVariable = &variable;
    rig.field->SetValue(0.25f);
    EXPECT_EQ(variable, 0.25f);
    EXPECT_EQ(rig.changes, 0); // SetValue is the program's store, not the user's choice

    PValue observed = PValue::Float(0.5f);
    PValue second = PValue::Float(0);
    rig.field->BindDataItem(&observed);
    rig.field->fDataItem2 = &second;
    rig.field->SetValue(0.1f);
    EXPECT_EQ(second.GetFloat(), 0.1f);
    EXPECT_EQ(observed.GetFloat(), 0.1f);
    EXPECT_EQ(variable, 0.25f); // an observed value stops the store before the variable
    EXPECT_EQ(rig.field->GetValue(), 0.1f);
    // The wheel steps to the neighbour and reports.
    rig.field->fDataItem2 = nullptr;
    rig.field->MouseWheel(PPoint(12, 12), -1, 0);
    EXPECT_EQ(observed.GetFloat(), 0.25f);
    EXPECT_EQ(rig.Shown(), "Quarter");
    EXPECT_EQ(rig.changes, 1);
    rig.field->BindDataItem(nullptr);
}

// The option controller over bytes and floats: menu marks follow byte and exact float equality, and the
// unsigned byte reaches bound numbers zero-extended.
TEST(ByteAndFloatOptionController, MarksAndStores)
{
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    root->SetFrame(PRect(0, 0, 800, 300));
    window.Adopt(root);

    auto* bytes = new UIUniversalControllerT<unsigned char>(1, UNICTRL_MENU);
    bytes->AddValue(PString("Low"), 0)->AddValue(PString("High"), 200);
    PValue observed(0);
    PValue second(0);
    bytes->BindDataItem(&observed);
    bytes->fDataItem2 = &second;
    root->AddChild(bytes);
    bytes->CalculateGroupLimits();
    bytes->SetValue(200);
    EXPECT_EQ(observed.GetInt32(), 200);
    EXPECT_EQ(second.GetInt32(), 200);
    UIPopUp* menu = bytes->MenuField()->GetPopUp();
    EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
    EXPECT_TRUE(menu->ItemAt(1)->IsMarked());

    auto* floats = new UIUniversalControllerT<float>(1, UNICTRL_MENU);
    floats->AddValue(PString("Third"), 1.0f / 3)->AddValue(PString("Half"), 0.5f);
    float variable = 0.33333f;
    floats->BindVariable(&variable);
    int actions = 0;
    floats->fOnAction = [&](UIUniversalControllerT<float>*, ui_action) { ++actions; };
    root->AddChild(floats);
    floats->CalculateGroupLimits();
    menu = floats->MenuField()->GetPopUp();
    EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(1)->IsMarked());
    floats->SetValueFromUser(1.0f / 3);
    EXPECT_EQ(variable, 1.0f / 3);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
    delete root;
}

TEST(FloatChoiceField, Golden)
{
    FloatFieldRig rig;
    rig.field->SetValue(0.25f);
    rig.Place();
    PDrawSurface canvas = WindowCanvas(64, 20);
    rig.field->SetFrame(PRect(2, 2, 62, 2 + rig.field->PreferredHeight()));
    rig.field->Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "choice_field_float"));
}

} // namespace
