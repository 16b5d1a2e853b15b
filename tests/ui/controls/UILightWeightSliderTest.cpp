/*
 * Checks a slider that has no place of its own: the rectangle, and for mouse events the window
 * too, come with each call. The fixture records what changeCallback receives, and the tests
 * compare that list with the slider's value after presses, drags, wheel steps and resets. Drag
 * points and held keys have to be set before MouseDown, because it runs the whole drag before it
 * returns. The remaining tests cover decibel scaling, value texts, the empty state, bound
 * variables and the drawing.
 */
#include "ui/controls/UILightWeightSlider.h"

#include "tests/support/GoldenImage.h"
#include "tests/ui/controls/SliderFixtures.h"

#include <cmath>
#include <vector>

namespace
{

// One callback call. In these tests a press reports action 1, a drag step or a reset 0, and the
// end of a drag or a wheel step 2.
struct report
{
    int action;
    float value;
};

class LightWeightSliderTest : public SliderTest
{
protected:
    // Every change the slider reports, in order.
    void Listen(UILightWeightSlider& slider)
    {
        // The list belongs to the fixture and not to the slider, so a loop that makes a slider for
        // each row has to clear it between rows.
        slider.changeCallback = [this](UILightWeightSlider*, int action, float value) {
            reports.push_back({action, value});
        };
    }

    // With a width of 100 from x 10, a position reads as a percentage: x 60 is the middle, x 20 is
    // one tenth.
    const PRect rect{10, 20, 110, 36}; // 100 wide
    std::vector<report> reports;
};

TEST_F(LightWeightSliderTest, APressSetsTheValueUnderTheIntegerRule)
{
    struct row
    {
        float minimum, maximum;
        float atFraction;
        float expected;
    };
    // The size of the range alone does not decide the rounding: -4 to 4 and 0 to 8 both span 8,
    // yet the first gives whole numbers and the second keeps 4.8.
    const row rows[] = {
        {0, 127, 0.5f, 63},                        // 63.5 rounded down: ranges above 20 are whole numbers
        {-4, 4, 0.6f, 0},                          // 0.8 rounded down: the transposition range is whole too
        {0, 1, 0.25f, 0.25f},                      // small ranges keep the exact value
        {0, 8, 0.6f, 4.8f},   {0, 127, 1.3f, 127}, // outside the bar the position is clamped
        {0, 127, -0.2f, 0},
    };
    for (const row& r : rows)
    {
        UILightWeightSlider slider("Velocity", "%.1f");
        slider.minimum = r.minimum;
        slider.maximum = r.maximum;
        Listen(slider);
        reports.clear();
        slider.MouseDown(rect, &window, PPoint{rect.left + r.atFraction * 100, 25}, 1, 1);
        EXPECT_NEAR(slider.value, r.expected, 1e-5)
            << r.minimum << ".." << r.maximum << " at " << r.atFraction;
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].action, 1);
        EXPECT_EQ(slider.LastRect(), rect);
    }
}

TEST_F(LightWeightSliderTest, ResetsByButtonAndCtrl)
{
    struct row
    {
        int buttons;
        uint32_t modifiers;
        float expected;
    };
    // The pointer stays at x 30, one fifth of the bar, so none of these results can come from its
    // position. The middle is not rounded down either, although a press in this range would be.
    const row rows[] = {
        {2, 0, 63.5f},                    // right button: the middle, exactly
        {2, key_modifier::kControl, 127}, // Ctrl + right: the maximum
        {1, key_modifier::kControl, 0},   // Ctrl + left: the minimum
    };
    for (const row& r : rows)
    {
        UILightWeightSlider slider("Pan", "%.0f");
        slider.maximum = 127;
        slider.value = 20;
        Listen(slider);
        reports.clear();
        // Set for each row, 0 included, because held keys would otherwise carry over from the row
        // before.
        keys.Hold(r.modifiers);
        window.invalidated.clear();
        slider.MouseDown(rect, &window, PPoint{30, 25}, r.buttons, 1);
        EXPECT_FLOAT_EQ(slider.value, r.expected);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].action, 0);
        ASSERT_EQ(window.invalidated.size(), 1u);
        EXPECT_EQ(window.invalidated[0], rect);
    }
}

TEST_F(LightWeightSliderTest, TheOtherButtonCallbackTakesRightPresses)
{
    UILightWeightSlider slider("Pan", "%.0f");
    slider.maximum = 127;
    slider.value = 20;
    Listen(slider);
    std::vector<report> other;
    slider.otherButtonCallback = [&](UILightWeightSlider*, int action, float value) {
        other.push_back({action, value});
    };
    slider.MouseDown(rect, &window, PPoint{30, 25}, 2, 1);
    EXPECT_FLOAT_EQ(slider.value, 20);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].action, 1);
    // The callback is told about the press only: it gets 0 and not the slider's current 20.
    EXPECT_EQ(other[0].value, 0);
}

TEST_F(LightWeightSliderTest, ADragReportsEveryStepAndTheEnd)
{
    UILightWeightSlider slider("Velocity", "%.0f");
    slider.maximum = 127;
    float bound = 5;
    slider.Bind(bound);
    Listen(slider);
    DragThrough({{60, 25}, {85, 25}, {200, 25}});
    slider.MouseDown(rect, &window, PPoint{20, 25}, 1, 1);
    ASSERT_EQ(reports.size(), 5u);
    // The press at x 20 gives 12.7, so 12. The steps give 63.5, so 63, then 95.25, so 95, and x
    // 200 is clamped to 127. The end repeats the last value with action 2.
    const report expected[] = {{1, 12}, {0, 63}, {0, 95}, {0, 127}, {2, 127}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(reports[i].action, expected[i].action) << i;
        EXPECT_FLOAT_EQ(reports[i].value, expected[i].value) << i;
    }
    EXPECT_FLOAT_EQ(bound, 127) << "every change reaches the owner's variable";
    EXPECT_GE(window.drawnNow, 4) << "the press and each step paint at once";
}

TEST_F(LightWeightSliderTest, ADragBackToThePressValueReportsNoEnd)
{
    UILightWeightSlider slider("Velocity", "%.0f");
    slider.maximum = 127;
    Listen(slider);
    // The values run 12, 63, 12. The end is compared with the value the press set, not with the
    // one before the press, so nothing is left to report.
    DragThrough({{60, 25}, {20, 25}});
    slider.MouseDown(rect, &window, PPoint{20, 25}, 1, 1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports.back().action, 0);
}

TEST_F(LightWeightSliderTest, ShiftMakesTheDragFiftyTimesFiner)
{
    UILightWeightSlider slider("Gain", "%.3f");
    slider.value = 0.5f; // knob at x = 60
    Listen(slider);
    keys.Hold(key_modifier::kShift);
    DragThrough({{110, 25}});
    // Without Shift the press at x 20 would have set 0.1. With it the drag counts from the knob at
    // 60, so reaching 110 is 50 units, or one after the division: 0.5 + 0.01.
    slider.MouseDown(rect, &window, PPoint{20, 25}, 1, 1);
    // Shift at the press keeps the value and anchors at the knob; 50 units right move it by 1.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FLOAT_EQ(reports[0].value, 0.5f);
    EXPECT_NEAR(reports[1].value, 0.51f, 1e-5);
    EXPECT_EQ(reports[2].action, 2);
}

TEST_F(LightWeightSliderTest, TheWheelStepsByTheRange)
{
    struct row
    {
        float minimum, maximum, value;
        bool decibel;
        float delta;
        float expected;
    };
    // The step is 0.01 for a range of 0 to 1, 1 for 0 to 127 and 0.05 in decibel mode. Only the
    // sign of the delta counts, so -3 still moves one step. 64.5 becomes 65.5 and is rounded down
    // to 65. In a reversed range a positive delta still raises the number.
    const row rows[] = {
        {0, 1, 0.5f, false, 1, 0.51f}, {0, 1, 0.5f, false, -3, 0.49f}, {0, 127, 64, false, 1, 65},
        {0, 127, 127, false, 1, 127},  {0, 127, 64.5f, false, 1, 65},  {0, 4, 1, true, 1, 1.05f},
        {0, 4, 1, true, -1, 0.95f},    {0, 1, 0, false, -1, 0},        {1, 0, 0.5f, false, 1, 0.51f},
    };
    for (const row& r : rows)
    {
        UILightWeightSlider slider("x", "%.2f");
        slider.minimum = r.minimum;
        slider.maximum = r.maximum;
        slider.value = r.value;
        slider.decibelMode = r.decibel;
        Listen(slider);
        reports.clear();
        slider.MouseWheel(rect, &window, PPoint{30, 25}, r.delta);
        EXPECT_NEAR(slider.value, r.expected, 1e-5) << r.minimum << ".." << r.maximum << " " << r.value;
        // One report comes even where the value cannot move, as at 127 with the wheel going up.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].action, 2);
    }
}

TEST_F(LightWeightSliderTest, DecibelPositionsAndTexts)
{
    UILightWeightSlider slider("Volume", "%.2f");
    slider.decibelMode = true;
    slider.maximum = 4;
    // The bar runs from -60 dB to the maximum, here 20 * log10(4), about 12 dB. The value 1 is 0
    // dB, so it sits 60 of 72 decibels along, at about 0.83.
    EXPECT_NEAR(slider.PositionOf(1), 60.0f / (60.0f + 20 * std::log10(4.0f)), 1e-5);
    EXPECT_EQ(slider.PositionOf(0), 0) << "silence sits at the floor";
    EXPECT_EQ(slider.PositionOf(-1), 0);
    EXPECT_NEAR(slider.ValueAt(slider.PositionOf(2)), 2, 1e-4);
    EXPECT_EQ(slider.ValueAt(0), 0);

    struct row
    {
        float value;
        const char* text;
    };
    // Zero and negative values have no logarithm and get the infinity text. A tiny positive value
    // does not: 1e-5 would be -100 dB and is shown as the floor, -60.
    const row rows[] = {{1, "+0.0 dB"},          {4, "+12.0 dB"},
                        {0, "-\xE2\x88\x9E dB"}, {-0.5f, "-\xE2\x88\x9E dB"},
                        {1e-5f, "-60.0 dB"},     {0.5f, "-6.0 dB"}};
    for (const row& r : rows)
    {
        slider.value = r.value;
        EXPECT_STREQ(slider.ValueText().String(), r.text) << r.value;
    }

    Listen(slider);
    slider.value = 0.3f;
    // The last argument is the click count. The pointer at x 100 plays no part in the result.
    slider.MouseDown(rect, &window, PPoint{100, 25}, 1, 2);
    EXPECT_EQ(slider.value, 1) << "a double click goes back to 0 dB";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].action, 0);
}

TEST_F(LightWeightSliderTest, ValueTexts)
{
    // This format shows the value times 100, so 0.25 gives 25.0 followed by a percent sign.
    UILightWeightSlider percent("Swing", "%1F%%");
    percent.value = 0.25f;
    EXPECT_STREQ(percent.ValueText().String(), "25.0%");
    UILightWeightSlider whole("Channel %.0f", "");
    whole.value = 3;
    EXPECT_STREQ(whole.ValueText().String(), "Channel 3")
        << "an empty value format makes the label the format";
    // These conversions do not fit a number, and the exact result is left open: the test only asks
    // that some text comes back.
    UILightWeightSlider hostile("%s%s%n", "");
    hostile.value = 3;
    EXPECT_FALSE(hostile.ValueText().IsEmpty()) << "a label format is read safely, whatever it holds";
}

TEST_F(LightWeightSliderTest, EmptyOutsideTheRangeBlocksTheMouse)
{
    UILightWeightSlider slider("Min", "%.0f");
    slider.maximum = 127;
    // Below the minimum of 0, so with emptyWhenOutside set the slider counts as empty. Left and
    // right presses and the wheel must all leave the value alone and report nothing.
    slider.value = -1;
    slider.emptyWhenOutside = true;
    Listen(slider);
    EXPECT_STREQ(slider.ValueText().String(), "(empty)");
    slider.MouseDown(rect, &window, PPoint{60, 25}, 1, 1);
    slider.MouseDown(rect, &window, PPoint{60, 25}, 2, 1);
    slider.MouseWheel(rect, &window, PPoint{60, 25}, 1);
    EXPECT_EQ(slider.value, -1);
    EXPECT_TRUE(reports.empty());
    slider.value = 10;
    slider.MouseWheel(rect, &window, PPoint{60, 25}, 1);
    EXPECT_EQ(slider.value, 11) << "back in the range it works again";
}

TEST_F(LightWeightSliderTest, ADrawReadsTheBoundVariableFirst)
{
    UILightWeightSlider slider("Velocity", "%.0f");
    slider.maximum = 127;
    float bound = 5;
    slider.Bind(bound);
    PDrawSurface canvas = SliderCanvas(120, 40);
    // Changed without telling the slider, which picks the new value up in Draw. The value text
    // follows from then on.
    bound = 90;
    slider.Draw(rect, &canvas);
    EXPECT_EQ(slider.value, 90);
    EXPECT_STREQ(slider.ValueText().String(), "90");
}

TEST_F(LightWeightSliderTest, Goldens)
{
    struct row
    {
        const char* name;
        bool decibel;
        float value;
        bool empty;
    };
    // The last row uses -1, outside its range of 0 to 1, to get the empty look. The decibel row
    // uses 1, which is 0 dB, with a maximum of 4.
    const row rows[] = {{"lightweight_slider_linear", false, 0.25f, false},
                        {"lightweight_slider_decibel", true, 1, false},
                        {"lightweight_slider_empty", false, -1, true}};
    for (const row& r : rows)
    {
        UILightWeightSlider slider("Velocity", r.decibel ? "%.2f" : "%1F%%");
        slider.decibelMode = r.decibel;
        slider.maximum = r.decibel ? 4 : 1;
        slider.value = r.value;
        slider.emptyWhenOutside = r.empty;
        // The toolkit's own slider colours: the track headers' entries belong to the editor.
        slider.barColor = 0xE40000;
        slider.fillColor = 0xE50000;
        slider.textColor = 0xE60000;
        PDrawSurface canvas = SliderCanvas(122, 20);
        // The rectangle leaves one unit free on each side of the 122 by 20 canvas, so anything
        // painted past the slider's edge shows up in the image.
        slider.Draw(PRect{1, 1, 121, 19}, &canvas);
        EXPECT_TRUE(MatchesGolden(canvas, r.name));
    }
}

} // namespace
