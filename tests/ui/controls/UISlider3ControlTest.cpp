/*
 * Tests a slider that splits a maximum into three amounts with two knobs on one inner slider. The
 * fixture puts the control in a test window and records its two outputs: the messages the window
 * collects and the actions the callback gets. The tests set amounts by code, send mouse input
 * straight to the inner slider and compare both outputs. The golden test compares drawn pixels
 * with stored images instead.
 */
#include "ui/controls/UISlider3Control.h"

#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/controls/SliderFixtures.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"

#include <memory>
#include <vector>

namespace
{

class Slider3Test : public SliderTest
{
protected:
    UISlider3Control* Make(const char* label, float maximum)
    {
        const PMessage message(0x736C3333); // 'sl33'
        slider = std::make_unique<UISlider3Control>(129, label, "%.0f", 0, maximum, &message);
        slider->SetFrame(PRect{0, 0, 129, 18});
        slider->innerSlider->SetHeight(18);
        slider->innerSlider->SetFrame(PRect{0, 0, 129, 18});
        window.Adopt(slider.get());
        slider->changeCallback = [this](UISlider3Control*, int action) { actions.push_back(action); };
        return slider.get();
    }

    float Posted(size_t index, const char* name) const
    {
        // A field that FindFloat does not fill in leaves -999, an amount outside these scales, so
        // the comparison fails instead of passing by chance.
        float value = -999;
        window.posted.at(index)->FindFloat(name, &value);
        return value;
    }

    std::unique_ptr<UISlider3Control> slider;
    std::vector<int> actions;
};

TEST_F(Slider3Test, ThePressPostsTheThreeAmounts)
{
    Make("Split", 128);
    slider->SetValue(16);
    // The second amount counts from the far end: 32 of 128 puts its knob at (128 - 32) / 128 =
    // 0.75 and leaves 128 - 16 - 32 = 80 for the third.
    slider->innerSlider->SetSecondValue(32);
    EXPECT_TRUE(window.posted.empty()) << "values set by code are silent";
    // A press on the second knob (at 0.75 of the bar) at the same place: amounts unchanged.
    slider->innerSlider->MouseDown(PPoint{1 + 129 * 0.75f, 9}, 1, 1, 0);
    ASSERT_FALSE(window.posted.empty());
    EXPECT_FLOAT_EQ(Posted(0, "value1"), 16);
    EXPECT_FLOAT_EQ(Posted(0, "value2"), 32);
    EXPECT_FLOAT_EQ(Posted(0, "value3"), 80);
    int32_t event = 0;
    window.posted[0]->FindInt32("event", &event);
    EXPECT_EQ(event, 129) << "the message keeps the second-value bit";
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0], 1) << "the callback gets the action without it";
    void* pointer = nullptr;
    window.posted[0]->FindPointer("slidercontrol", &pointer);
    EXPECT_EQ(pointer, slider.get());
}

TEST_F(Slider3Test, TheFirstAmountIsRoundedLikeItsLabel)
{
    Make("Split %.0f", 128);
    slider->SetValue(10.6f);
    slider->innerSlider->SetSecondValue(20);
    slider->innerSlider->MouseWheel(PPoint{10, 9}, 0, 0); // a report without a move
    ASSERT_FALSE(window.posted.empty());
    EXPECT_FLOAT_EQ(Posted(0, "value1"), 11);
    // The third amount is worked out from the rounded first, so it is 97 and not 97.4, and the
    // three posted amounts still add up to 128.
    EXPECT_FLOAT_EQ(Posted(0, "value3"), 128 - 11 - 20);
}

TEST_F(Slider3Test, SetValueClampsAndADisabledSliderStillForwards)
{
    Make("Split", 128);
    slider->SetValue(500);
    EXPECT_FLOAT_EQ(slider->Value1(), 128);
    slider->SetEnabled(false);
    EXPECT_FALSE(slider->innerSlider->IsEnabled());
    // Mode 3 sets the value silently, so the one action counted below comes from the wheel.
    slider->innerSlider->SetValue(5, 3);
    slider->innerSlider->MouseWheel(PPoint{10, 9}, 3, 0);
    EXPECT_EQ(actions.size(), 1u) << "changes still reach the callback";
}

TEST_F(Slider3Test, Golden)
{
    for (const bool enabled : {true, false})
    {
        UISlider3Control s(160, "Rhythm", "%.0f", 0, 128, nullptr);
        s.innerSlider->SetHeight(18);
        // The frame sits one unit inside the canvas, so paint that spills over its edge shows in
        // the image.
        s.innerSlider->SetFrame(PRect{1, 1, 161, 19});
        s.SetValue(32);
        s.innerSlider->SetSecondValue(48);
        s.SetEnabled(enabled);
        PDrawSurface canvas = SliderCanvas(162, 20);
        DrawElementTree(&canvas, s.innerSlider, canvas.Bounds());
        EXPECT_TRUE(MatchesGolden(canvas, enabled ? "slider3" : "slider3_disabled"));
    }
}

} // namespace
