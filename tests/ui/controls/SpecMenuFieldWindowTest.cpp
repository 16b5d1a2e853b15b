// An editable menu entry asks in its window's text prompt when nobody installed another way to ask.
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/controls/SpecMenuField.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIPopUp.h"

#include <string>
#include <vector>

namespace
{

// The base class depends on Kind, so the tests reach its members through this->.
template <typename Kind> struct MenuEntryPrompt : MouseSuite<Kind>
{
    MenuEntryPrompt() : theme("Dark V5") {}
    ThemeScope theme;
};
TYPED_TEST_SUITE(MenuEntryPrompt, MouseKinds, KitKindNames);

TYPED_TEST(MenuEntryPrompt, TheWindowsPromptAsksBelowTheFieldAndReportsTheText)
{
    auto* field = new UIMenuField(nullptr, "Select", -1, new UIPopUp(), 3u, nullptr);
    this->root->AddChild(field, -1);
    field->SetFrame(PRect(10, 10, 150, 30));
    // The layers are counted relative to this number, so the test does not depend on how many the
    // window starts with.
    const int32_t before = this->window->CountLayers();
    std::vector<std::string> answers;
    // The callback refers to a local vector, which is fine because the prompt closes within this
    // test.
    ASSERT_TRUE(AskForMenuEntryInWindow(field, PString("Other value"), PString("12"),
                                        [&](const PString& text) { answers.push_back(text.String()); }));
    EXPECT_EQ(this->window->CountLayers(), before + 1);
    // Return accepts the offered text unchanged, so the answer is the initial "12", and the
    // prompt's layer goes away.
    this->window->OnKeyDown(key_code::kReturn, 0, false);
    EXPECT_EQ(this->window->CountLayers(), before);
    EXPECT_EQ(answers, std::vector<std::string>{"12"});

    // A field in no window asks nobody.
    UIMenuField loose(nullptr, "Select", -1, new UIPopUp(), 3u, nullptr);
    // The empty callback is enough here, because a refused question has no answer to report.
    EXPECT_FALSE(AskForMenuEntryInWindow(&loose, PString("Other value"), PString("1"), {}));
}

} // namespace
