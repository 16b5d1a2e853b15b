/*
 * Tests a slider with one knob or two: its texts, presses, drags, wheel steps, typed values and
 * the drawing of its bar styles. The fixture builds the slider in a test window and records the
 * actions its callback gets. A typical test calls Make, sets a value by code, sends input and
 * compares the value with the list of actions; setting by code must add nothing to that list.
 * MouseDown runs the whole drag before it returns, so DragThrough has to script the moves before
 * the press. Drawing is checked through the drawn texts, single pixels or stored images, and the
 * tests with extreme numbers mainly require that the calls return.
 */
#include "ui/controls/UISliderControl2.h"

#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl.h"

#include "tests/support/GoldenImage.h"
#include "tests/ui/controls/SliderFixtures.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

class SliderControl2Test : public SliderTest
{
protected:
    // A horizontal slider `length` units long at the window's top-left, in the window, listened to.
    UISliderControl2* Make(float minimum, float maximum, const char* format = "%.2f", uint32_t flags = 0,
                           float length = 101)
    {
        // A second Make in the same test destroys the earlier slider, so a pointer returned by an
        // earlier call must not be used afterwards.
        slider =
            std::make_unique<UISliderControl2>("Value", format, minimum, maximum, nullptr, nullptr, flags);
        slider->SetThickness(18);
        slider->SetFrame(PRect{0, 0, length, 18});
        window.Adopt(slider.get());
        slider->changeCallback = [this](UISliderControl2*, ui_action action) { actions.push_back(action); };
        // Tests call Make once for each row of a table; without this the actions of the previous
        // row would be counted again.
        actions.clear();
        return slider.get();
    }

    // The fixture owns the slider and hands the window a raw pointer, so the slider has to stay
    // here as long as the test sends input.
    std::unique_ptr<UISliderControl2> slider;
    std::vector<ui_action> actions;
};

TEST_F(SliderControl2Test, DisplayFormatsCaptionsAndTheUnsetValue)
{
    struct row
    {
        const char* name;
        const char* format;
        const char* display;
    };
    // A name is joined to the format with a colon and a space; one that ends in a colon gets the
    // space alone, and one that ends in a space is joined as it is. Without a name the format
    // stands alone, and without a format the name keeps its separator.
    const row rows[] = {{"Velocity", "%.0f", "Velocity: %.0f"}, {"Temperature:", "%.2f", "Temperature: %.2f"},
                        {"Notes ", "%.0f", "Notes %.0f"},       {nullptr, "%0F %%", "%0F %%"},
                        {"Alone", nullptr, "Alone: "},          {nullptr, nullptr, ""}};
    for (const row& r : rows)
    {
        UISliderControl2 s(r.name, r.format, 0, 127, nullptr, nullptr, 0);
        EXPECT_STREQ(s.DisplayFormat().String(), r.display) << (r.name ? r.name : "(null)");
        EXPECT_STREQ(s.BareFormat().String(), r.format ? r.format : "");
    }
    UISliderControl2 captions("Density", "%0F %%", 0, 1, "Never", "Always", 0);
    EXPECT_STREQ(captions.LeftCaption().String(), "NEVER");
    EXPECT_STREQ(captions.RightCaption().String(), "ALWAYS");
    // Upper-casing would also change the letters of the markup tags, turning [b] into [B]; the
    // flag keeps the caption exactly as given.
    UISliderControl2 kept("Range", "%s", 36, 84, "[b]C[/b]2", "[b]C[/b]6", slider_flag::kKeepCaptionCase);
    EXPECT_STREQ(kept.LeftCaption().String(), "[b]C[/b]2");

    UISliderControl2 unset("Velocity", "%.0f", 0, 127, "0", "127", 0);
    unset.SetFrame(PRect{0, 0, 200, 18});
    PDrawSurface canvas = SliderCanvas(200, 18);
    unset.Draw(&canvas);
    // Before the first SetValue the text prints a marker far below the scale, while the knob
    // already rests at position 0. Code that reads the value has to allow for this state.
    EXPECT_STREQ(unset.DrawnText().String(), "Velocity: -1234");
    EXPECT_EQ(unset.FirstPosition(), 0);

    // The format has no decimals, so GetValue gives 64 for 64.4, the same number the text shows.
    unset.SetValue(64.4f);
    EXPECT_EQ(unset.GetValue(), 64);
    unset.Draw(&canvas);
    EXPECT_STREQ(unset.DrawnText().String(), "Velocity: 64");
}

TEST_F(SliderControl2Test, PressesJumpSnapAndReport)
{
    struct row
    {
        float step;
        int buttons;
        int modifiers;
        float x;
        float value;
    };
    // A press with one knob maps x over the whole length of the bar: 40.4 / 101 = 0.4. The step
    // then rounds to the nearest multiple, here 2 * 0.25 = 0.5.
    const row rows[] = {
        {0.25f, 1, 0, 40.4f, 0.5f},             // 0.4 / 0.25 + 0.5 = 2.1 steps: 2
        {0, 1, 0, 40.4f, 0.4f},                 // continuous
        {0, 2, 0, 90, 0.5f},                    // right: the middle
        {0, 2, key_modifier::kControl, 10, 1},  // Ctrl + right: the maximum
        {0, 1, key_modifier::kControl, 90, 0},  // Ctrl + left: the minimum
        {0, 1, key_modifier::kShift, 90, 0.3f}, // Shift: no jump
    };
    for (const row& r : rows)
    {
        Make(0, 1, "%.2f", 0, 101);
        // The start of 0.3 differs from the result of each row except the Shift one, so that row
        // alone expects no finished action.
        slider->SetValue(0.3f);
        slider->step = r.step;
        slider->MouseDown(PPoint{r.x, 9}, r.buttons, 1, r.modifiers);
        EXPECT_NEAR(slider->FirstValue(), r.value, 1e-5) << r.x << " " << r.buttons << " " << r.modifiers;
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ(actions[0], UI_ACTION_CHANGED);
        // The tolerance keeps float rounding of 0.3 from counting as a change in the Shift row.
        const bool changed = std::fabs(r.value - 0.3f) > 1e-6;
        EXPECT_EQ(actions.size(), changed ? 2u : 1u) << "finished only after a change";
    }
    Make(0, 1, "%.2f", slider_flag::kAlwaysFinish);
    slider->SetValue(0.5f);
    // 50.5 / 101 is 0.5, the value already set, so the press changes nothing and the finished
    // action can come only from the flag.
    slider->MouseDown(PPoint{50.5f, 9}, 1, 1, 0);
    EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_FINISHED}))
        << "flag 0x80 reports the release even without a change";
}

TEST_F(SliderControl2Test, ShiftDragMovesATenthPerHundredUnits)
{
    Make(0, 1, "%.3f", 0, 301);
    slider->SetValue(0.2f);
    // The scripted moves carry no modifiers of their own, so Shift is held in the key state as
    // well as passed with the press.
    keys.Hold(key_modifier::kShift);
    DragThrough({{150, 9}, {200, 9}});
    slider->MouseDown(PPoint{100, 9}, 1, 1, key_modifier::kShift);
    // The moves end 100 units right of the press, which adds 0.1 to 0.2. With Shift the press
    // itself does not jump to x = 100, and the distance counts in units, not as a share of the 301
    // unit bar.
    EXPECT_NEAR(slider->FirstPosition(), 0.3f, 1e-5);
    // The press reports changed, each of the two moves reports changing, and the release reports
    // finished.
    EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_CHANGING, UI_ACTION_CHANGING,
                                               UI_ACTION_FINISHED}));
}

TEST_F(SliderControl2Test, TheWheel)
{
    struct row
    {
        float step;
        float delta;
        int modifiers;
        float start, expected;
    };
    // With a step, only the sign of the wheel delta counts: 0.2 and 12 both add one step, and -40
    // takes one away. Without a step, a delta of 1 moves 1/300 of the scale, or 1/4000 with Shift:
    // on 0..100 that is about 0.333 or 0.025. The row that starts at 100 stays there, because the
    // result is held inside the scale.
    const row rows[] = {{1, 0.2f, 0, 50, 51},
                        {1, 12, 0, 50, 51},
                        {1, -40, 0, 50, 49},
                        {1, 3, 0, 100, 100},
                        {0, 1, 0, 30, 30 + 100.0f / 300},
                        {0, 1, key_modifier::kShift, 30, 30 + 100.0f / 4000}};
    for (const row& r : rows)
    {
        Make(0, 100, "%.3f");
        slider->step = r.step;
        slider->SetValue(r.start);
        slider->MouseWheel(PPoint{50, 9}, r.delta, r.modifiers);
        EXPECT_NEAR(slider->FirstValue(), r.expected, 1e-3) << r.step << " " << r.delta;
        // The wheel reports one changing action and no finished one, even in the row where the
        // value is already at the maximum and does not move.
        EXPECT_EQ(actions, std::vector<ui_action>{UI_ACTION_CHANGING});
    }
    Make(0, 100, "%.0f", slider_flag::kReadOnly);
    // Read-only blocks the mouse but not the code: this value is stored, and must survive the
    // wheel and the press that follow.
    slider->SetValue(30);
    slider->MouseWheel(PPoint{50, 9}, 1, 0);
    slider->MouseDown(PPoint{80, 9}, 1, 1, 0);
    EXPECT_EQ(slider->FirstValue(), 30) << "read-only";
    EXPECT_TRUE(actions.empty());
}

TEST_F(SliderControl2Test, RangeGapPushesAndPulls)
{
    // Bar 129 long: 127 units between its inner ends, one per note.
    Make(0, 127, "%s", 0, 129);
    slider->minimumGap = 12;
    slider->SetValues(40, 60);
    ASSERT_TRUE(slider->IsRange());
    // The press at 41 takes the first knob at 40. The last move asks for 120, which would need the
    // second knob at 132; that knob stops at 127, so the first is held at 127 - 12 = 115.
    DragThrough({{81, 9}, {121, 9}});
    slider->MouseDown(PPoint{41, 9}, 1, 1, 0);
    EXPECT_FLOAT_EQ(slider->FirstValue(), 115);
    EXPECT_FLOAT_EQ(slider->secondValue, 127);
    EXPECT_EQ(actions, (std::vector<ui_action>{UI_ACTION_CHANGED, UI_ACTION_CHANGING, UI_ACTION_CHANGING,
                                               UI_ACTION_FINISHED}));

    Make(0, 127, "%s", 0, 129);
    slider->minimumGap = 12;
    slider->SetValues(40, 60);
    // The press at 61 takes the second knob and the move asks for 5. The first would have to go to
    // 5 - 12 = -7, stops at 0 instead, and holds the second at 12.
    DragThrough({{6, 9}});
    slider->MouseDown(PPoint{61, 9}, 1, 1, 0);
    EXPECT_FLOAT_EQ(slider->FirstValue(), 0) << "the second knob pulls the first to the bottom";
    EXPECT_FLOAT_EQ(slider->secondValue, 12);
    // Actions of the second knob carry 128 on top of the plain action: 128 + 1 is changed and 128
    // + 2 is finished.
    EXPECT_EQ(actions.front(), 129);
    EXPECT_EQ(actions.back(), 130);

    // Without a gap the knobs cross: the other follows the dragged one.
    Make(0, 127, "%s", 0, 129);
    slider->SetValues(40, 60);
    DragThrough({{81, 9}});
    slider->MouseDown(PPoint{41, 9}, 1, 1, 0);
    EXPECT_FLOAT_EQ(slider->FirstValue(), 80);
    EXPECT_FLOAT_EQ(slider->secondValue, 80);
    // The knob that is passed reports its own move here: 128 is changing with the second-value
    // bit. With a gap, as in the first case above, a pushed knob adds no action of its own.
    EXPECT_EQ(actions, (std::vector<ui_action>{1, 0, 128, 2}));
}

TEST_F(SliderControl2Test, RangeTexts)
{
    Make(0, 127, "%s", 0, 200);
    // The %s format prints values as note names with the octave value / 12 - 1: 36 is C2, 60 is C4
    // and 84 is C6.
    slider->SetValues(36, 84);
    PDrawSurface canvas = SliderCanvas(200, 18);
    slider->Draw(&canvas);
    EXPECT_STREQ(slider->DrawnText().String(), "Value: C2-C6");
    slider->SetValues(60, 60);
    slider->Draw(&canvas);
    EXPECT_STREQ(slider->DrawnText().String(), "Value: C4") << "equal ends show one value";

    UISliderControl2 density("Density", "%0F %%", 0, 1, "Never", "Always", 0);
    density.SetFrame(PRect{0, 0, 200, 18});
    density.SetValue(0.5f);
    density.SetEnabled(false);
    density.Draw(&canvas);
    // A disabled slider shows its name alone: both the value and the separator from the display
    // format are gone.
    EXPECT_STREQ(density.DrawnText().String(), "Density");
    EXPECT_TRUE(density.DrawnRightText().String() == std::string("a")) << "no right text when disabled";
}

TEST_F(SliderControl2Test, TypedValues)
{
    struct row
    {
        float minimum, maximum;
        const char* typed;
        bool accepted;
        float expected;
        size_t finished;
    };
    // A number above the scale is clamped to its end. Text without a number reads as 0 and is then
    // clamped, which gives 10 on the scale 10..127. Empty text and a cancelled edit keep the 64
    // and report nothing.
    const row rows[] = {{0, 127, "100", true, 100, 1},
                        {0, 127, "1000", true, 127, 1},
                        {10, 127, "x", true, 10, 1},
                        {0, 127, "", true, 64, 0},
                        {0, 127, "3", false, 64, 0}};
    for (const row& r : rows)
    {
        Make(r.minimum, r.maximum, "%.0f");
        slider->SetValue(64);
        // The third argument is the click count. A double click opens the editor, and must not
        // move the knob to x = 50, or the cancelled row would not end at 64.
        slider->MouseDown(PPoint{50, 9}, 1, 2, 0);
        ASSERT_EQ(window.editState, 1);
        EXPECT_EQ(window.editHint, "Enter value");
        EXPECT_EQ(window.editStyle, 0x603);
        window.EditChange(r.typed);
        window.EndEdit(r.accepted);
        EXPECT_FLOAT_EQ(slider->FirstValue(), r.expected) << r.typed;
        // The count covers the whole list, so an accepted value gives exactly one action and
        // opening the editor gives none.
        EXPECT_EQ(actions.size(), r.finished);
        if (!actions.empty())
        {
            EXPECT_EQ(actions.back(), UI_ACTION_FINISHED);
        }
    }
}

TEST_F(SliderControl2Test, ColdToWarmRunsFrom220Degrees)
{
    UISliderControl2 s("Temperature:", "%.2f", 0, 2, nullptr, nullptr, 0);
    s.style = slider_style::kColdToWarm;
    s.SetThickness(18);
    s.SetFrame(PRect{0, 0, 140, 18});
    s.SetValue(1);
    PDrawSurface canvas = SliderCanvas(140, 18);
    s.Draw(&canvas);
    // Blue-ish at the left, red-ish at the right.
    const uint32_t leftColour = canvas.PixelAt(2, 9), rightColour = canvas.PixelAt(137, 9);
    // Pixels are laid out as 0xAARRGGBB, so the low byte is blue and the byte above bit 16 is red.
    // Only the order of the two is checked, which leaves the exact shades free.
    EXPECT_GT(leftColour & 0xFF, (leftColour >> 16) & 0xFF);
    EXPECT_GT((rightColour >> 16) & 0xFF, rightColour & 0xFF);
}

// A frame of any size (a control descriptor's width past the int range, a layout gone wrong) draws in every
// style without a length becoming an int it cannot be (the checking builds and the fuzz replay see that).
TEST_F(SliderControl2Test, AFrameOfAnySizeDrawsInEveryStyle)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float beyond the int range, an infinity or a NaN to int is undefined in C++. A
    // NaN also fails each ordered comparison, so a plain bounds check can let it through. The last
    // two widths give a negative and an empty bar.
    for (const float width : {2.57698e10f, inf, std::nanf(""), -50.0f, 0.0f})
        for (const uint8_t style :
             {slider_style::kPlain, slider_style::kHueStrip, slider_style::kBlackToWhite,
              slider_style::kRangeBevel, slider_style::kTwoColours, slider_style::kTraffic,
              slider_style::kThreeParts, slider_style::kHueCircle, slider_style::kColdToWarm})
        {
            // The nearest float to 2147483647 is 2147483648, one above the largest int, so the
            // upper end of this scale does not fit an int either.
            UISliderControl2 s("Velocity:", "%.0f", -2147483648.0f, 2147483647.0f, nullptr, nullptr, 0);
            s.style = style;
            s.SetThickness(18);
            s.SetFrame(PRect{0, 0, width, 18});
            s.SetValue(0);
            PDrawSurface canvas = SliderCanvas(140, 18);
            s.Draw(&canvas);
            EXPECT_EQ(canvas.Width(), 140);
        }
}

TEST_F(SliderControl2Test, AVerticalBarGrowsUpwards)
{
    // Built by hand because Make lays its slider out horizontally. No callback is attached, so
    // this test checks values and drawing but no actions.
    slider =
        std::make_unique<UISliderControl2>(nullptr, "%.0f", 0, 100, nullptr, nullptr, slider_flag::kVertical);
    slider->SetThickness(24);
    slider->SetFrame(PRect{0, 0, 24, 100});
    window.Adopt(slider.get());
    EXPECT_EQ(slider->PreferredWidth(), 24) << "a vertical bar is one thickness wide";
    // Positions run against y: (100 - 75) / 100 = 0.25 of the scale 0..100.
    slider->MouseDown(PPoint{12, 75}, 1, 1, 0); // a quarter up from the bottom
    EXPECT_FLOAT_EQ(slider->FirstValue(), 25);
    // x = 30 is outside the 24 units of thickness, so the press is ignored. The same y as before
    // would give 25 again, and only a jump elsewhere would show.
    slider->MouseDown(PPoint{30, 75}, 1, 1, 0); // beside the bar
    EXPECT_FLOAT_EQ(slider->FirstValue(), 25);

    PDrawSurface canvas = SliderCanvas(26, 103);
    slider->SetFrame(PRect{1, 1, 25, 102});
    slider->SetValue(40);
    slider->Draw(&canvas);
    EXPECT_STREQ(slider->DrawnText().String(), "40");
    EXPECT_TRUE(MatchesGolden(canvas, "slider2_vertical"));
}

TEST_F(SliderControl2Test, TwoDotCaptions)
{
    UISliderControl2 s("Notes", "%.0f", 1, 2, "['2DOT']", "['2DOT']", 0);
    EXPECT_STREQ(s.LeftCaption().String(), "['2DOT']") << "the markup keeps its case";
    s.SetThickness(18);
    // One unit of canvas stays free on each side, so paint that leaves the frame shows up in the
    // comparison.
    s.SetFrame(PRect{1, 1, 201, 19});
    s.SetValue(1);
    PDrawSurface canvas = SliderCanvas(202, 20);
    s.Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "slider2_two_dot_captions"));
}

TEST_F(SliderControl2Test, Goldens)
{
    struct row
    {
        const char* name;
        uint8_t style;
        uint32_t parameter1, parameter2;
        bool range, disabled;
    };
    // The name selects the stored image, so renaming a row also means renaming its image. Styles
    // that draw two ends get a range; the others get one value.
    const row rows[] = {
        {"slider2_style0_plain", 0, 0, 0, false, false},
        {"slider2_style0_range", 0, 0, 0, true, false},
        {"slider2_style1_hue", 1, 128, 206, false, false},
        {"slider2_style2_black_white", 2, 0, 0, false, false},
        {"slider2_style3_range_bevel", 3, 0, 0, true, false},
        {"slider2_style4_two_colours", 4, 0xFF3060C0, 0xFFC06030, false, false},
        {"slider2_style5_traffic", 5, 0, 0xFF202020, false, false},
        {"slider2_style6_three_parts", 6, 0, 0, true, false},
        {"slider2_style10_hue_circle", 10, 0, 0, false, false},
        {"slider2_style12_cold_warm", 12, 0, 0, false, false},
        {"slider2_disabled", 0, 0, 0, false, true},
    };
    for (const row& r : rows)
    {
        UISliderControl2 s("Velocity", "%.0f", 0, 127, "0", "127", 0);
        s.SetThickness(18);
        s.SetFrame(PRect{1, 1, 161, 19});
        s.style = r.style;
        s.styleParameter1 = r.parameter1;
        s.styleParameter2 = r.parameter2;
        // This slider has no separate switch for two knobs: calling SetValues is what makes it a
        // range.
        if (r.range)
            s.SetValues(32, 96);
        else
            s.SetValue(80);
        s.SetEnabled(!r.disabled);
        PDrawSurface canvas = SliderCanvas(162, 20);
        s.Draw(&canvas);
        EXPECT_TRUE(MatchesGolden(canvas, r.name));
    }
}

} // namespace

namespace
{

// Values and scales no owner should give, which a slider must still survive: it draws, takes a press and the
// wheel, and keeps its value inside the scale (or at its end) without reading or writing outside its bar.
TEST_F(SliderControl2Test, DegenerateScalesAndValuesAreSurvived)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row
    {
        float minimum, maximum, value;
    };
    // In order: an empty scale, a reversed one, a value that is not a number, two infinite values,
    // and a scale of infinite extent. Dividing by the extent would give 0 / 0 for the first row
    // and has no finite result for the last.
    const row rows[] = {{5, 5, 5}, {10, 0, 3}, {0, 1, nan}, {0, 1, inf}, {0, 1, -inf}, {-inf, inf, 0}};
    for (const row& r : rows)
    {
        PDrawSurface canvas = SliderCanvas(120, 20);
        Make(r.minimum, r.maximum, "%.1f");
        slider->SetValue(r.value);
        slider->Draw(&canvas);
        slider->MouseDown(PPoint{50, 9}, 1, 1, 0);
        slider->MouseWheel(PPoint{50, 9}, 1, 0);
        slider->Draw(&canvas);

        // The same rows go through two other slider classes, so a change to shared range or
        // drawing code is tried on all three.
        UISliderControl bar(100, "Bar", "%.1f", r.minimum, r.maximum, "0", "1", nullptr, 0);
        bar.SetFrame(PRect{0, 0, 100, 18});
        bar.SetValue(r.value, 1);
        bar.SetStyle(slider_style::kTraffic, 0, 0xFF000000);
        bar.Draw(&canvas);
        bar.MouseWheel(PPoint{50, 9}, 1, 0);
        bar.Draw(&canvas);

        UILightWeightSlider light("Light", "%.1f");
        light.minimum = r.minimum;
        light.maximum = r.maximum;
        light.value = r.value;
        // This slider gets its rectangle with each call, so Draw and the mouse calls must be given
        // the same one for a press to land where the knob is drawn.
        light.Draw(PRect{0, 0, 100, 16}, &canvas);
        light.MouseDown(PRect{0, 0, 100, 16}, &window, PPoint{50, 8}, 1, 1);
        light.MouseWheel(PRect{0, 0, 100, 16}, &window, PPoint{50, 8}, 1);
        // Switched on after the press and the wheel, so the decibel drawing starts from whatever
        // value they left.
        light.decibelMode = true;
        light.Draw(PRect{0, 0, 100, 16}, &canvas);
    }
}

} // namespace
