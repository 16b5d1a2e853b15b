/*
 * Tests a control that shows its value as a menu label and changes it by menu, arrows, wheel or
 * calls from code, for int and for text values. MenuRig puts one in a headless window, answers its
 * menus through popUpAnswer and records each callback's value in seen. The ways of stepping share
 * the list and its rules but report differently: a menu choice and the wheel always call back, a
 * held arrow once if the value changed, and StepUp and StepDown not at all. The last test covers
 * the factory for the phrase resize control.
 */
#include "ui/controls/UIUniversalMenu.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "ui/controls/PhraseResizeModeControl.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_universal_menu_test
{

namespace
{

std::string MenuText(const PString& text)
{
    return std::string(text.View());
}

// A menu value control of type T in a headless window at (10, 10) to (170, 30), with a virtual clock that
// records pauses. Its arrows take the right 16 pixels: up above y = 20, down below.
template <typename T> struct MenuRig
{
    explicit MenuRig(uint32_t options)
    {
        // Installed before the control exists. Pauses are only noted, so no test really waits, and
        // since the lambda holds this, the destructor has to take it out again.
        widget_clock::Replace([] { return int64_t{1000}; }, [this](int ms) { pauses.push_back(ms); });
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        menu = new UIUniversalMenu<T>(options);
        root->AddChild(menu);
        menu->SetFrame(PRect(10, 10, 170, 30));
        menu->AddCallback([this](UIUniversalMenu<T>* m) { seen.push_back(m->GetValue()); });
    }
    // The window lets go of the root before the root is deleted, and the clock is reset last, when
    // no control of this rig is left to use it.
    ~MenuRig()
    {
        window.Adopt(nullptr);
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }

    // The labels of the last opened menu: "(sep)", "[x]" marks, "(off)" disabled.
    std::vector<std::string> Opened(int chooseIndex = -1)
    {
        std::vector<std::string> shown;
        // Called by the window in place of a real menu. It refers to locals of this function, so
        // it is cleared before returning.
        window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (int i = 0; i < popUp->CountItems(); ++i)
            {
                UIMenuItem* item = popUp->ItemAt(i);
                std::string text = item->IsSeparator() ? "(sep)" : MenuText(item->Label());
                if (item->IsMarked()) text += " [x]";
                if (!item->IsEnabled() && !item->IsSeparator()) text += " (off)";
                shown.push_back(text);
            }
            // A null answer stands for closing the menu without a choice.
            return chooseIndex >= 0 ? popUp->ItemAt(chooseIndex) : nullptr;
        };
        // Inside the frame and left of the arrows, which begin at x = 154. Only a control with
        // UNIMENU_LEFT_CLICK_MENU opens here; for others the result stays empty.
        menu->MouseDown(PPoint(20, 15), 1, 1, 0);
        window.popUpAnswer = nullptr;
        return shown;
    }

    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, "root", 0, 0);
    UIUniversalMenu<T>* menu = nullptr;
    std::vector<T> seen;
    std::vector<int> pauses;
};

PString GeneratorName(const char* name)
{
    PString copy;
    copy.SetTo(name);
    return copy;
}

// The value comes first and the label second, the other way round from UIUniversalControllerT.
// "--" alone makes a separator, and with text behind it a disabled header. Both count as entries,
// so "Bass Generator" has index 3.
void AddGenerators(UIUniversalMenu<PString>* menu)
{
    menu->AddValue(GeneratorName(""), "--Phrase generators");
    menu->AddValue(GeneratorName("Arpeggiator"), "Arpeggiator");
    menu->AddValue(GeneratorName(""), "--");
    menu->AddValue(GeneratorName("Bass Generator"), "Bass Generator");
}

// The values rise unevenly, so the tests can tell a step to the next entry from a fixed amount:
// from 128 the next is 192, then 256. In the labels 1024 is a whole, so 96 reads as 3/32.
void AddOffsets(UIUniversalMenu<int>* menu)
{
    const int values[] = {0, 32, 64, 96, 128, 192, 256, 384, 512};
    const char* labels[] = {"+0", "+1/32", "+1/16", "+3/32", "+1/8", "+3/16", "+1/4", "+3/8", "+2/4"};
    for (int i = 0; i < 9; ++i)
        menu->AddValue(values[i], labels[i]);
}

TEST(UIUniversalMenu, TheMenuShowsHeadersSeparatorsAndTheMarkedChoiceAndStepsOverTheRest)
{
    MenuRig<PString> rig(UNIMENU_LEFT_CLICK_MENU);
    AddGenerators(rig.menu);
    rig.menu->SetValue(GeneratorName("Arpeggiator"));
    EXPECT_EQ(MenuText(rig.menu->Label()), "Arpeggiator");
    EXPECT_EQ(rig.menu->Style(), button_style::kDropDown);
    const std::vector<std::string> expected = {"Phrase generators (off)", "Arpeggiator [x]", "(sep)",
                                               "Bass Generator"};
    EXPECT_EQ(rig.Opened(), expected);
    EXPECT_TRUE(rig.seen.empty()) << "closing the menu without a choice changes nothing";

    // From index 1 the step passes the separator at 2 and lands on 3. Going down from 1 only the
    // header at 0 is left, so the value stays.
    rig.menu->StepUp();
    EXPECT_EQ(MenuText(rig.menu->GetValue()), "Bass Generator");
    rig.menu->StepUp();
    EXPECT_EQ(MenuText(rig.menu->GetValue()), "Bass Generator") << "the end of the list keeps the value";
    rig.menu->StepDown();
    EXPECT_EQ(MenuText(rig.menu->GetValue()), "Arpeggiator") << "the text instance steps back too";
    rig.menu->StepDown();
    EXPECT_EQ(MenuText(rig.menu->GetValue()), "Arpeggiator") << "never onto a header";
    EXPECT_TRUE(rig.seen.empty()) << "steps from code call no callback";
}

TEST(UIUniversalMenu, ChoosingFromTheMenuCallsTheCallbacksEvenForTheSameValue)
{
    MenuRig<PString> rig(UNIMENU_LEFT_CLICK_MENU);
    AddGenerators(rig.menu);
    rig.menu->SetValue(GeneratorName("Arpeggiator"));
    rig.Opened(3);
    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(MenuText(rig.seen[0]), "Bass Generator");
    EXPECT_EQ(rig.menu->CurrentIndex(), 3);
    rig.Opened(3);
    EXPECT_EQ(rig.seen.size(), 2u);
    EXPECT_EQ(MenuText(rig.menu->Label()), "Bass Generator");
    // The menu opens at the content's left, never above y = 1.
    ASSERT_FALSE(rig.window.popUpPlaces.empty());
    EXPECT_EQ(rig.window.popUpPlaces.back().x, 10);
    EXPECT_GE(rig.window.popUpPlaces.back().y, 1);
}

TEST(UIUniversalMenu, WhichClicksOpenTheMenu)
{
    struct Case
    {
        uint32_t options;
        int buttons;
        int clicks;
        bool opens;
    };
    const Case cases[] = {
        {UNIMENU_LEFT_CLICK_MENU, 1, 1, true},   {UNIMENU_LEFT_CLICK_MENU, 1, 2, false},
        {UNIMENU_LEFT_CLICK_MENU, 2, 1, false},  {UNIMENU_OTHER_CLICK_MENU, 2, 1, true},
        {UNIMENU_OTHER_CLICK_MENU, 1, 1, false}, {0, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        MenuRig<int> rig(c.options);
        AddOffsets(rig.menu);
        rig.menu->SetValue(64);
        rig.menu->MouseDown(PPoint(20, 15), c.buttons, c.clicks, 0);
        EXPECT_EQ(rig.window.popUpPlaces.size(), c.opens ? 1u : 0u) << c.options << " " << c.buttons;
        // The point lies outside the frame, which starts at (10, 10). popUpPlaces keeps growing
        // over a rig's life, so the same count as before means this click opened nothing.
        rig.menu->MouseDown(PPoint(5, 5), c.buttons, c.clicks, 0);
        EXPECT_EQ(rig.window.popUpPlaces.size(), c.opens ? 1u : 0u) << "outside the content";
    }
}

TEST(UIUniversalMenu, AValueNoEntryHasShowsInvalidAndDoesNotStep)
{
    MenuRig<int> rig(UNIMENU_LEFT_CLICK_MENU | UNIMENU_STEP_ARROWS);
    AddOffsets(rig.menu);
    // 100 lies between the entries 96 and 128 and is not moved to either. Without a matching entry
    // there is no place to step from, so the value survives both steps.
    rig.menu->SetValue(100);
    EXPECT_EQ(MenuText(rig.menu->Label()), "<Invalid>");
    rig.menu->StepUp();
    rig.menu->StepDown();
    EXPECT_EQ(rig.menu->GetValue(), 100);

    MenuRig<int> empty(UNIMENU_LEFT_CLICK_MENU);
    empty.menu->SetValue(0);
    EXPECT_EQ(MenuText(empty.menu->Label()), "<Invalid>");
}

TEST(UIUniversalMenu, AHeldArrowRepeatsFasterAndReportsOnceWhenTheValueChanged)
{
    MenuRig<int> rig(UNIMENU_LEFT_CLICK_MENU | UNIMENU_STEP_ARROWS);
    AddOffsets(rig.menu);
    rig.menu->SetValue(0);
    // Held for 900 ms: steps at 0, 400, 600 and 790 ms, from +0 to +1/8.
    rig.window.pressDuration = 900 * 1000;
    // x = 165 is in the arrow strip and y = 12 in its upper half, so this steps up for as long as
    // the button is held.
    rig.menu->MouseDown(PPoint(165, 12), 1, 1, 0);
    // A round lasts 10 ms: 40 rounds wait 400 ms, then 20 make 600 and 19 make 790. The next step
    // would fall at 970, after the release at 900.
    const std::vector<int64_t> times = {0, 400000, 600000, 790000};
    EXPECT_EQ(rig.window.repeatTimes, times);
    EXPECT_EQ(rig.menu->GetValue(), 128);
    // Four steps, one report: the callback comes after the release with the final value.
    EXPECT_EQ(rig.seen, std::vector<int>({128}));
    EXPECT_EQ(rig.menu->ArrowHighlight(), 0);

    // The waits shrink to 50 ms and stay there.
    std::vector<int> rounds;
    for (int repeat = 0; repeat < 20; ++repeat)
        rounds.push_back(UIUniversalMenu<int>::RepeatRounds(repeat));
    // After the first wait of 40 the count is 21 less the repeat number, down to 5: repeat 2 waits
    // 19 rounds, and from repeat 16 on it stays at 5.
    EXPECT_EQ(rounds,
              std::vector<int>({40, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 5, 5, 5}));

    // At the top of the list the held arrow changes nothing and so reports nothing.
    rig.seen.clear();
    rig.menu->SetValue(512);
    rig.window.repeatTimes.clear();
    rig.menu->MouseDown(PPoint(165, 12), 1, 1, 0);
    EXPECT_TRUE(rig.seen.empty());
    // The lower half steps down.
    rig.window.pressDuration = 1;
    // A press of one microsecond ends before the first repeat, so there is exactly one step, from
    // 512 to 384.
    rig.menu->MouseDown(PPoint(165, 28), 1, 1, 0);
    EXPECT_EQ(rig.menu->GetValue(), 384);
    EXPECT_EQ(rig.seen, std::vector<int>({384}));
}

TEST(UIUniversalMenu, TheWheelStepsReportsAlwaysAndClearsItsHighlightAfterAPause)
{
    struct Case
    {
        uint32_t options;
        int start;
        float delta;
        int after;
    };
    // Only the sign of delta matters here, and UNIMENU_STEP_BACKWARDS swaps its direction. Zero
    // does not step, unlike in UIUniversalController2T, where it goes forward.
    const Case cases[] = {
        {0, 64, 1, 96},
        {0, 64, -1, 32},
        {UNIMENU_STEP_BACKWARDS, 64, 1, 32},
        {UNIMENU_STEP_BACKWARDS, 64, -1, 96},
        {0, 512, 1, 512},
        {0, 64, 0, 64},
    };
    for (const Case& c : cases)
    {
        MenuRig<int> rig(c.options | UNIMENU_STEP_ARROWS);
        AddOffsets(rig.menu);
        rig.menu->SetValue(c.start);
        rig.menu->MouseWheel(PPoint(20, 15), c.delta, 0);
        EXPECT_EQ(rig.menu->GetValue(), c.after) << c.options << " " << c.delta;
        EXPECT_EQ(rig.seen, std::vector<int>({c.after})) << "reported even unchanged";
        // The one pause keeps the arrow's highlight up for 50 ms before it is cleared.
        EXPECT_EQ(rig.pauses, std::vector<int>({50}));
        EXPECT_EQ(rig.menu->ArrowHighlight(), 0);
    }
    // The up arrow with backwards stepping.
    MenuRig<int> rig(UNIMENU_STEP_BACKWARDS | UNIMENU_STEP_ARROWS);
    AddOffsets(rig.menu);
    rig.menu->SetValue(64);
    rig.window.pressDuration = 1;
    rig.menu->MouseDown(PPoint(165, 12), 1, 1, 0);
    EXPECT_EQ(rig.menu->GetValue(), 32);
}

TEST(UIUniversalMenu, AWheelStepOnAControlTakenOutOfItsWindowLeavesItAlone)
{
    MenuRig<PString> rig(UNIMENU_LEFT_CLICK_MENU);
    AddGenerators(rig.menu);
    rig.menu->SetValue(GeneratorName("Bass Generator"));
    // DetachChild takes the control out without deleting it, and does so in the middle of the
    // wheel step, before the pause and the clearing of the highlight.
    rig.menu->AddCallback([&](UIUniversalMenu<PString>* m) { rig.root->DetachChild(m); });
    rig.menu->MouseWheel(PPoint(20, 15), -1, 0);
    EXPECT_EQ(MenuText(rig.menu->GetValue()), "Arpeggiator");
    EXPECT_EQ(rig.menu->ArrowHighlight(), 2) << "not in the window any more: nothing touches it";
    // No longer under the root, the control would not be deleted with it, so the test does it.
    delete rig.menu;
}

TEST(UIUniversalMenu, LongLabelsAreCutAtACharacterBoundary)
{
    MenuRig<int> rig(0);
    std::string label(249, 'x');
    label += "\u266F\u266F"; // three bytes each: 249 + 6 bytes
    rig.menu->AddValue(1, label.c_str());
    // Lengths are in bytes. One more character would make 252, past the int instance's limit, so
    // it is dropped whole rather than split. The text instance has room for those 252 but not for
    // 255.
    EXPECT_EQ(rig.menu->ValueAt(0).label.Length(), 249);
    MenuRig<PString> text(0);
    text.menu->AddValue(GeneratorName("a"), label.c_str());
    EXPECT_EQ(text.menu->ValueAt(0).label.Length(), 252);
}

TEST(PhraseResizeModeControl, OffersGeneratorLengthOnlyWhereItCanBeSet)
{
    V5ResizeMode mode = V5ResizeMode::kSetGeneratorLength;
    // The control is bound to mode itself, so mode has to outlive it. No window is needed to
    // build, read or delete it.
    UIUniversalController2T<V5ResizeMode>* withGenerator = CreatePhraseResizeModeControl(mode, true);
    EXPECT_EQ(withGenerator->CountChoices(), 3);
    EXPECT_STREQ(withGenerator->GetCurrentLabel(), "Set generator length");
    EXPECT_EQ(MenuText(withGenerator->HelpText()),
              "If you change the length, the phrase will be resized based on this setting.");
    delete withGenerator;

    UIUniversalController2T<V5ResizeMode>* plain = CreatePhraseResizeModeControl(mode, false);
    // mode still held the generator choice, which this control does not offer, so creating it
    // writes kScale back to the variable.
    EXPECT_EQ(mode, V5ResizeMode::kScale);
    EXPECT_EQ(plain->CountChoices(), 2);
    EXPECT_STREQ(plain->GetCurrentLabel(), "Scale");
    plain->SetValue(V5ResizeMode::kRepeatCrop);
    EXPECT_EQ(mode, V5ResizeMode::kRepeatCrop) << "the bound byte carries the choice";
    delete plain;
}

} // namespace
} // namespace ui_universal_menu_test
