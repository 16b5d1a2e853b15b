/*
 * Builds controls through the CreateUIElementFor overloads and drives them with mouse events sent
 * straight to the control, comparing the bound variable and the callback count with the expected
 * result. InteractionRig supplies the window, the root element and a stopped clock; its Place step
 * must come before a gesture, because event positions are computed from the control's frame. Value
 * selectors run from tables of SelectorRow through RunSelectorRows, while the compact field, the
 * note range and the slider have tests of their own.
 */
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/DescriptorEntryPoints.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UILabelGroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Factory-built controls in a headless window, driven by mouse events: what reaches the bound variable and
// how often the callback runs. Every control is laid out in the window's room first, so its frame is real.
struct InteractionRig
{
    InteractionRig()
    {
        // The clock always answers 1000 and the second function does nothing, so no result here
        // depends on real time passing.
        widget_clock::Replace([] { return int64_t{1000}; }, [](int) {});
        root->SetFrame(PRect(0, 0, 600, 400));
        window.Adopt(root);
    }
    ~InteractionRig()
    {
        // The window lets go of root before root is deleted, so it is never left holding a dead
        // pointer. The members, theme included, are destroyed only after this body has run.
        window.Adopt(nullptr);
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }
    // The control of a built row, laid out at (0, 0) with the row's preferred size in 300 pixels.
    UIElement* Place(UIElement* built)
    {
        root->AddChild(built);
        built->RecalculateLayout(300, 24);
        // A labelled row comes back as a group whose first child is the control. Callers need that
        // child, since they cast the result to the control's own type and aim at its frame.
        if (auto* group = dynamic_cast<UILabelGroup*>(built)) return group->ChildAt(0);
        return built;
    }
    static PPoint Centre(UIElement* control)
    {
        const PRect frame = control->GetFrame();
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, "root", 0, 0);
    // Raised by the callbacks that the tests pass to the factory; it starts at 0 with each new
    // rig.
    int calls = 0;
};

// What a gesture does, as a row: the descriptor and variable type, its starting value, the gesture, and the
// variable and callback count after it.
struct SelectorRow
{
    const char* what;
    const char* descriptor;
    int start;
    std::function<void(InteractionRig&, UIElement*)> gesture;
    int after;
    int calls;
};

void Wheel(InteractionRig&, UIElement* control, float delta)
{
    control->MouseWheel(InteractionRig::Centre(control), delta, 0);
}

// A vertical drag of the text look, dy pixels up (the pointer's track ends there).
void DragUp(InteractionRig& rig, UIElement* control, float dy, int modifiers)
{
    const PPoint from = InteractionRig::Centre(control);
    // Smaller y is higher on screen, hence the minus. The track has to be set before the press: no
    // move or release event follows, so the whole drag runs inside MouseDown.
    rig.window.trackPoints = {PPoint(from.x, from.y - dy)};
    control->MouseDown(from, 1, 1, modifiers);
}

void Typed(InteractionRig& rig, UIElement* control, const char* text)
{
    // The click count of 2 is what opens the text edit; EditChange then supplies the text and
    // EndEdit(true) commits it.
    control->MouseDown(InteractionRig::Centre(control), 1, 2, 0);
    rig.window.EditChange(text);
    rig.window.EndEdit(true);
}

template <typename T> void RunSelectorRows(const std::vector<SelectorRow>& rows)
{
    for (const SelectorRow& row : rows)
    {
        // A new rig for each row, so neither the callback count nor the pointer track carries over
        // from the row before.
        InteractionRig rig;
        T variable = static_cast<T>(row.start);
        UIElement* control =
            rig.Place(CreateUIElementFor(variable, row.descriptor, [&](UIElement*) { ++rig.calls; }));
        // Also checks that the descriptor chose a selector of exactly type T. A failure returns
        // from this helper at once, so the remaining rows of the table do not run.
        ASSERT_NE(dynamic_cast<UIValueSelector<T>*>(control), nullptr) << row.what;
        row.gesture(rig, control);
        EXPECT_EQ(static_cast<int>(variable), row.after) << row.what;
        EXPECT_EQ(rig.calls, row.calls) << row.what;
    }
}

TEST(DescriptorInteraction, ValueSelectorsUnderTheMouse)
{
    const char* velocity = "Velocity:<AUTO>[%d]{0, 127, 1, 1}(MODERN)";
    // Dragging moves one unit per 4 pixels, so 40 pixels add 10; with shift it is one per 20, so
    // they add 2. Results are held to the range, as 300 becomes 127. The callback still runs once
    // when the value cannot move, as at the top.
    RunSelectorRows<int>({
        {"wheel up", velocity, 60, [](auto& r, auto* c) { Wheel(r, c, 1); }, 61, 1},
        {"wheel down", velocity, 60, [](auto& r, auto* c) { Wheel(r, c, -1); }, 59, 1},
        {"wheel at the top", velocity, 127, [](auto& r, auto* c) { Wheel(r, c, 1); }, 127, 1},
        {"drag 40 px up", velocity, 60, [](auto& r, auto* c) { DragUp(r, c, 40, 0); }, 70, 1},
        {"shift-drag 40 px up", velocity, 60, [](auto& r, auto* c) { DragUp(r, c, 40, 1); }, 62, 1},
        {"typed", velocity, 60, [](auto& r, auto* c) { Typed(r, c, "99"); }, 99, 1},
        {"typed past the end", velocity, 60, [](auto& r, auto* c) { Typed(r, c, "300"); }, 127, 1},
        {"typed onto the grid", "Step:<AUTO>[%d]{0, 100, 5, 5}(MODERN)", 10,
         [](auto& r, auto* c) { Typed(r, c, "7"); }, 10, 1},
        {"wheel with a step", "Step:<AUTO>[%d]{0, 100, 5, 5}(MODERN)", 10,
         [](auto& r, auto* c) { Wheel(r, c, 1); }, 15, 1},
    });
    // Eight bits never wrap: not from 0 to 255, not from 127 to -127, and a long drag stops at its number.
    RunSelectorRows<unsigned char>({
        {"byte wheel below 0", "[%d]{0, 255, 1, 1}(MODERN)", 0, [](auto& r, auto* c) { Wheel(r, c, -1); }, 0,
         1},
        {"byte drag to 200", "[%d]{0, 255, 1, 1}(MODERN)", 0, [](auto& r, auto* c) { DragUp(r, c, 800, 0); },
         200, 1},
    });
    // 127 is both the top of this range and the largest signed char, so one more step has to be
    // stopped before it is stored in the variable.
    RunSelectorRows<signed char>({
        {"signed byte wheel above 127", "[%d]{-127, 127, 1, 1}(MODERN)", 127,
         [](auto& r, auto* c) { Wheel(r, c, 1); }, 127, 1},
    });
}

TEST(DescriptorInteraction, TheCompactFieldStepsTheOtherWayAndTheNoteRangePushes)
{
    InteractionRig rig;
    signed char mode = 1;
    UIElement* field =
        rig.Place(CreateUIElementFor(mode, "Play mode:<AUTO>[{Normal=0}][{Scale=1}][{Phrase=7}](MODERN)",
                                     [&](UIElement*) { ++rig.calls; }));
    auto* compact = dynamic_cast<UIUniversalController2T<signed char>*>(field);
    ASSERT_NE(compact, nullptr);
    const PPoint onLabel(compact->GetLabelRect().left + 2, compact->GetFrame().top + 2);
    // Steps follow the order of the choices, not their numbers: 1 goes to 7 on the first event,
    // then back through 1 to 0 on the next two.
    compact->MouseWheel(onLabel, 1, 0);
    EXPECT_EQ(mode, 7) << "the reversed field steps forward on a wheel up";
    compact->MouseWheel(onLabel, -1, 0);
    compact->MouseWheel(onLabel, -1, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(rig.calls, 3);

    short low = 40, high = 60;
    // A separate count, because rig.calls already stands at 3 from the compact field.
    int calls = 0;
    UIElement* range = rig.Place(CreateUIElementFor(
        low, high, "Range:<AUTO>[%s]{0, 127, 12, 1}(MIDINOTERANGE)", [&](UIElement*) { ++calls; }));
    auto* lowSelector = dynamic_cast<UIValueSelector<short>*>(range->ChildAt(0));
    auto* highSelector = dynamic_cast<UIValueSelector<short>*>(range->ChildAt(2));
    ASSERT_NE(lowSelector, nullptr);
    // Low goes from 40 to 50 while high must stay at least 12 above it. Up to 48 the original 60
    // is enough; 49 and 50 push high to 61 and 62.
    for (int i = 0; i < 10; ++i)
        Wheel(rig, lowSelector, 1);
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 62) << "pushed once low passed 48";
    EXPECT_EQ(highSelector->GetValue(), 62);
    // One callback per wheel event: the two events that also moved high did not report twice.
    EXPECT_EQ(calls, 10);
    Wheel(rig, highSelector, -1);
    EXPECT_EQ(high, 61);
    EXPECT_EQ(low, 49) << "pulled down with it";
}

TEST(DescriptorInteraction, SliderPressesReportEveryChangeButTheRelease)
{
    struct Row
    {
        const char* what;
        int buttons;
        int modifiers;
    };
    // In these rows button 1 is left and 2 is right; modifier 1 is shift and 2 is ctrl. No row
    // names an expected value, because the checks compare the slider's own reports with what
    // reached the caller.
    const Row rows[] = {{"press and drag", 1, 0},
                        {"shift-drag", 1, 1},
                        {"right press", 2, 0},
                        {"ctrl-right", 2, 2},
                        {"ctrl-left", 1, 2}};
    for (const Row& row : rows)
    {
        InteractionRig rig;
        int value = 10;
        UIspec spec;
        spec.kind = SPEC_SLIDER;
        spec.max = SpecNumber(100.0);
        spec.labelWidth = -3;
        spec.format.SetTo("%.0f");
        auto* slider =
            dynamic_cast<UISliderControl2*>(rig.Place(CreateUIElementFor(value, spec, [&] { ++rig.calls; })));
        ASSERT_NE(slider, nullptr);
        // The factory's handler, watched: the actions the slider reports and the count that is not a release.
        std::vector<int> actions;
        // The factory's handler is copied out before the field is overwritten. The wrapper must
        // still call it, or neither the variable nor rig.calls would be updated.
        auto handler = slider->changeCallback;
        slider->changeCallback = [&](UISliderControl2* s, ui_action action)
        {
            actions.push_back(action);
            handler(s, action);
        };
        const PRect frame = slider->GetFrame();
        const float y = (frame.top + frame.bottom) / 2;
        // The press lands at a quarter of the width and the pointer then passes the half and
        // three-quarter points, all at mid-height.
        rig.window.trackPoints = {PPoint(frame.left + frame.Width() * 0.5f, y),
                                  PPoint(frame.left + frame.Width() * 0.75f, y)};
        slider->MouseDown(PPoint(frame.left + frame.Width() * 0.25f, y), row.buttons, 1, row.modifiers);
        int reports = 0;
        for (int action : actions)
            if (action != UI_ACTION_FINISHED) ++reports;
        EXPECT_EQ(rig.calls, reports) << row.what;
        // The variable is an int, so the slider's value is cut to a whole number before comparing.
        EXPECT_EQ(value, static_cast<int>(slider->GetValue())) << row.what;
    }
}

} // namespace
