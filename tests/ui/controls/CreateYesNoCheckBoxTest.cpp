#include "ui/controls/CreateYesNoCheckBox.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalControllerT.h"

#include <gtest/gtest.h>

#include <string>

TEST(CreateYesNoCheckBox, IsALabelledCheckBoxOverNoAndYes)
{
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    window.Adopt(root);
    int sync = 0;
    auto* box =
        static_cast<UIUniversalControllerT<int>*>(CreateYesNoCheckBox("Sync playback to host", "Follow"));
    box->BindVariable(&sync);
    root->AddChild(box);
    box->CalculateGroupLimits();
    EXPECT_EQ(std::string(box->HelpText().View()), "Follow");
    EXPECT_TRUE(box->HasFlags(UI_SHOW_HELP_TEXT));
    ASSERT_EQ(box->CountChoices(), 2);
    EXPECT_EQ(std::string(box->ChoiceAt(1)->label.View()), "Yes");
    ASSERT_NE(box->CheckBox(), nullptr);
    EXPECT_EQ(std::string(box->CheckBox()->Label().View()), "Sync playback to host");
    box->CheckBox()->MouseDown(PPoint(1, 1), 1, 1, 0);
    EXPECT_EQ(sync, 1);

    // A null label gives an empty one, and no caption element.
    auto* unlabelled = static_cast<UIUniversalControllerT<int>*>(CreateYesNoCheckBox(nullptr, nullptr));
    root->AddChild(unlabelled);
    unlabelled->CalculateGroupLimits();
    EXPECT_EQ(unlabelled->LabelElement(), nullptr);
    EXPECT_EQ(unlabelled->CheckBox()->Label().Length(), 0);
    delete root;
}
