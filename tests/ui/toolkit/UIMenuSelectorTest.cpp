#include "ui/toolkit/UIMenuSelector.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_menu_selector_test
{

namespace
{
std::string Text(const PString& text)
{
    return std::string(text.View());
}

// A selector framed at (10, 10) to (110, 30) in a window; the arrows take x above 90.
struct SelectorFixture : ::testing::Test
{
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIMenuSelector* selector = nullptr;
    int changes = 0;

    void SetUp() override
    {
        window.Adopt(root);
        root->SetFrame(PRect(0, 0, 400, 200));
        selector = new UIMenuSelector([this](UIMenuSelector*) { ++changes; });
        root->AddChild(selector, -1);
        selector->CalculateLimits();
        selector->SetFrame(PRect(10, 10, 110, 30));
    }
    void TearDown() override
    {
        delete root;
        toolkit_options::Reset();
    }

    void SpeedEntries()
    {
        const struct
        {
            const char* text;
            int32_t value;
        } speeds[] = {{"1/4", -4}, {"1/3", -3}, {"1/2", -2}, {"1x", 1}, {"2x", 2}, {"3x", 3}, {"4x", 4}};
        for (const auto& s : speeds)
            selector->AddEntry(s.text, s.value);
    }
    void IntKind(int32_t minimum, int32_t maximum)
    {
        selector->SetKind(selector_kind::kInt);
        selector->SetIntLimits(minimum, maximum, 1);
        selector->SetIntValue(minimum);
    }
    // The arrows: the last 20 units of the content, upper half up, lower half down.
    void UpArrow() { selector->MouseDown(PPoint(100, Area().top + 1), 1, 1, 0); }
    void DownArrow() { selector->MouseDown(PPoint(100, Area().bottom - 1), 1, 1, 0); }
    PRect Area() const { return UIMenuField::PressArea(selector); }
    std::string Label() const { return Text(selector->Label()); }
};

TEST_F(SelectorFixture, SpeedEntriesTakeTheNearestValue)
{
    SpeedEntries();
    EXPECT_EQ(selector->Kind(), selector_kind::kIntEntries);
    const struct
    {
        int32_t set;
        const char* label;
        int32_t value;
    } cases[] = {{0, "1x", 1}, {-5, "1/4", -4}, {3, "3x", 3}, {100, "4x", 4}, {-1, "1/2", -2}};
    for (const auto& c : cases)
    {
        selector->SetIntValue(c.set);
        EXPECT_EQ(Label(), c.label) << c.set;
        EXPECT_EQ(selector->GetIntValue(), c.value) << c.set;
    }
    EXPECT_EQ(changes, 0); // setting is not a change by the user
}

TEST_F(SelectorFixture, ArrowsStepThroughEntriesAndStopAtTheEnds)
{
    SpeedEntries();
    selector->SetIntValue(2);
    UpArrow(); // without the ascending flag, up goes to the previous entry
    EXPECT_EQ(Label(), "1x");
    EXPECT_EQ(changes, 1);
    DownArrow();
    DownArrow();
    EXPECT_EQ(Label(), "3x");
    selector->SetIntValue(-4);
    changes = 0;
    UpArrow();
    EXPECT_EQ(Label(), "1/4");
    EXPECT_EQ(changes, 0); // nothing changed, nothing told
    EXPECT_EQ(selector->SpinnerHighlight(), 0);
    EXPECT_TRUE(window.popUpPlaces.empty()); // the arrow zone never opens the list
}

TEST_F(SelectorFixture, CaptionEntriesAreSkippedByTheArrows)
{
    selector->AddEntry("a", 0);
    selector->AddEntry("-", 0);
    selector->AddEntry("-Caption", 0);
    selector->AddEntry("b", 1);
    selector->AddEntry("-", 0);
    selector->SetSelectorFlags(UIMS_ARROWS | UIMS_LIST_ASCENDING);
    selector->SetIntValue(0);
    selector->StepUp();
    EXPECT_EQ(Label(), "b");
    selector->StepUp(); // only a separator is left: it stays
    EXPECT_EQ(selector->CurrentEntry(), 3);
    selector->StepDown();
    EXPECT_EQ(Label(), "a");
}

TEST_F(SelectorFixture, BuiltInNoteNames)
{
    const struct
    {
        int32_t notation;
        int32_t note;
        const char* name;
    } names[] = {{0, 0, "C-1"}, {0, 1, "C#-1/Db-1"}, {1, 61, "C#4"}, {2, 61, "Db4"},
                 {1, 60, "C4"}, {0, 127, "G9"},      {2, 70, "Bb4"}, {0, 118, "A#8/Bb8"}};
    for (const auto& n : names)
        EXPECT_EQ(Text(UIMenuSelector::NoteName(n.note, n.notation)), n.name) << n.note;

    toolkit_options::SetChordNotation(1);
    selector->SetBuiltinList128();
    EXPECT_EQ(selector->CountEntries(), 128);
    EXPECT_TRUE(selector->SelectorFlags() & UIMS_LIST_ASCENDING);
    selector->SetIntValue(60);
    EXPECT_EQ(Label(), "C4");
    UpArrow();
    EXPECT_EQ(Label(), "C#4");
    EXPECT_EQ(selector->GetIntValue(), 61);
    selector->SetIntValue(127);
    UpArrow();
    EXPECT_EQ(Label(), "G9");

    UIMenuSelector twelve(UIMenuSelector::CCallback(nullptr));
    toolkit_options::SetChordNotation(0);
    twelve.SetBuiltinList12();
    ASSERT_EQ(twelve.CountEntries(), 12);
    EXPECT_EQ(Text(twelve.EntryAt(1)->text), "C#/Db");
    EXPECT_EQ(Text(twelve.EntryAt(11)->text), "B");
}

TEST_F(SelectorFixture, TypedValuesAreParsedAsCNumbersAndClamped)
{
    IntKind(0, 10);
    const struct
    {
        const char* typed;
        int32_t value;
    } cases[] = {{"0x20", 10}, {"7abc", 7}, {"010", 8}, {"abc", 0}, {"-3", 0}, {"99999999999999", 10}};
    for (const auto& c : cases)
    {
        selector->OnEditDone(PString(c.typed), true);
        EXPECT_EQ(selector->GetIntValue(), c.value) << c.typed;
    }
    EXPECT_EQ(changes, 6);
    selector->OnEditDone(PString(""), true);
    selector->OnEditDone(PString("5"), false);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(selector->GetIntValue(), 10);

    // Every kind notifies a typed value; only the value kinds take it.
    selector->SetKind(selector_kind::kFloat);
    selector->SetFloatLimits(-1, 1, 0.5f);
    selector->SetFloatFormat("%.2f");
    selector->OnEditDone(PString("0.25"), true);
    EXPECT_FLOAT_EQ(selector->GetFloatValue(), 0.25f);
    EXPECT_EQ(Label(), "0.25");
    selector->OnEditDone(PString("nan"), true);
    EXPECT_FLOAT_EQ(selector->GetFloatValue(), -1);
    EXPECT_EQ(changes, 8);
}

TEST_F(SelectorFixture, ASingleClickOpensTheTypedValueEditor)
{
    IntKind(0, 100);
    selector->SetTitle("Velocity");
    selector->SetIntValue(64);
    EXPECT_EQ(Label(), "Velocity: 64");
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 1, 0);
    ASSERT_EQ(window.editsStarted, 1);
    EXPECT_EQ(window.editText, "Velocity: 64");
    EXPECT_EQ(window.editHint, "Enter value");
    EXPECT_EQ(window.editStyle, 1539);
    EXPECT_FLOAT_EQ(window.editRect.left, 12);
    EXPECT_FLOAT_EQ(window.editRect.bottom, 28); // the frame shrunk by 2
    window.EditChange("70");
    window.EndEdit(true);
    EXPECT_EQ(Label(), "Velocity: 70");
    EXPECT_EQ(changes, 1);

    // The editor may answer after the selector is gone.
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 1, 0);
    root->RemoveChild(selector);
    window.EditChange("10");
    window.EndEdit(true);
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectorFixture, ClickRulesByFlagsAndButtons)
{
    IntKind(0, 10);
    selector->SetSelectorFlags(UIMS_ARROWS | UIMS_NO_CLICK_EDIT);
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 1, 0);
    EXPECT_EQ(window.editsStarted, 0);
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 2, 0); // a double click needs its flag
    EXPECT_EQ(window.editsStarted, 0);
    selector->SetSelectorFlags(UIMS_DOUBLE_CLICK_EDIT);
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 2, 0);
    EXPECT_EQ(window.editsStarted, 1);
    selector->MouseDown(PPoint(200, Area().top + 2), 1, 1, 0); // outside: nothing
    EXPECT_EQ(window.editsStarted, 1);

    // A right click on kind 1 opens the pop-up items, prefixed once with the title.
    selector->SetTitle("Mode");
    selector->SetSecondText("Chosen");
    selector->GetPopUp()->AddItems("One|Two");
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(1); };
    selector->MouseDown(PPoint(20, Area().top + 2), 2, 1, 0);
    selector->MouseDown(PPoint(20, Area().top + 2), 2, 1, 0);
    EXPECT_EQ(Text(selector->GetPopUp()->ItemAt(1)->Label()), "Mode: Two");
    EXPECT_EQ(Label(), "Chosen:  Two");
    EXPECT_EQ(selector->MenuIndex(), 1);
    EXPECT_TRUE(selector->GetPopUp()->ItemAt(1)->IsMarked());
    EXPECT_EQ(changes, 2);
    selector->SetSelectorFlags(UIMS_NO_MENU_BUTTON);
    selector->MouseDown(PPoint(20, Area().top + 2), 2, 1, 0);
    EXPECT_EQ(window.popUpPlaces.size(), 2u);
}

TEST_F(SelectorFixture, RightClickOnEntriesOpensTheEntryList)
{
    SpeedEntries();
    selector->AddEntry("-", 0);
    selector->AddEntry("-Fast", 0);
    selector->SetIntValue(1);
    PMessage message(FourCC("sped"));
    selector->SetMessage(&message);
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        EXPECT_TRUE(popUp->IsBuilt());
        EXPECT_TRUE(popUp->ItemAt(3)->IsMarked());
        EXPECT_TRUE(popUp->ItemAt(7)->IsSeparator());
        EXPECT_FALSE(popUp->ItemAt(8)->IsEnabled());
        return popUp->ItemAt(5);
    };
    selector->MouseDown(PPoint(20, Area().top + 2), 2, 1, 0);
    EXPECT_EQ(Label(), "3x");
    EXPECT_EQ(selector->GetIntValue(), 3);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, FourCC("sped"));

    // Reopened without new entries: the mark follows the current entry.
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        EXPECT_TRUE(popUp->ItemAt(5)->IsMarked());
        EXPECT_FALSE(popUp->ItemAt(3)->IsMarked());
        return nullptr;
    };
    selector->MouseDown(PPoint(20, Area().top + 2), 1, 1, 0); // a left click opens the list as well
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(window.popUpPlaces.size(), 2u);
}

TEST_F(SelectorFixture, HoldingAnArrowRepeatsOnTheVirtualClock)
{
    IntKind(0, 100);
    window.mouseButtons = 1;
    window.pressDuration = 1'000'000;
    UpArrow();
    EXPECT_EQ(selector->GetIntValue(), 5); // at once, then after 400, 200, 190 and 180 ms
    const std::vector<int64_t> expected = {0, 400'000, 600'000, 790'000, 970'000};
    EXPECT_EQ(window.repeatTimes, expected);
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectorFixture, TheWheelStepsAndAlwaysNotifies)
{
    IntKind(0, 3);
    selector->SetIntValue(3);
    selector->MouseWheel(PPoint(20, Area().top + 2), 1, 0);
    EXPECT_EQ(selector->GetIntValue(), 3);
    EXPECT_EQ(changes, 1);
    selector->MouseWheel(PPoint(20, Area().top + 2), -0.1f, 0);
    EXPECT_EQ(selector->GetIntValue(), 2);
    selector->MouseWheel(PPoint(20, Area().top + 2), 0, 0);
    EXPECT_EQ(selector->GetIntValue(), 2);
    EXPECT_EQ(changes, 3);
    selector->MouseWheel(PPoint(300, Area().top + 2), 1, 0);
    EXPECT_EQ(changes, 3);
}

TEST_F(SelectorFixture, ValueLabels)
{
    IntKind(-10, 10);
    selector->SetSignedDisplay(true);
    selector->SetIntValue(4);
    EXPECT_EQ(Label(), "+4");
    selector->SetTitle("Shift");
    selector->SetIntValue(-4);
    EXPECT_EQ(Label(), "Shift: -4");
    selector->AddEntry("Off", 0);
    selector->SetKind(selector_kind::kInt);
    selector->SetIntValue(0);
    EXPECT_EQ(Label(), "Shift: Off");
    selector->SetSelectorFlags(UIMS_VALUE_FORMAT);
    selector->SetSecondText("%d semitones");
    selector->SetIntValue(3);
    EXPECT_EQ(Label(), "3 semitones");
    // A format that would read arguments that are not there falls back to the plain number.
    for (const char* hostile : {"%s and %n", "%d%d", "%999999999d", "%.5000d", "100%"})
    {
        selector->SetSecondText(hostile);
        selector->SetIntValue(2);
        EXPECT_EQ(Label(), "2") << hostile;
    }
    selector->SetSecondText("%03d%%");
    selector->SetIntValue(2);
    EXPECT_EQ(Label(), "002%");

    selector->SetKind(selector_kind::kFloat);
    selector->SetFloatLimits(0, 2, 0.5f);
    selector->SetFloatFormat("%.1fx");
    selector->SetWholeSteps(true);
    selector->SetFloatValue(1.3f);
    EXPECT_EQ(Label(), "Shift: 1.3x");
    selector->StepUp(); // rounded down first
    EXPECT_FLOAT_EQ(selector->GetFloatValue(), 1.5f);
    selector->StepDown(); // rounded up first
    EXPECT_FLOAT_EQ(selector->GetFloatValue(), 1.5f);
    selector->SetFloatValue(9);
    EXPECT_FLOAT_EQ(selector->GetFloatValue(), 2);
}

TEST_F(SelectorFixture, AtMost128EntriesAndTextsCutOnACharacterBoundary)
{
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(selector->AddEntry("e", i));
    EXPECT_FALSE(selector->AddEntry("one too many", 128));
    EXPECT_EQ(selector->CountEntries(), 128);

    // 126 bytes of ASCII, then a two-byte letter: the whole letter would end at byte 128, so it goes.
    std::string text(126, 'a');
    text += "\xC3\xA9\xC3\xA9";
    selector->RemoveAllEntries();
    selector->AddEntry(text.c_str(), 0);
    EXPECT_EQ(Text(selector->EntryAt(0)->text), std::string(126, 'a'));
    std::string ascii(127, 'b');
    selector->AddEntry((ascii + "cdef").c_str(), 1);
    EXPECT_EQ(Text(selector->EntryAt(1)->text), ascii);
    selector->SetTitle((std::string(125, 't') + "\xE6\xBC\xA2").c_str());
    EXPECT_EQ(selector->Title().Length(), 125);
}
} // namespace

namespace
{
int gCCalls = 0;
int gLastIndex = -1;
void CountCCall(UIMenuSelector*, int index)
{
    ++gCCalls;
    gLastIndex = index;
}

TEST(UIMenuSelectorCCallback, TheCCallbackTakesThePlaceOfTheMessage)
{
    TestWindow window;
    UIElement* root = new CountingElement("root");
    window.Adopt(root);
    auto* selector = new UIMenuSelector(&CountCCall);
    root->AddChild(selector, -1);
    selector->CalculateLimits();
    selector->SetFrame(PRect(10, 10, 110, 30));
    const PRect area = UIMenuField::PressArea(selector);
    PMessage message(FourCC("chng"));
    selector->SetMessage(&message);
    selector->AddEntry("one", 1);
    selector->AddEntry("two", 2);
    selector->SetIntValue(1);
    gCCalls = 0;

    // A chosen entry: the C callback with 0 after its pause, and no message.
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(1); };
    selector->MouseDown(PPoint(20, area.top + 2), 2, 1, 0);
    EXPECT_EQ(gCCalls, 1);
    EXPECT_EQ(gLastIndex, 0);
    EXPECT_TRUE(window.posted.empty());

    // Pop-up items: the C callback gets the chosen index.
    selector->SetKind(selector_kind::kInt);
    selector->GetPopUp()->RemoveAllItems();
    selector->GetPopUp()->AddItems("x|y|z");
    window.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(2); };
    selector->MouseDown(PPoint(20, area.top + 2), 2, 1, 0);
    EXPECT_EQ(gCCalls, 2);
    EXPECT_EQ(gLastIndex, 2);
    EXPECT_TRUE(window.posted.empty());
    delete root;
}
} // namespace
} // namespace ui_menu_selector_test
