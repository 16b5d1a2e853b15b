/*
 * Drives UIValueSelector through its public calls in a headless window and checks what it stores,
 * shows and reports. A test builds one or more rigs, usually calls Setup for range, grid, step,
 * format and unit, and then sends values, presses, wheel or trackpad steps, or typed text. The
 * window plays back scripted pointer positions, press times and menu answers, so a drag or a held
 * press runs to its end inside one MouseDown call. Results are read from the stored value and from
 * two counters, one for changes and one for finished gestures.
 */
#include "ui/controls/UIValueSelector.h"

#include "framework/PValue.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIWidgetClock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ui_value_selector_test
{

namespace
{

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// A selector of type T in a headless window, framed at (10, 10) to (110, 30), with a virtual clock that
// records the pauses instead of sleeping.
template <typename T> struct SelectorRig
{
    explicit SelectorRig(uint32_t options)
    {
        // Both hooks capture this, so a rig must not be moved, and the destructor has to take them
        // out again. With two rigs alive, the one built later supplies the time.
        widget_clock::Replace([this] { return now; }, [this](int ms) { pauses.push_back(ms); });
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        selector = new UIValueSelector<T>(options);
        root->AddChild(selector);
        selector->SetFrame(PRect(10, 10, 110, 30));
        selector->fOnChange = [this](UIValueSelector<T>*) { ++changes; };
        selector->fOnChangeDone = [this](UIValueSelector<T>*) { ++done; };
    }
    ~SelectorRig()
    {
        // Root is deleted while the window and the theme still exist; the selector is its child
        // and goes with it.
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIValueSelector<T>* selector = nullptr;
    int changes = 0;
    int done = 0;
    int64_t now = 1000000;
    std::vector<int> pauses;
};

// A remainder of at least half the granularity moves the value outward. For 3 the integer half is
// 1, so 4 (remainder 1) goes to 6; for 4 the half is 2, so 5 (remainder 1) goes back to 4.
// Granularity 0 leaves whole numbers as they are.
TEST(UIValueSelector, ValuesSnapToTheGridBeforeTheyAreClamped)
{
    struct Case
    {
        int granularity;
        int in;
        int out;
    };
    // Integer halving: 5 / 2 = 2, so a remainder of 2 already rounds away from zero.
    const Case cases[] = {{5, 7, 10},  {5, 6, 5}, {5, -7, -10}, {5, -6, -5},
                          {5, 10, 10}, {0, 7, 7}, {3, 4, 6},    {4, 5, 4}};
    for (const Case& c : cases)
    {
        SelectorRig<int> rig(0);
        rig.selector->Setup(-100, 100, c.granularity, 1, "%d", nullptr);
        rig.selector->SetValue(c.in);
        EXPECT_EQ(rig.selector->GetValue(), c.out) << c.granularity << " " << c.in;
        SelectorRig<short> small(0);
        small.selector->Setup(-100, 100, static_cast<short>(c.granularity), 1, "%d", nullptr);
        small.selector->SetValue(static_cast<short>(c.in));
        EXPECT_EQ(small.selector->GetValue(), c.out) << "short " << c.granularity << " " << c.in;
    }

    struct FloatCase
    {
        float granularity;
        float in;
        float out;
    };
    // Floats halve exactly: half of 5 is 2.5, so 7 falls back to 5 while 7.5 reaches 10. With
    // granularity 0 a float still comes out whole, 2.4 as 2.
    const FloatCase floats[] = {{5, 7, 5},   {5, 7.5f, 10},   {5, -7.5f, -10},
                                {5, -7, -5}, {0.5f, 0.2f, 0}, {0, 2.4f, 2}};
    for (const FloatCase& c : floats)
    {
        SelectorRig<float> rig(0);
        rig.selector->Setup(-100, 100, c.granularity, 1, "%d", nullptr);
        rig.selector->SetValue(c.in);
        EXPECT_FLOAT_EQ(rig.selector->GetValue(), c.out) << c.granularity << " " << c.in;
    }
    // A bound that is no multiple of the grid can still be stored.
    SelectorRig<int> rig(0);
    // 14 has remainder 4 on a grid of 5, so it goes to 15 and the clamp brings it to 12. Clamped
    // first, 12 would then snap up to 15 and leave the range.
    rig.selector->Setup(0, 12, 5, 1, "%d", nullptr);
    rig.selector->SetValue(14);
    EXPECT_EQ(rig.selector->GetValue(), 12);
}

TEST(UIValueSelector, ReversedRangesClampLikeOrderedOnes)
{
    for (auto [lo, hi] : {std::pair{10, 0}, std::pair{0, 10}})
    {
        SelectorRig<int> rig(0);
        rig.selector->Setup(lo, hi, 1, 1, "%d", nullptr);
        rig.selector->SetValue(-3);
        EXPECT_EQ(rig.selector->GetValue(), 0);
        rig.selector->SetValue(30);
        EXPECT_EQ(rig.selector->GetValue(), 10);
    }
    // The text look ignores presses and the wheel on a reversed range.
    SelectorRig<int> text(VALUESEL_TEXT_LOOK);
    text.selector->Setup(10, 0, 1, 1, "%d", nullptr);
    // 5 lies inside the range with room on both sides, so a wheel step that was taken would show
    // as 4 or 6.
    text.selector->SetValue(5);
    text.selector->MouseWheel(PPoint(20, 20), 1, 0);
    text.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_EQ(text.selector->GetValue(), 5);
    EXPECT_EQ(text.changes + text.done, 0);
}

TEST(UIValueSelector, LabelsCarryTheUnitMadePluralExceptForOne)
{
    // The sign does not count for the plural: -1 takes the singular like 1, while 0 takes the
    // plural.
    SelectorRig<int> rig(VALUESEL_PLURAL_UNIT);
    rig.selector->Setup(-12, 12, 1, 1, "%d", "semitone");
    const std::pair<int, const char*> cases[] = {
        {1, "1 semitone"}, {-1, "-1 semitone"}, {0, "0 semitones"}, {2, "2 semitones"}, {-2, "-2 semitones"}};
    for (auto [value, label] : cases)
    {
        rig.selector->SetValue(value);
        EXPECT_EQ(Text(rig.selector->Label()), label);
    }
    // Without the plural bit the unit stays as it is; the widest label is the longer bound's.
    SelectorRig<int> plain(0);
    plain.selector->Setup(-12, 5, 1, 1, "%d", "bar");
    plain.selector->SetValue(2);
    EXPECT_EQ(Text(plain.selector->Label()), "2 bar");
    EXPECT_EQ(Text(plain.selector->GetWidestLabel()), "-12 bar");
}

TEST(UIValueSelector, CustomTextShowsOnlyTheFormatterAndWalksBelowTheMaximum)
{
    SelectorRig<int> rig(0);
    // Records each value handed to the formatter. It is compared straight after Setup, before a
    // label is asked for, so the walk over the range must happen in Setup itself.
    std::vector<int> asked;
    rig.selector->SetTextConversion(
        [&](int v)
        {
            asked.push_back(v);
            static const char* names[] = {"C", "C#", "D", "D#", "E"};
            return PString(names[v % 5]);
        },
        [](const PString& text) { return text == "E" ? 4 : 0; });
    rig.selector->Setup(0, 4, 1, 1, nullptr, nullptr);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3})); // the maximum itself is never formatted
    // Straight after Setup the label is the widest text the walk has found; SetValue then replaces
    // it with the text of the value.
    EXPECT_EQ(Text(rig.selector->Label()), "C#");     // the first of the longest
    rig.selector->SetValue(2);
    EXPECT_EQ(Text(rig.selector->Label()), "D");
    // A step of 0 does not loop.
    rig.selector->Setup(0, 4, 1, 0, nullptr, nullptr);
    // With step 0 the walk gets no further than the minimum, so its text is the widest by default.
    EXPECT_EQ(Text(rig.selector->Label()), "C");
}

TEST(UIValueSelector, BoundTargetsHoldTheValueAndAnEqualValueNotifiesNobody)
{
    SelectorRig<int> rig(0);
    rig.selector->Setup(0, 100, 1, 1, "%d", nullptr);
    PValue item(5);
    int told = 0;
    item.AddListener([&](PValue*) { ++told; });
    int variable = 0;
    rig.selector->fDataItem = &item;
    // Once both targets are attached they hold the selector's 0: the selector's value wins over
    // the 5 that the item had before, and the item's listener hears of it.
    rig.selector->BindVariable(&variable);
    EXPECT_EQ(variable, 0);
    EXPECT_EQ(told, 1); // 5 -> 0
    rig.selector->SetValue(42);
    EXPECT_EQ(item.GetInt32(), 42);
    EXPECT_EQ(variable, 42);
    EXPECT_EQ(told, 2);
    rig.selector->SetValue(42);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(rig.changes + rig.done, 0); // the program's stores never call back
    // The item is changed directly, without the selector, and GetValue has to follow it.
    item.ChangeInt32(7);
    EXPECT_EQ(rig.selector->GetValue(), 7);
}

TEST(UIValueSelector, TextLookDragsFourPixelsPerUnitAndTwentyWithShift)
{
    SelectorRig<int> rig(VALUESEL_TEXT_LOOK);
    rig.selector->Setup(0, 100, 1, 1, "%d", nullptr);
    rig.selector->SetValue(50);
    // A click without movement changes nothing but still ends the gesture.
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 50);
    EXPECT_EQ(rig.changes, 0);
    EXPECT_EQ(rig.done, 1);

    // The press is at y 20 and 4 pixels make one step: 16 gives 51, 12 gives 52, and 28, which is
    // 8 pixels below the press, gives 48. Three moves report three changes but add one finished
    // gesture.
    rig.window.trackPoints = {PPoint(20, 16), PPoint(20, 12), PPoint(20, 28)};
    std::vector<int> seen;
    rig.selector->fOnChange = [&](UIValueSelector<int>* s) { seen.push_back(s->GetValue()); };
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_EQ(seen, (std::vector<int>{51, 52, 48}));
    EXPECT_EQ(rig.done, 2);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);

    // 4 pixels up add one step of 0.01. With 0x1 as the last argument a step takes 20 pixels, so 1
    // pixel adds 0.01 / 20 = 0.0005; at 4 pixels per step it would be 0.0025. The grid of 0.0001
    // is fine enough to keep the result.
    SelectorRig<float> percent(VALUESEL_TEXT_LOOK);
    percent.selector->Setup(0, 1, 0.0001f, 0.01f, "%.1p", nullptr);
    percent.selector->SetValue(0.5f);
    percent.window.trackPoints = {PPoint(20, 16)};
    percent.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_NEAR(percent.selector->GetValue(), 0.51f, 1e-4);
    percent.selector->SetValue(0.5f);
    percent.window.trackPoints = {PPoint(20, 19)};
    percent.selector->MouseDown(PPoint(20, 20), 1, 1, 0x1);
    EXPECT_NEAR(percent.selector->GetValue(), 0.5005f, 1e-4);
}

TEST(UIValueSelector, TextLookMenuStoresTheChosenNumber)
{
    SelectorRig<int> rig(VALUESEL_TEXT_LOOK);
    rig.selector->Setup(0, 100, 1, 1, "%d", nullptr);
    rig.selector->fMenuBuilder = [](UIPopUp* popUp)
    {
        popUp->AddItem(new UIMenuItem("Ten", PValue::Float(10)));
        popUp->AddItem(new UIMenuItem("Twenty", PValue::Float(20)));
    };
    // Answers the menu at once with its second item. The item holds a float, which the int
    // selector has to store as 20.
    rig.window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(1); };
    rig.selector->MouseDown(PPoint(20, 20), 2, 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 20);
    EXPECT_EQ(rig.changes, 1);
    ASSERT_EQ(rig.window.popUpPlaces.size(), 1u);
    EXPECT_EQ(rig.window.popUpPlaces[0].y, 30); // under the field
}

TEST(UIValueSelector, SpinArrowsRepeatFasterWhileHeld)
{
    SelectorRig<int> rig(0);
    rig.selector->Setup(0, 1000, 1, 1, "%d", nullptr);
    rig.window.pressDuration = 3000000;
    const PRect zone = rig.selector->ContentRect();
    rig.selector->MouseDown(PPoint(zone.right - 2, zone.top + 1), 1, 1, 0);
    const std::vector<int64_t>& t = rig.window.repeatTimes;
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[0], 0);
    // The gaps shrink by 10000 at a time: 200000, then 190000, then 180000, down to the 50000
    // checked below. One step goes with each recorded time, so the value equals the number of
    // entries; the maximum of 1000 leaves room for them.
    EXPECT_EQ(t[1], 200000);
    EXPECT_EQ(t[2], 390000);
    EXPECT_EQ(t[3], 570000);
    EXPECT_EQ(t[t.size() - 1] - t[t.size() - 2], 50000); // the fastest rate
    EXPECT_EQ(rig.selector->GetValue(), static_cast<int>(t.size()));
    EXPECT_EQ(rig.changes, 1); // without notify-while-tracking only at the release
    EXPECT_EQ(rig.done, 1);
    EXPECT_EQ(rig.selector->PressedPart(), 0);

    // The lower half steps down, and with notify-while-tracking every step is reported.
    SelectorRig<int> tracking(VALUESEL_NOTIFY_WHILE_TRACKING);
    tracking.selector->Setup(0, 10, 1, 1, "%d", nullptr);
    tracking.selector->SetValue(3);
    // Too short for a repeat, so a single step is made, from 3 to 2. The two changes are that step
    // and the report at the release.
    tracking.window.pressDuration = 1;
    const PRect z = tracking.selector->ContentRect();
    tracking.selector->MouseDown(PPoint(z.right - 2, z.bottom - 2), 1, 1, 0);
    EXPECT_EQ(tracking.selector->GetValue(), 2);
    EXPECT_EQ(tracking.changes, 2);
}

TEST(UIValueSelector, SpinLookSecondaryDragCrossesTheRangeIn200Pixels)
{
    SelectorRig<int> rig(0);
    rig.selector->Setup(0, 127, 1, 1, "%d", nullptr);
    rig.window.mouse = PPoint(20, 20);
    // 100 pixels to the right are half of the 200 that span the range, so the value moves by 127 /
    // 2 = 63.5.
    rig.window.trackPoints = {PPoint(120, 20)};
    rig.selector->MouseDown(PPoint(20, 20), 2, 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 63); // 63.5 truncated
    EXPECT_EQ(rig.changes, 1);
    EXPECT_EQ(rig.done, 1);

    SelectorRig<int> noDrag(VALUESEL_NO_DRAG);
    noDrag.selector->Setup(0, 127, 1, 1, "%d", nullptr);
    noDrag.window.trackPoints = {PPoint(120, 20)};
    noDrag.selector->MouseDown(PPoint(20, 20), 2, 1, 0);
    EXPECT_EQ(noDrag.selector->GetValue(), 0);
}

TEST(UIValueSelector, WheelStepsFlashThePressedHalf)
{
    SelectorRig<int> rig(0);
    // The wheel moves on multiples of the step, not of the grid, so 3 goes to 6 and not to 5. The
    // flash's pause is recorded in pauses and costs no real time.
    rig.selector->Setup(0, 10, 1, 2, "%d", nullptr);
    rig.selector->SetValue(3);
    rig.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 6); // 3 snapped to the step's grid (4), then one step
    EXPECT_EQ(rig.pauses, std::vector<int>{50});
    EXPECT_EQ(rig.selector->PressedPart(), 0);
    // Delta 0 changes nothing but both callbacks still run.
    rig.selector->MouseWheel(PPoint(20, 20), 0, 0);
    EXPECT_EQ(rig.selector->GetValue(), 6);
    EXPECT_EQ(rig.changes, 2);
    EXPECT_EQ(rig.done, 2);

    SelectorRig<int> text(VALUESEL_TEXT_LOOK);
    text.selector->Setup(0, 10, 1, 1, "%d", nullptr);
    text.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(text.selector->GetValue(), 1);
    EXPECT_EQ(text.done, 2); // the text look ends a wheel step twice
}

TEST(UIValueSelector, ByteInstancesClampInsteadOfWrapping)
{
    SelectorRig<unsigned char> rig(0);
    rig.selector->Setup(0, 255, 1, 1, "%d", nullptr);
    // One more in an unsigned char would wrap to 0, and one less than 0 to 255, both inside the
    // range, where a later clamp cannot notice. The sum therefore has to be clamped before it is
    // narrowed.
    rig.selector->SetValue(255);
    rig.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 255);
    rig.selector->SetValue(0);
    rig.selector->MouseWheel(PPoint(20, 20), -1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 0);

    SelectorRig<signed char> sc(0);
    sc.selector->Setup(-128, 127, 1, 1, "%d", nullptr);
    sc.selector->SetValue(127);
    sc.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(sc.selector->GetValue(), 127);
}

TEST(UIValueSelector, TrackpadStepsAreThrottledPerSelector)
{
    SelectorRig<short> rig(0);
    rig.selector->Setup(0, 100, 1, 1, "%d", nullptr);
    rig.selector->Trackpad(PPoint(20, 20), 0, 1, 0);
    rig.now += 29;
    // 29 after the first step is refused and 30 is accepted. The refused call must not renew the
    // stamp, or the third call would come only 1 after it and be refused too.
    rig.selector->Trackpad(PPoint(20, 20), 0, 1, 0);
    EXPECT_EQ(rig.selector->GetValue(), 1);
    rig.now += 1;
    rig.selector->Trackpad(PPoint(20, 20), 1, 0, 0);
    EXPECT_EQ(rig.selector->GetValue(), 2);

    // Another selector of the same type, in another window, steps at once: the stamp is not shared.
    SelectorRig<short> other(0);
    // The clock now reads this rig's time, which starts over at 1000000. Copying the first rig's
    // time puts the call at the moment of that selector's last step, where a shared stamp would
    // refuse it.
    other.now = rig.now;
    other.selector->Setup(0, 100, 1, 1, "%d", nullptr);
    other.selector->Trackpad(PPoint(20, 20), 0, 1, 0);
    EXPECT_EQ(other.selector->GetValue(), 1);
}

TEST(UIValueSelector, TypedTextsCommitThroughTheParserAndSurviveTheSelector)
{
    SelectorRig<int> rig(0);
    rig.selector->Setup(0, 100, 5, 1, "%d", nullptr);
    rig.selector->SetValue(20);
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    ASSERT_EQ(rig.window.editState, 1);
    EXPECT_EQ(Text(rig.window.editText), "20");
    EXPECT_EQ(rig.window.editStyle, 0x603);
    // 46 has remainder 1 on the grid of 5, less than the integer half 2, so 45 is stored.
    rig.window.EditChange("46");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.selector->GetValue(), 45); // snapped and clamped as always
    EXPECT_EQ(rig.changes, 1);
    EXPECT_EQ(rig.done, 1);

    // Cancelled and empty edits change nothing and call nobody.
    rig.selector->MouseDown(PPoint(20, 20), 1, 2, 0);
    rig.window.EndEdit(false);
    rig.selector->MouseDown(PPoint(20, 20), 1, 2, 0);
    rig.window.EditChange("");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.selector->GetValue(), 45);
    EXPECT_EQ(rig.changes, 1);

    // A refused lock drops the typed value, but the gesture still ends.
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    rig.window.EditChange("80");
    // Makes the lock unavailable for the commit only. The change count still rises to 2 although
    // the value stays 45, so a callback does not prove a new value.
    rig.window.BindLockElsewhere();
    rig.window.EndEdit(true);
    rig.window.UnbindLock();
    EXPECT_EQ(rig.selector->GetValue(), 45);
    EXPECT_EQ(rig.changes, 2);

    // Double-click editing only: a single click does nothing.
    SelectorRig<int> doubleClick(VALUESEL_EDIT_ON_DOUBLE_CLICK);
    doubleClick.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_EQ(doubleClick.window.editsStarted, 0);

    // The selector goes away while its editor is open: the commit finds nobody.
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    // From here rig.selector points to a deleted object and must not be used; the rig's destructor
    // deletes only root, so nothing is deleted twice.
    rig.root->RemoveChild(rig.selector); // deletes it
    rig.window.EditChange("10");
    rig.window.EndEdit(true);
    EXPECT_EQ(rig.changes, 2);
}

TEST(UIValueSelector, EditorTextIsCutTo127Characters)
{
    SelectorRig<int> rig(0);
    // The formatter gives 200 characters whatever the value, well beyond what the editor takes.
    rig.selector->SetTextConversion(
        [](int)
        {
            PString text;
            text.SetTo(std::string(200, 'x').c_str());
            return text;
        },
        [](const PString&) { return 0; });
    rig.selector->Setup(0, 1, 1, 1, nullptr, nullptr);
    rig.selector->MouseDown(PPoint(20, 20), 1, 1, 0);
    EXPECT_EQ(rig.window.editText.Length(), 127);
    rig.window.EndEdit(false);
}

TEST(UIValueSelector, TextLookTracksHoverAndMeasuresItsWidestText)
{
    SelectorRig<int> rig(VALUESEL_TEXT_LOOK | VALUESEL_SYSTEM_FONT);
    rig.selector->Setup(0, 1000, 1, 1, "%d", nullptr);
    // The preferred width is read after CalculateLimits, which has to run again once Setup has
    // changed the range.
    rig.selector->CalculateLimits();
    const float wide = rig.selector->PreferredWidth();
    rig.selector->Setup(0, 9, 1, 1, "%d", nullptr);
    rig.selector->CalculateLimits();
    EXPECT_LT(rig.selector->PreferredWidth(), wide);
    rig.selector->MouseMoved(PPoint(20, 20), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(rig.selector->IsTextHovered());
    rig.selector->MouseMoved(PPoint(200, 20), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(rig.selector->IsTextHovered());
}

} // namespace
} // namespace ui_value_selector_test
