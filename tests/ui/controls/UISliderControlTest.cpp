/*
 * Tests a slider changed by code, mouse, wheel or typing, together with the helpers that build its
 * range text and traffic colours. A change can leave the control as a message posted to the
 * window, as an action to the change callback, or as an action with a value to the plain callback;
 * the fixture records all three. Make builds the slider and empties the records, and
 * ListenToCallbacks attaches both callbacks when a test wants them. MouseDown runs a complete
 * drag, so DragThrough must script the moves first. Further tests compare drawn texts and images,
 * and lay the slider out in a row that is short of room.
 */
#include "ui/controls/UISliderControl.h"

#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/controls/SliderFixtures.h"
#include "ui/controls/SliderBarPainting.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

struct heard
{
    ui_action action;
    float value;
};

// PlainListener is a free function and cannot capture the fixture, so it finds the list of the
// running test through this pointer. It is null outside a test.
std::vector<heard>* gPlainHeard = nullptr;

void PlainListener(UISliderControl*, ui_action action, float value, int32_t last)
{
    // The last argument is expected to be -1 in each call, whatever the action or value.
    EXPECT_EQ(last, -1);
    if (gPlainHeard != nullptr) gPlainHeard->push_back({action, value});
}

class SliderControlTest : public SliderTest
{
protected:
    SliderControlTest() { gPlainHeard = &plain; }
    // This runs before the members are destroyed. The list is declared after the slider and so
    // goes first; with the pointer cleared, a late call from the slider cannot write to a dead
    // list.
    ~SliderControlTest() override { gPlainHeard = nullptr; }

    // A slider 100 units wide at the window's top-left, in the window, with the message 'sldr'.
    UISliderControl* Make(float minimum, float maximum, const char* format = "%.0f", int flags = 0)
    {
        const PMessage message(0x736C6472); // 'sldr'
        slider = std::make_unique<UISliderControl>(100, "Velocity", format, minimum, maximum, nullptr,
                                                   nullptr, &message, flags);
        slider->SetHeight(20);
        slider->SetFrame(PRect{0, 0, 100, 20});
        window.Adopt(slider.get());
        // Emptied last, so that nothing recorded while the slider was being set up, or by an
        // earlier slider in the same test, counts towards the results.
        window.posted.clear();
        actions.clear();
        plain.clear();
        return slider.get();
    }

    // Separate from Make because callbacks change what is posted: with them the release goes to
    // the change callback, and without them it becomes a message with event 2.
    void ListenToCallbacks()
    {
        slider->changeCallback = [this](UISliderControl*, ui_action action) { actions.push_back(action); };
        slider->plainCallback = &PlainListener;
    }

    std::vector<int32_t> PostedEvents() const
    {
        std::vector<int32_t> events;
        for (const auto& m : window.posted)
        {
            // A message without the field shows up as -1, which is none of the events the tests
            // expect.
            int32_t event = -1;
            m->FindInt32("event", &event);
            events.push_back(event);
        }
        return events;
    }

    float PostedFloat(size_t index, const char* name) const
    {
        // Like the -1 above, -999 lies outside the scales used here, so a field that was not found
        // cannot pass as a value.
        float value = -999;
        window.posted.at(index)->FindFloat(name, &value);
        return value;
    }

    std::unique_ptr<UISliderControl> slider;
    std::vector<ui_action> actions;
    std::vector<heard> plain;
};

TEST_F(SliderControlTest, LabelFormatsAndCaptions)
{
    struct row
    {
        const char* label;
        const char* format;
        const char* expected;
    };
    // An empty label counts as no label: the format then stands alone, without a colon in front.
    // Otherwise a colon and a space are added, as far as the label does not already end with them.
    const row rows[] = {{"Soundfont/SFZ gain", "%+.1f dB", "Soundfont/SFZ gain: %+.1f dB"},
                        {"Gain:", "%.0f", "Gain: %.0f"},
                        {"Gain ", "%.0f", "Gain %.0f"},
                        {"", "%.0f", "%.0f"},
                        {nullptr, nullptr, ""}};
    for (const row& r : rows)
    {
        UISliderControl s(r.label, r.format, 0, 1, nullptr, nullptr);
        EXPECT_STREQ(s.LabelFormat().String(), r.expected) << (r.label ? r.label : "(null)");
        EXPECT_STREQ(s.ValueFormat().String(), r.format ? r.format : "");
        // The marker is stored as it is, without being clamped to the scale 0..1, so RawValue can
        // lie outside the scale until the first SetValue.
        EXPECT_EQ(s.RawValue(), -1234.5f) << "no value set yet";
    }
    UISliderControl upper("Surprise", "%.0f", 0, 1, "Expected", "Unexpected");
    EXPECT_STREQ(upper.LeftCaption().String(), "EXPECTED");
    EXPECT_STREQ(upper.RightCaption().String(), "UNEXPECTED");
    UISliderControl kept(100, "Surprise", "%.0f", 0, 1, "Expected", "Unexpected", nullptr,
                         slider_flag::kKeepCaptionCase);
    EXPECT_STREQ(kept.LeftCaption().String(), "Expected");
    UISliderControl narrow(10, "x", "%.0f", 0, 1, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(narrow.PreferredWidth(), 260) << "a width below 40 takes the standard one";
}

TEST_F(SliderControlTest, SetValueClampsMovesAndPosts)
{
    Make(0, 127);
    // The format without decimals also rounds the value: 64.6 is read back and posted as 65. The
    // slider below has one decimal in its format and keeps 64.6.
    slider->SetValue(64.6f, 1);
    EXPECT_EQ(slider->GetValue(), 65);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(PostedFloat(0, "value"), 65) << "the message carries the shown value";
    EXPECT_EQ(PostedEvents(), std::vector<int32_t>{2});
    void* pointer = nullptr;
    window.posted[0]->FindPointer("slidercontrol", &pointer);
    EXPECT_EQ(pointer, slider.get());

    UISliderControl decimals("Gain", "%.1f", 0, 127, nullptr, nullptr);
    decimals.SetValue(64.6f, 3);
    EXPECT_FLOAT_EQ(decimals.GetValue(), 64.6f);

    struct row
    {
        float minimum, maximum, value;
        int mode;
        float expectedValue, expectedPosition;
        size_t posts;
    };
    // On a reversed scale the position still runs from minimum to maximum: 2.5 on 10..0 gives (2.5
    // - 10) / (0 - 10) = 0.75, and 15 is clamped to 10, which is position 0. Modes 0 and 1 post a
    // message and mode 3 does not.
    const row rows[] = {
        {0, 10, 15, 3, 10, 1, 0},         {0, 10, -5, 1, 0, 0, 1},
        {10, 0, 15, 3, 10, 0, 0},                                // minimum above maximum
        {10, 0, 2.5f, 3, 2.5f, 0.75f, 0}, {5, 5, 7, 3, 5, 1, 0}, // an empty scale puts the knob at the end
        {0, 10, 4, 0, 4, 0.5f, 1}, // mode 0 stores and posts but leaves the knob
    };
    for (const row& r : rows)
    {
        Make(r.minimum, r.maximum);
        window.posted.clear();
        // Starting at 5 puts the knob at 0.5 on the scale 0..10. The mode 0 row relies on this:
        // the value becomes 4 while the knob stays at 0.5 instead of moving to 0.4. Mode 3 keeps
        // this first call out of the post count.
        slider->SetValue(5, 3);
        slider->SetValue(r.value, r.mode);
        EXPECT_FLOAT_EQ(slider->RawValue(), r.expectedValue)
            << r.minimum << ".." << r.maximum << " " << r.value;
        EXPECT_FLOAT_EQ(slider->Position1(), r.expectedPosition)
            << r.minimum << ".." << r.maximum << " " << r.value;
        EXPECT_EQ(window.posted.size(), r.posts);
    }
}

TEST_F(SliderControlTest, MessagesWithoutATargetGoToTheNearestContext)
{
    Make(0, 10);
    Context* context = reinterpret_cast<Context*>(0x1000); // only compared, never used
    // The message given to the slider names no target, so the context set on the slider itself
    // becomes the target when the message is posted.
    slider->SetContext(context);
    slider->SetValue(3, 1);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->target, context);

    // This slider was never adopted by the window, so the count below must stay at the one message
    // of the first slider.
    UISliderControl outside("Gain", "%.0f", 0, 10, nullptr, nullptr);
    outside.SetValue(3, 1);
    outside.MouseWheel(PPoint{5, 5}, 3, 0);
    EXPECT_EQ(window.posted.size(), 1u) << "a slider outside a window posts nothing";
}

TEST_F(SliderControlTest, PressesWithButtonsAndCtrl)
{
    struct row
    {
        int buttons;
        int modifiers;
        bool hasDefault;
        float x;
        float expected;
    };
    const row rows[] = {
        {1, 0, false, 51, 5},                       // (51 - 0 - 1) / 100 of 0..10
        {2, 0, false, 80, 5},                       // right: the middle
        {2, 0, true, 80, 3},                        // right with a default value
        {1, key_modifier::kControl, false, 80, 0},  // Ctrl + left: the minimum
        {2, key_modifier::kControl, false, 30, 10}, // Ctrl + right: the maximum
    };
    for (const row& r : rows)
    {
        Make(0, 10, "%.1f");
        // The default value is set in each row, so the row without hasDefault also shows that it
        // is ignored then: the right button gives the middle, 5, and not 3.
        slider->hasDefault = r.hasDefault;
        slider->defaultValue = 3;
        ListenToCallbacks();
        actions.clear();
        plain.clear();
        window.posted.clear();
        slider->MouseDown(PPoint{r.x, 10}, r.buttons, 1, r.modifiers);
        EXPECT_FLOAT_EQ(slider->RawValue(), r.expected) << r.buttons << " " << r.modifiers;
        // No moves are scripted, so the press and the release are the only two reports.
        EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_FINISHED}));
        ASSERT_EQ(plain.size(), 1u) << "the release goes to the change callback alone";
        EXPECT_FLOAT_EQ(plain[0].value, r.expected);
        EXPECT_EQ(PostedEvents(), std::vector<int32_t>{1});
    }
    // Without callbacks the release is posted.
    Make(0, 10);
    slider->MouseDown(PPoint{51, 10}, 1, 1, 0);
    EXPECT_EQ(PostedEvents(), (std::vector<int32_t>{1, 2}));
}

TEST_F(SliderControlTest, DragsAndTheFineRightButtonDrag)
{
    Make(0, 100, "%.2f");
    ListenToCallbacks();
    // Moves use the same mapping as the press, (x - 1) / 100 of the scale, so the last one at 61
    // gives 60.
    DragThrough({{31, 10}, {61, 10}});
    slider->MouseDown(PPoint{11, 10}, 1, 1, 0);
    EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_CHANGING, UI_ACTION_CHANGING,
                                               UI_ACTION_FINISHED}));
    EXPECT_FLOAT_EQ(slider->RawValue(), 60);

    actions.clear();
    DragThrough({{101, 10}}); // 50 units right of the press, which put the knob in the middle
    slider->MouseDown(PPoint{51, 10}, 2, 1, 0);
    // The 50 units are half of the bar, and a fiftieth of that is 0.01. It is added to the 0.5
    // where the right press put the knob; an ordinary drag would have ended at 1.
    EXPECT_FLOAT_EQ(slider->Position1(), 0.51f) << "the right button drags fifty times slower";
}

TEST_F(SliderControlTest, ReadOnlyAndOutsideTheBarIgnoreTheMouse)
{
    Make(0, 10, "%.0f", slider_flag::kReadOnly);
    // Read-only concerns the mouse alone: setting by code still works, and gives the 4 that the
    // press and the wheel must leave unchanged.
    slider->SetValue(4, 3);
    ListenToCallbacks();
    slider->MouseDown(PPoint{80, 10}, 1, 1, 0);
    slider->MouseWheel(PPoint{80, 10}, 3, 0);
    EXPECT_EQ(slider->RawValue(), 4);
    Make(0, 10);
    slider->SetValue(4, 3);
    ListenToCallbacks();
    // The bar is 20 units high, so y = 25 misses it although x is inside.
    slider->MouseDown(PPoint{80, 25}, 1, 1, 0); // below the bar
    EXPECT_EQ(slider->RawValue(), 4);
    EXPECT_TRUE(actions.empty());
}

TEST_F(SliderControlTest, TheWheelMovesTheFirstKnob)
{
    struct row
    {
        float delta;
        int modifiers;
        float start, expected;
    };
    // Each unit of delta moves the knob by 1/300 of the bar, or 1/4000 with Shift: a delta of 3
    // gives 0.01 or 0.00075. The last two rows would pass an end by 0.005 and stop there.
    const row rows[] = {{3, 0, 0.5f, 0.51f},
                        {3, key_modifier::kShift, 0.5f, 0.50075f},
                        {-3, 0, 0.5f, 0.49f},
                        {3, 0, 0.995f, 1},
                        {-3, 0, 0.005f, 0}};
    for (const row& r : rows)
    {
        Make(0, 1, "%.3f");
        // Mode 3 moves the knob without a message, and it runs before the callbacks are attached,
        // so everything recorded below comes from the wheel.
        slider->SetValue(r.start, 3);
        ListenToCallbacks();
        actions.clear();
        window.posted.clear();
        slider->MouseWheel(PPoint{50, 10}, r.delta, r.modifiers);
        EXPECT_NEAR(slider->Position1(), r.expected, 1e-6) << r.delta << " " << r.start;
        // A turn of the wheel is complete in itself: the callback gets one changed action and no
        // finished one.
        EXPECT_EQ(actions, std::vector<ui_action>{UI_ACTION_CHANGED});
        EXPECT_EQ(PostedEvents(), std::vector<int32_t>{2}) << "the wheel posts event 2";
    }
}

TEST_F(SliderControlTest, RangeModeKeepsTheGap)
{
    Make(0, 10, "%.1f");
    slider->rangeMode = true;
    slider->minimumGap = 2;
    slider->SetValues(2, 6);
    ListenToCallbacks();
    // The press at 21 takes the first knob at 2. Following it to 9.5 would need the second at
    // 11.5; that one stops at 10, so the first is held at 10 - 2 = 8.
    DragThrough({{96, 10}}); // position 0.95: 9.5
    slider->MouseDown(PPoint{21, 10}, 1, 1, 0);
    EXPECT_FLOAT_EQ(slider->RawValue(), 8);
    EXPECT_FLOAT_EQ(slider->GetSecondValue(), 10);
    EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_CHANGING, UI_ACTION_FINISHED}));
    ASSERT_FALSE(window.posted.empty());
    EXPECT_FLOAT_EQ(PostedFloat(window.posted.size() - 1, "valuemax"), 10);

    // The second knob pushed to the bottom pulls the first along.
    Make(0, 10, "%.1f");
    slider->rangeMode = true;
    slider->minimumGap = 2;
    slider->SetValues(2, 6);
    ListenToCallbacks();
    // The move asks for 0.1, which would put the first knob at -1.9. It stops at 0 and holds the
    // second at 2.
    DragThrough({{2, 10}});
    slider->MouseDown(PPoint{61, 10}, 1, 1, 0);
    EXPECT_FLOAT_EQ(slider->RawValue(), 0);
    EXPECT_FLOAT_EQ(slider->GetSecondValue(), 2);
    // The dragged knob is named in the action. The first knob, which is only pulled along, does
    // not change the bit at the start or the end of the drag.
    EXPECT_EQ(actions.front(), UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGED);
    EXPECT_EQ(actions.back(), UI_ACTION_SECOND_VALUE | UI_ACTION_FINISHED);
}

TEST_F(SliderControlTest, TwoSidedPushesTheOtherAmount)
{
    Make(0, 10, "%.1f");
    slider->twoSided = true;
    slider->SetValue(7, 3);
    // In this mode the second amount counts from the far end, so 3 of 10 puts its knob at 1 - 0.3
    // = 0.7, exactly on the first knob at 7.
    slider->SetSecondValue(3);
    ASSERT_FLOAT_EQ(slider->Position2(), 0.7f);
    ListenToCallbacks();
    // Moving the first knob to 0.8 makes its amount 8. Together the two cannot exceed 10, so the
    // second amount drops to 2 and its knob moves along to 0.8.
    DragThrough({{81, 10}});
    slider->MouseDown(PPoint{70.5f, 10}, 1, 1, 0); // just left of the knobs
    EXPECT_FLOAT_EQ(slider->RawValue(), 8);
    EXPECT_FLOAT_EQ(slider->GetSecondValue(), 2);
    EXPECT_FLOAT_EQ(slider->Position2(), 0.8f);
    ASSERT_FALSE(window.posted.empty());
    EXPECT_FLOAT_EQ(PostedFloat(0, "value2"), 3) << "the press at 0.695 leaves the second amount alone";
    EXPECT_EQ(PostedEvents().front(), 1);
}

TEST_F(SliderControlTest, CoincidingKnobsSplitByTheSideOfTheClick)
{
    for (const bool clickRight : {false, true})
    {
        Make(0, 10, "%.1f");
        slider->rangeMode = true;
        slider->SetValues(5, 5);
        ListenToCallbacks();
        // Both knobs sit at x = 0.5 * 100 + 1 = 51 and are equally far from any click, so distance
        // cannot choose. A click to the right takes the second knob, one to the left the first,
        // and each can then move away from the other.
        slider->MouseDown(PPoint{clickRight ? 60.0f : 40.0f, 10}, 1, 1, 0);
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ((actions[0] & UI_ACTION_SECOND_VALUE) != 0, clickRight);
    }
}

TEST_F(SliderControlTest, ReleaseWithoutChangeInTwoValueModes)
{
    for (const int flags : {0, int(slider_flag::kAlwaysFinish)})
    {
        Make(0, 10, "%.1f", flags);
        slider->rangeMode = true;
        slider->SetValues(2, 8);
        ListenToCallbacks();
        // (21 - 1) / 100 is 0.2, where the first knob already stands, so the press changes no
        // value. In a mode with two values the release is then silent unless the flag asks for it.
        slider->MouseDown(PPoint{21, 10}, 1, 1, 0);
        const std::vector<ui_action> expected =
            flags == 0 ? std::vector<ui_action>{UI_ACTION_CHANGED}
                       : std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_FINISHED};
        EXPECT_EQ(actions, expected) << flags;
    }
}

TEST_F(SliderControlTest, TypingAValueAfterADoubleClick)
{
    struct row
    {
        float minimum, maximum;
        const char* typed;
        bool accepted;
        float expected;
        size_t changes;
    };
    // Text without a number reads as 0 and is then clamped: 20 on the scale 20..127, but 0 on
    // -10..10, where 0 is allowed. Empty text and a cancelled edit leave the value alone and
    // report nothing.
    const row rows[] = {{0, 127, "100", true, 100, 1}, {0, 127, "400", true, 127, 1},
                        {20, 127, "abc", true, 20, 1}, {-10, 10, "abc", true, 0, 1},
                        {0, 127, "100", false, 64, 0}, {0, 127, "", true, 64, 0}};
    for (const row& r : rows)
    {
        Make(r.minimum, r.maximum);
        slider->SetValue(64, 3);
        ListenToCallbacks();
        slider->MouseDown(PPoint{50, 10}, 1, 2, 0);
        ASSERT_EQ(window.editState, 1);
        EXPECT_EQ(window.editHint, "Enter value");
        // Compared with the stored value rather than with 64, because the row -10..10 has already
        // clamped 64 to 10 before the editor opens.
        EXPECT_EQ(window.editText.String(), std::to_string(int(slider->RawValue())));
        // The frame 100 by 20 less 2 on each side runs from 2 to 98 across and from 2 to 18 down.
        // Its middle is x = 50, so 32 to each side gives 18 and 82.
        EXPECT_EQ(window.editRect, (PRect{18, 2, 82, 18})) << "64 wide, centred in the frame less 2";
        EXPECT_EQ(window.editStyle, 0x603);
        // The text must change before the edit ends, because ending it is what hands the typed
        // value to the slider.
        window.EditChange(r.typed);
        window.EndEdit(r.accepted);
        EXPECT_FLOAT_EQ(slider->RawValue(), r.expected) << r.typed;
        EXPECT_EQ(actions.size(), r.changes);
        if (r.changes > 0)
        {
            EXPECT_EQ(actions[0], UI_ACTION_CHANGED);
        }
    }
    // A slider taken out of the window while the editor is open drops the typed value.
    Make(0, 127);
    slider->SetValue(64, 3);
    slider->MouseDown(PPoint{50, 10}, 1, 2, 0);
    // The slider object itself still exists, which lets the test read its value after the edit has
    // ended.
    window.root = nullptr;
    window.EditChange("10");
    window.EndEdit(true);
    EXPECT_EQ(slider->RawValue(), 64);
}

TEST_F(SliderControlTest, TextsOnTheBar)
{
    Make(-1, 1, "%.1f");
    // SetFormats replaces the joined label and format: the first string becomes the whole label
    // text, and the second formats the text at the right.
    slider->SetFormats("Pan: %.2f", "%.0f");
    slider->SetValue(0.1f, 1); // position 0.55: the right text reads -0.1 as 0, never "-0"
    PDrawSurface canvas = SliderCanvas(100, 20);
    slider->Draw(&canvas);
    EXPECT_STREQ(slider->DrawnLabel().String(), "Pan: 0.10");
    EXPECT_STREQ(slider->DrawnRightText().String(), "0");

    Make(0, 127);
    slider->rangeMode = true;
    slider->SetValues(36, 84);
    slider->Draw(&canvas);
    // In range mode the conversion in the label is printed twice with a dash between, while the
    // name appears once.
    EXPECT_STREQ(slider->DrawnLabel().String(), "Velocity: 36-84");

    Make(0, 127);
    slider->SetValue(64, 3);
    slider->SetEnabled(false);
    slider->Draw(&canvas);
    EXPECT_STREQ(slider->DrawnLabel().String(), "Velocity") << "a disabled slider shows the label alone";
}

TEST(SliderBarPainting, RangeFormats)
{
    struct row
    {
        const char* format;
        const char* chars;
        const char* expected;
    };
    // The helper repeats the conversion after a dash. A conversion is the percent sign and the
    // characters after it that occur in the given set: without s in the set, %s is cut after the
    // percent sign and becomes %-%s. A doubled percent sign is literal text and is passed over,
    // and a format without a conversion comes back unchanged.
    const row rows[] = {{"Velocity: %.0f", ".0123dflus", "Velocity: %.0f-%.0f"},
                        {"%s", ".0123dflus", "%s-%s"},
                        {"%s", ".0123dflu", "%-%s"},
                        {"100%% at %.1f dB", ".0123dflus", "100%% at %.1f-%.1f dB"},
                        {"no value", ".0123dflus", "no value"},
                        {"Note range: %0F %%", ".01238BFRdflus", "Note range: %0F-%0F %%"},
                        {"ends with %", ".0123dflus", "ends with %-%"}};
    for (const row& r : rows)
        EXPECT_STREQ(MakeSliderRangeFormat(PString(r.format), r.chars).String(), r.expected) << r.format;
}

TEST(SliderBarPainting, TrafficColours)
{
    struct row
    {
        float position;
        uint32_t colour;
    };
    // Positions below 0 take the colour of 0. The upper end is not clamped in the same way: 1.01
    // gives a colour one step beyond that of 1 in green and blue.
    const row rows[] = {{-0.1f, 0xFFFF0000}, {0, 0xFFFF0000}, {0.25f, 0xFFFF7300},
                        {0.5f, 0xFFFFE800},  {1, 0xFF5BEE70}, {1.01f, 0xFF5BEF71}};
    for (const row& r : rows)
        EXPECT_EQ(SliderTrafficColor(r.position), r.colour) << r.position;
}

TEST_F(SliderControlTest, Goldens)
{
    struct row
    {
        const char* name;
        uint8_t style;
        uint32_t parameter1, parameter2;
        bool range, twoSided, disabled;
    };
    // Each row names its stored image, so a new row needs an image of the same name. The first
    // number is the style, and the next two are its parameters.
    const row rows[] = {
        {"slider_style0_plain", 0, 0, 0, false, false, false},
        {"slider_style0_range", 0, 0, 0, true, false, false},
        {"slider_style1_hue", 1, 128, 206, false, false, false},
        {"slider_style2_black_white", 2, 0, 0, false, false, false},
        {"slider_style3_range_bevel", 3, 0, 0, true, false, false},
        {"slider_style4_two_colours", 4, 0xFF3060C0, 0xFFC06030, false, false, false},
        {"slider_style5_traffic", 5, 0, 0xFF202020, false, false, false},
        {"slider_style6_three_parts", 6, 0, 0, false, true, false},
        {"slider_style0_two_sided", 0, 0, 0, false, true, false},
        {"slider_style10_hue_circle", 10, 0, 0, false, false, false},
        {"slider_disabled", 0, 0, 0, false, false, true},
    };
    for (const row& r : rows)
    {
        UISliderControl s(100, "Velocity", "%.0f", 0, 127, "0", "127", nullptr, 0);
        s.SetHeight(18);
        // The frame is wider than the 100 given to the constructor and leaves one unit of canvas
        // free on each side, where stray paint would show.
        s.SetFrame(PRect{1, 1, 161, 19});
        s.SetStyle(r.style, r.parameter1, r.parameter2);
        // Here the modes are plain fields, set before the values so that the second value is
        // already given in the right mode.
        s.rangeMode = r.range;
        s.twoSided = r.twoSided;
        if (r.range)
            s.SetValues(32, 96);
        else
            s.SetValue(80, 1);
        // The second amount counts from the far end: 80 and 30 of 127 leave 17 between the knobs,
        // so the style with three parts has a middle to draw.
        if (r.twoSided) s.SetSecondValue(30);
        s.SetEnabled(!r.disabled);
        PDrawSurface canvas = SliderCanvas(162, 20);
        s.Draw(&canvas);
        EXPECT_TRUE(MatchesGolden(canvas, r.name));
    }
}

// A slider given a least width, after a gap in a row: with room for both it keeps its width and is never
// stretched; short of room it gives up width, never below its least width; measured unbroken (KeepWidth) it
// asks for its whole width, as a slider without one does.
TEST(SliderLeastWidth, GivesUpWidthOnlyWhereTheRowIsShortOfRoom)
{
    UIElement row(HORIZONTAL, "row", 0, 0);
    auto* gap = new UIElement(0, nullptr, 0, 0);
    gap->SetSizeLimits(0, 40, 10, 10, 0, 0);
    auto* slider = new UISliderControl(300, "Transpose", "%.0f", -36, 36, "-36", "+36", nullptr, 0);
    slider->SetLeastWidth(120);
    row.AddChildren(gap, slider);
    struct room_case
    {
        float room;
        float sliderWidth;
    };
    // 600 holds the slider at its full 300. 200 is too little, and how the row shares the shortage
    // is left open, so -1 asks for bounds instead of an exact width. 50 is less than the least
    // width, and the slider stays at 120 and overruns the row.
    for (const room_case& c : {room_case{600, 300}, room_case{200, -1}, room_case{50, 120}})
    {
        SCOPED_TRACE(std::to_string(int(c.room)) + " wide");
        // The same row is laid out again for each room, so the slider must also shrink from, and
        // not merely start at, its full width.
        row.RecalculateLayout(c.room, 0);
        const float width = slider->GetFrame().Width();
        if (c.sliderWidth > 0)
            EXPECT_EQ(width, c.sliderWidth);
        else
        {
            EXPECT_LT(width, 300);
            EXPECT_GT(width, 120);
        }
    }
    EXPECT_EQ(slider->MinWidth(), 120);
    slider->KeepWidth(true);
    EXPECT_EQ(slider->MinWidth(), 300) << "measured unbroken it still gives way";
    // Undone before the least width is removed, so that the weight checked last depends on the
    // missing least width and not on KeepWidth.
    slider->KeepWidth(false);
    slider->SetLeastWidth(0);
    EXPECT_EQ(slider->Weight(), NO_RESIZE) << "without a least width it keeps its width";
}

} // namespace
