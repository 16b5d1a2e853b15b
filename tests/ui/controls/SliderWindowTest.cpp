// A few of the sliders' interaction rows once more through a real window, on the headless platform and on
// SDL's dummy video driver: the presses, the local drag loop and the modifiers come from the platform.
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISlider3Control.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"

#include <cstdint>
#include <functional>
#include <string>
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

// Each step of a drag of the bar slider is painted while the button is held, in every mode: the window has
// nothing left to show when the release is reported.
TYPED_TEST(SliderInWindow, TheBarSliderPaintsEveryDragStepAtOnce)
{
    enum class Mode
    {
        Single,
        Range,
        TwoSided
    };
    for (Mode mode : {Mode::Single, Mode::Range, Mode::TwoSided})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        auto* slider = new UISliderControl(100, "Gain", "%.0f", 0, 100, nullptr, nullptr, nullptr, 0);
        this->root->AddChild(slider, -1);
        slider->SetHeight(20);
        slider->SetFrame(PRect(0, 40, 100, 60));
        slider->rangeMode = mode == Mode::Range;
        slider->twoSided = mode == Mode::TwoSided;
        if (mode == Mode::Range) slider->SetValues(10, 90);
        this->window->RunFrame();
        int finished = 0;
        bool pendingAtFinish = true;
        slider->changeCallback = [&](UISliderControl*, ui_action action)
        {
            if ((action & 0x7F) != UI_ACTION_FINISHED) return;
            ++finished;
            pendingAtFinish = this->window->IsDirty();
        };
        this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 40, 50)},
                           {40000, this->Event(KitEventType::MouseMoved, 60, 50)},
                           {60000, this->Button(false, 60, 50)}});
        this->Feed(this->Button(true, 20, 50));
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(pendingAtFinish);
        UIElement* gone = slider;
        this->root->RemoveChild(gone, false);
    }
}

// The presented picture of the slider right after a value is set from code, before any frame, is the one the
// next frame paints: no slider waits for the window's frame to show its new value.
struct SliderPicture : MouseSuite<HeadlessKind>
{
    SliderPicture() : theme("Dark V5") {}
    std::vector<uint32_t> Presented(const PRect& area)
    {
        std::vector<uint32_t> pixels;
        for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
            for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            {
                uint32_t argb = 0;
                platform->ReadPresentedPixel(native, x, y, &argb);
                pixels.push_back(argb);
            }
        return pixels;
    }
    ThemeScope theme;
};

// A turn of the wheel is the user's own change: it is painted at once. (A value set from code waits for the
// window's next frame, since its caller may be half-way through changing what is around it.)
TEST_F(SliderPicture, AValueTurnedByTheWheelIsOnTheScreenBeforeTheNextFrame)
{
    const PRect area(10, 10, 150, 30);
    struct Case
    {
        const char* name;
        std::function<UIElement*()> make;
        std::function<void(UIElement*)> change;
    };
    const Case cases[] = {
        {"bar slider",
         [] { return new UISliderControl(140, "Velocity", "%.0f", 0, 127, nullptr, nullptr, nullptr, 0); },
         [](UIElement* e) { e->MouseWheel(PPoint(40, 20), 8.0f, 0); }},
        {"compact slider",
         [] { return new UISliderControl2("Velocity", "%.0f", 0, 127, nullptr, nullptr, 0); },
         [](UIElement* e) { e->MouseWheel(PPoint(40, 20), 8.0f, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIElement* slider = c.make();
        root->AddChild(slider, -1);
        slider->SetFrame(area);
        if (auto* bar = dynamic_cast<UISliderControl*>(slider)) bar->SetHeight(20);
        if (auto* compact = dynamic_cast<UISliderControl2*>(slider)) compact->SetThickness(20);
        window->RedrawAll();
        window->RunFrame();
        const std::vector<uint32_t> before = Presented(area);

        c.change(slider);
        EXPECT_FALSE(window->IsDirty()) << "the change waits for a frame";
        const std::vector<uint32_t> shown = Presented(area);
        EXPECT_NE(shown, before) << "the screen still shows the old value";
        window->RedrawAll();
        window->RunFrame();
        EXPECT_EQ(shown, Presented(area)) << "the next frame shows something else";
        root->RemoveChild(slider, false);
    }
}

} // namespace
