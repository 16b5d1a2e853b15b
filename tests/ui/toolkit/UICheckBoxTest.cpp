#include "ui/toolkit/UICheckBox.h"

#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

namespace
{

class UICheckBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(VERTICAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 300, 100));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    void Click(UIButton* box, int clicks = 1)
    {
        box->MouseDown(PPoint(2, 2), 1, clicks, 0);
        box->MouseUp(PPoint(2, 2));
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
};

TEST_F(UICheckBoxTest, KindsAsTable)
{
    PMessage message(0x43484B42);
    struct row
    {
        const char* name;
        UIButton* box;
        uint64_t behaviour;
        uint32_t style;
        bool radioFlag;
    };
    const row rows[] = {
        {"check box", new UICheckBox("Snap", 0x43484B42u, nullptr, false), UIB_TOGGLE, 51, false},
        {"radio button", new UICheckBox("Snap", &message, nullptr, true), UIB_STAYS_ON, 57, true},
    };
    for (const row& r : rows)
    {
        std::unique_ptr<UIButton> box(r.box);
        EXPECT_EQ(box->Behaviour(), r.behaviour) << r.name;
        EXPECT_EQ(box->Style(), r.style) << r.name;
        EXPECT_EQ(box->OnFillToken(), 0xC00000u) << r.name;
        EXPECT_EQ((box->Flags() & UI_RADIO_BUTTON) != 0, r.radioFlag) << r.name;
        EXPECT_TRUE(box->HasFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT)) << r.name;
        EXPECT_EQ(box->Weight(), NO_RESIZE) << r.name;
        EXPECT_EQ(box->Ortho(), 0) << r.name;
        ASSERT_NE(box->Message(), nullptr) << r.name;
    }
}

TEST_F(UICheckBoxTest, RadioCheckBoxCannotBeClickedOff)
{
    auto* first = new UICheckBox("A", 0u, nullptr, true);
    auto* second = new UICheckBox("B", 0u, nullptr, true);
    root->AddChild(first, -1);
    root->AddChild(second, -1);
    Click(first);
    EXPECT_EQ(first->GetState(), 1);
    Click(first);
    Click(first, 2);
    EXPECT_EQ(first->GetState(), 1);
    Click(second);
    EXPECT_EQ(first->GetState(), 0) << "the other radio button goes off";
    EXPECT_EQ(second->GetState(), 1);

    auto* toggle = new UICheckBox("C", 0u, nullptr, false);
    root->AddChild(toggle, -1);
    Click(toggle);
    Click(toggle);
    EXPECT_EQ(toggle->GetState(), 0) << "a plain check box toggles";
}

} // namespace
