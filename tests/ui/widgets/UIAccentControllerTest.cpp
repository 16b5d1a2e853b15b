/*
 * Drives an accent selector with simulated mouse input and checks that its buttons, its slider and
 * its stored setting agree. One signed number carries the setting: -1, -2 and -3 are the strong,
 * medium and weak accents, and 0 to 127 is a plain velocity. The rig lays the selector out in a
 * test window, since clicks and drags are aimed by the frames of the controls. It also records the
 * setting at every callback, so a test can tell user changes from silent updates.
 */
#include "ui/widgets/UIAccentController.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// The selector laid out in a headless window, with every callback's reading of the setting recorded.
struct AccentRig
{
    explicit AccentRig(signed char start)
    {
        root->SetFrame(PRect(0, 0, 600, 100));
        window.Adopt(root);
        accent =
            new UIAccentController(start, [this](UIAccentController* c) { heard.push_back(c->velocity); });
        root->AddChild(accent);
        accent->CalculateGroupLimits();
        const float height = std::max(1.0f, accent->PreferredHeight());
        accent->SetFrame(PRect(0, 0, 600, height));
        // LayoutChildren returning true asks for another round, with the limits computed afresh in
        // between. Six passes are the cap, so a layout that does not settle cannot hang the test.
        for (int pass = 0; pass < 6 && accent->LayoutChildren(600, height); ++pass)
            accent->CalculateGroupLimits();
    }
    // Deletes the tree while the window and theme still exist, as members are destroyed after this
    // body. The selector goes with its parent and must not be deleted separately.
    ~AccentRig() { delete root; }

    void Click(UIButton* button)
    {
        const PRect f = button->GetFrame();
        const PPoint centre((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        button->MouseDown(centre, 1, 1, 0);
        button->MouseUp(centre);
    }
    // Presses the bar at a fraction of its width and drags to another.
    void Slide(float from, float to)
    {
        UISliderControl* s = accent->slider;
        const PRect f = s->GetFrame();
        // Keeps the press inside the bar: two units below its top, or half the bar's height if
        // that is less.
        const float y = f.top + std::min(2.0f, s->BarHeight() / 2);
        auto at = [&](float fraction) { return PPoint(f.left + 1 + fraction * f.Width(), y); };
        // Has to be filled before the press, because MouseDown runs the whole drag from these
        // points. They are cleared afterwards so that a later press does not replay them.
        window.trackPoints = {at(to)};
        s->MouseDown(at(from), 1, 1, 0);
        window.trackPoints.clear();
    }
    // Which of weak, medium, strong and velocity are on, as "WMSV" with '-' for off.
    std::string Selection() const
    {
        std::string out;
        const char marks[] = "WMSV";
        int i = 0;
        // The index advances for an off button too, which keeps each letter tied to its place:
        // medium alone gives "-M--".
        for (UIButton* b :
             {accent->weakButton, accent->mediumButton, accent->strongButton, accent->velocityButton})
            out += b->GetState() != 0 ? marks[i++] : (++i, '-');
        return out;
    }

    // Comes first so that the theme is in place before the window and the elements are created,
    // and outlasts them.
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    UIAccentController* accent = nullptr;
    std::vector<int> heard;
};

TEST(UIAccentController, StartingSettingPicksTheButtonAndTheKnob)
{
    // Covers both ends of signed char. A negative number that is no accent code, such as -5,
    // selects no button and leaves the knob at 0.
    const struct
    {
        int start;
        const char* selection;
        float knob;
    } cases[] = {
        {-1, "--S-", 127}, {-2, "-M--", 100},  {-3, "W---", 80}, {64, "---V", 64},
        {0, "---V", 0},    {127, "---V", 127}, {-5, "----", 0},  {-128, "----", 0},
    };
    for (const auto& c : cases)
    {
        AccentRig rig(static_cast<signed char>(c.start));
        SCOPED_TRACE(c.start);
        EXPECT_EQ(rig.Selection(), c.selection);
        EXPECT_FLOAT_EQ(rig.accent->slider->RawValue(), c.knob);
        EXPECT_FLOAT_EQ(rig.accent->slider->Position1(), c.knob / 127);
        EXPECT_EQ(rig.accent->velocity, c.start);
        EXPECT_TRUE(rig.heard.empty()) << "building it is no user change";
    }
}

TEST(UIAccentController, ButtonsSetTheAccentAndMoveTheKnobSilently)
{
    // The values index the button array below, so both must keep the same order.
    enum Press
    {
        Weak,
        Medium,
        Strong,
        Velocity
    };
    // Second row traced: Strong stores -1 and moves the knob to 127, then Velocity stores the 127
    // it finds there, so the 90 from the start is gone. Each press adds exactly one entry to the
    // heard list; a callback caused by the knob's own move would add another.
    const struct
    {
        int start;
        std::vector<Press> presses;
        std::vector<int> heard;
        const char* selection;
        float knob;
    } cases[] = {
        // The knob follows the accent; pressing "Velocity:" afterwards keeps what it shows.
        {90, {Strong}, {-1}, "--S-", 127},    {90, {Strong, Velocity}, {-1, 127}, "---V", 127},
        {-5, {Weak}, {-3}, "W---", 80},       {64, {Medium, Weak}, {-2, -3}, "W---", 80},
        {-2, {Velocity}, {100}, "---V", 100},
    };
    for (const auto& c : cases)
    {
        AccentRig rig(static_cast<signed char>(c.start));
        SCOPED_TRACE(c.start);
        if (c.start >= 0) rig.accent->slider->SetValue(static_cast<float>(c.start), 3);
        UIButton* buttons[] = {rig.accent->weakButton, rig.accent->mediumButton, rig.accent->strongButton,
                               rig.accent->velocityButton};
        for (Press p : c.presses)
            rig.Click(buttons[p]);
        EXPECT_EQ(rig.heard, c.heard);
        EXPECT_EQ(rig.accent->velocity, c.heard.back());
        EXPECT_EQ(rig.Selection(), c.selection);
        EXPECT_FLOAT_EQ(rig.accent->slider->RawValue(), c.knob);
        EXPECT_TRUE(rig.window.posted.empty()) << "the slider has no message to post";
    }
}

TEST(UIAccentController, MovingTheSliderChoosesAPlainVelocity)
{
    for (int start : {-1, -2, -3, -5, 10})
    {
        AccentRig rig(static_cast<signed char>(start));
        SCOPED_TRACE(start);
        rig.Slide(0.25f, 0.5f);
        EXPECT_EQ(rig.Selection(), "---V");
        // Stops here when no callback came, since back() on an empty vector is undefined.
        ASSERT_FALSE(rig.heard.empty());
        // Every call of the slider's callback (press, drag, release) stores the shown integer.
        const float shown = rig.accent->slider->GetValue();
        EXPECT_EQ(shown, std::floor(shown));
        EXPECT_EQ(rig.accent->velocity, static_cast<int>(shown));
        EXPECT_EQ(rig.heard.back(), static_cast<int>(shown));
        // Half of 127 is 63.5. The margin of 1.5 allows for the whole-number value and for the
        // one-unit shift in the press position.
        EXPECT_NEAR(shown, 63.5f, 1.5f);
        // No accent code may slip out during the drag, even when the selector started on one.
        for (int v : rig.heard)
            EXPECT_GE(v, 0);
    }

    // From the ends of the bar the setting stays within 0..127.
    AccentRig rig(-1);
    // The drag ends half a bar width beyond the right end, and the next one as far beyond the
    // left, so both limits have to hold.
    rig.Slide(0.9f, 1.5f);
    EXPECT_EQ(rig.accent->velocity, 127);
    rig.Slide(0.1f, -0.5f);
    EXPECT_EQ(rig.accent->velocity, 0);
    EXPECT_EQ(rig.Selection(), "---V");
}

TEST(UIAccentController, DestroyedWithItsPanel)
{
    int calls = 0;
    // Has no parent here, so the test deletes it directly. Neither building nor destroying it may
    // call back.
    auto* accent = new UIAccentController(-2, [&](UIAccentController*) { ++calls; });
    delete accent;
    EXPECT_EQ(calls, 0);
}

} // namespace
