// A press at the middle of a button and of a check box that wrap their labels in a window narrower than them
// reaches each: the button fires, the box toggles.
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

constexpr const char* kLongLabel = "Fill with master track chords with voice leading (+Join)";

struct WrappedButtonPress : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

TEST_F(WrappedButtonPress, APressAtTheMiddleOfAWrappedButtonOrCheckBoxReachesIt)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 400), "wrapping", "Wrapping");
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    int clicks = 0;
    auto* button = new UIButton(kLongLabel, [&](UIButton*) { ++clicks; });
    button->WrapLabelWhenNarrow();
    auto* box = new UICheckBox(kLongLabel, uint32_t(0), nullptr, false);
    box->WrapLabelWhenNarrow();
    root->AddChildren(button, box);
    window->SetRootElement(root, nullptr, true, false);
    const auto settle = [&]
    {
        platform.RunMainThreadJobs();
        platform.RunFrames();
        platform.RunMainThreadJobs();
    };
    // Laid out as the window's column, at the window's width.
    for (int pass = 0; pass < 2; ++pass)
    {
        root->CalculateGroupLimits();
        root->RecalculateLayout(300, 400);
    }
    settle();
    for (UIButton* pressed : {button, static_cast<UIButton*>(box)})
    {
        ASSERT_TRUE(pressed->IsLabelWrapped())
            << pressed->Label().String() << " " << pressed->GetFrame().Width() << " x "
            << pressed->GetFrame().Height() << " in " << window->GetBounds().Width();
        const PRect frame = pressed->GetFrame();
        for (const bool down : {true, false})
        {
            kit_event event;
            event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
            event.window = window->GetNativeWindow();
            event.where = PPoint(std::floor((frame.left + frame.right) / 2),
                                 std::floor((frame.top + frame.bottom) / 2));
            event.button = 1;
            event.clicks = 1;
            platform.Inject(event);
        }
        settle();
    }
    EXPECT_EQ(clicks, 1) << "the wrapped button did not fire";
    EXPECT_EQ(box->GetState(), 1) << "the wrapped check box did not toggle";
    window->Quit();
}

} // namespace
