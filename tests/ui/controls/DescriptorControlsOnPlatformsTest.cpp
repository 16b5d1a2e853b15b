// A few of the scripted rows again, with the events coming through each platform (in-memory and SDL's dummy
// video driver) into a real kit window rather than straight into the control.
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/UILabelGroup.h"

#include "tests/ui/window/MouseSuite.h"

#include <gtest/gtest.h>

namespace
{

template <typename Kind> struct ControlsOnPlatform : MouseSuite<Kind>
{
    void SetUp() override
    {
        MouseSuite<Kind>::SetUp();
        if (this->IsSkipped()) return;
        widget_clock::Replace([] { return int64_t{1000}; }, [](int) {});
    }
    void TearDown() override
    {
        widget_clock::Replace(nullptr, nullptr);
        MouseSuite<Kind>::TearDown();
    }
    // The value selector of a velocity row, bound to value, across the top of the window.
    UIElement* Velocity(int& value, int& calls)
    {
        UIElement* built = CreateUIElementFor(value, "Velocity:<AUTO>[%d]{0, 127, 1, 1}(MODERN)",
                                              [&calls](UIElement*) { ++calls; });
        EXPECT_TRUE(this->window->LockWindow());
        this->root->AddChild(built, -1);
        built->SetFrame(PRect(0, 0, 200, 24));
        built->RecalculateLayout(200, 24);
        this->window->UnlockWindow();
        auto* group = dynamic_cast<UILabelGroup*>(built);
        return group != nullptr ? group->ChildAt(0) : built;
    }
    static PPoint Centre(UIElement* control)
    {
        const PRect frame = control->GetFrame();
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
};
TYPED_TEST_SUITE(ControlsOnPlatform, MouseKinds, KitKindNames);

TYPED_TEST(ControlsOnPlatform, TheWheelStepsAValueSelector)
{
    int value = 60, calls = 0;
    UIElement* selector = this->Velocity(value, calls);
    ASSERT_NE(dynamic_cast<UIValueSelector<int>*>(selector), nullptr);
    const PPoint at = this->Centre(selector);
    for (float notch : {1.0f, 1.0f, -1.0f})
    {
        kit_event wheel = this->Event(KitEventType::MouseWheel, at.x, at.y);
        wheel.dy = notch;
        this->Feed(wheel);
    }
    EXPECT_EQ(value, 61);
    EXPECT_EQ(calls, 3);
}

TYPED_TEST(ControlsOnPlatform, ADragUpRaisesAValueSelectorByItsPixels)
{
    int value = 60, calls = 0;
    UIElement* selector = this->Velocity(value, calls);
    const PPoint from = this->Centre(selector);
    std::vector<std::pair<int64_t, kit_event>> steps;
    int64_t at = 0;
    for (float up = 10; up <= 40; up += 10)
        steps.push_back({at += 20000, this->Event(KitEventType::MouseMoved, from.x, from.y - up)});
    steps.push_back({at + 20000, this->Button(false, from.x, from.y - 40)});
    this->StartScript(std::move(steps));
    this->Feed(this->Button(true, from.x, from.y));
    // About 40 pixels at 4 a step: the window's loop reads the pointer from the first move on, so the step
    // the press itself would make in the in-memory table may be one less here.
    EXPECT_NEAR(value, 70, 1);
    EXPECT_GE(calls, 1);
}

} // namespace
