// A few of the sliders' interaction rows once more through a real window, on the headless platform and on
// SDL's dummy video driver: the presses, the local drag loop and the modifiers come from the platform.
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"

#include <vector>

namespace
{

template <typename Kind> struct SliderInWindow : MouseSuite<Kind>
{
    SliderInWindow() : theme("Dark V5") {}
    ThemeScope theme;
};
TYPED_TEST_SUITE(SliderInWindow, MouseKinds, KitKindNames);

TYPED_TEST(SliderInWindow, ThePressAndTheDragOfTheCompactSlider)
{
    auto* slider = new UISliderControl2("Velocity", "%.0f", 0, 100, nullptr, nullptr, 0);
    this->root->AddChild(slider, -1);
    slider->SetThickness(20);
    slider->SetFrame(PRect(10, 10, 110, 30));
    slider->SetValue(0);
    std::vector<ui_action> actions;
    // What the last step of the drag drew is shown before the button is let go: the window is not left
    // waiting for a frame while the button is held.
    bool pendingAtFinish = true;
    slider->changeCallback = [&](UISliderControl2*, ui_action action)
    {
        actions.push_back(action);
        if (action == UI_ACTION_FINISHED) pendingAtFinish = this->window->IsDirty();
    };

    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 60, 20)},
                       {40000, this->Event(KitEventType::MouseMoved, 85, 20)},
                       {60000, this->Button(false, 85, 20)}});
    this->Feed(this->Button(true, 30, 20));
    EXPECT_FLOAT_EQ(slider->FirstValue(), 75);
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions.front(), UI_ACTION_CHANGED);
    EXPECT_EQ(actions[1], UI_ACTION_CHANGING);
    EXPECT_EQ(actions.back(), UI_ACTION_FINISHED);
    EXPECT_FALSE(pendingAtFinish);
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);

    // The right button (kit button 4) puts the value in the middle.
    actions.clear();
    this->StartScript({{20000, this->Button(false, 90, 20, 4)}});
    this->Feed(this->Button(true, 90, 20, 4));
    EXPECT_FLOAT_EQ(slider->FirstValue(), 50);
    EXPECT_EQ(actions.front(), UI_ACTION_CHANGED);
}

TYPED_TEST(SliderInWindow, TheBarSliderFineDragsWithTheRightButton)
{
    auto* slider = new UISliderControl(100, "Gain", "%.2f", 0, 100, nullptr, nullptr, nullptr, 0);
    this->root->AddChild(slider, -1);
    slider->SetHeight(20);
    slider->SetFrame(PRect(0, 40, 100, 60));
    std::vector<ui_action> actions;
    slider->changeCallback = [&](UISliderControl*, ui_action action) { actions.push_back(action); };

    // The right press sets the middle; 50 units of drag move the knob by one.
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 101, 50)}, {40000, this->Button(false, 101, 50, 4)}});
    this->Feed(this->Button(true, 51, 50, 4));
    EXPECT_NEAR(slider->Position1(), 0.51f, 1e-5);
    EXPECT_EQ(actions.back(), UI_ACTION_FINISHED);
}

} // namespace
