/*
 * Builds menu fields from descriptors bound to variables of several types, then checks how a
 * choice changes the variable, the marks, the labels and the number of callbacks. The rig scripts
 * both user steps: the test window's pop-up answer picks an item, and a replaced prompter records
 * an editable entry's question and keeps its completion, so a test can answer later or after the
 * field is gone. The prompter is set through a free function and not per field, so the rig
 * installs it on construction and clears it on destruction.
 */
#include "ui/controls/SpecMenuField.h"

#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace spec_menu_field_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

// The choices come in by value so that they can be moved into the descriptor. The help text is
// fixed, and the first test reads it back from the field.
UIspec MenuSpec(uint8_t kind, std::vector<uispec_value> choices, const char* label = "")
{
    UIspec spec;
    spec.kind = kind;
    spec.label.SetTo(label);
    spec.help.SetTo("Pick one");
    for (uispec_value& choice : choices)
        spec.choices.Add(std::move(choice));
    return spec;
}

uispec_value Int(const char* label, int64_t value)
{
    return uispec_value::Integer(PString(label), value);
}

// A menu field built from a descriptor, in a headless window, with a callback counter and a scripted prompt.
struct MenuRig
{
    // The prompter captures this rig's address, so the rig has to stay where it was built until
    // its destructor clears the prompter.
    MenuRig()
    {
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        SetMenuEntryPrompter(
            [this](UIMenuField*, const PString& title, const PString& initial,
                   std::function<void(const PString&)> done)
            {
                // Title and initial text are joined by a bar, so one comparison covers both, as in
                // "Track number|3".
                prompts.push_back(Str(title) + "|" + Str(initial));
                // The completion is kept instead of called, which lets a test look at the variable
                // between the question and the answer.
                answer = std::move(done);
            });
    }
    ~MenuRig()
    {
        // Null brings back the default prompter; without this, a later question would call into a
        // destroyed rig.
        SetMenuEntryPrompter(nullptr);
        // The destructor's body runs before the members are destroyed, so the elements go while
        // the window and the theme still exist.
        delete root;
    }
    // The field writes to the caller's variable on later choices, so the variable is taken by
    // reference and has to live as long as choices are made.
    template <typename T> UIMenuField* Build(T& variable, const UIspec& spec)
    {
        UIElement* built = CreateSpecMenuField(variable, spec, [this](UIElement*) { ++calls; });
        root->AddChild(built);
        auto* field = dynamic_cast<UIMenuField*>(built);
        // A labelled descriptor yields a group around the field, as "Target track" does below, so
        // the field is then looked up as the first child.
        if (field == nullptr) field = dynamic_cast<UIMenuField*>(built->ChildAt(0));
        // The frame has to contain (20, 20), the point where Choose presses.
        field->SetFrame(PRect(10, 10, 200, 30));
        return field;
    }
    // The pop-up's answer is set before the press, because the press runs the whole choice:
    // callers check the result as soon as this returns. The index counts the items in the
    // descriptor's order.
    void Choose(UIMenuField* field, int index)
    {
        window.popUpAnswer = [index](PPoint, UIPopUp* popUp) { return popUp->ItemAt(index); };
        field->MouseDown(PPoint(20, 20), 1, 1, 0);
    }
    static std::vector<bool> Marks(UIMenuField* field)
    {
        std::vector<bool> marks;
        for (UIMenuItem* item : field->GetPopUp()->Items())
            marks.push_back(item->IsMarked());
        return marks;
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    // Shared by the fields built in one rig, so the count runs on when a test builds a second
    // field.
    int calls = 0;
    std::vector<std::string> prompts;
    std::function<void(const PString&)> answer;
};

TEST(SpecMenuField, OneOfManyMarksShowsAndStores)
{
    MenuRig rig;
    int value = 1;
    UIMenuField* field =
        rig.Build(value, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("One", 1), Int("Two", 2)}));
    EXPECT_EQ(MenuRig::Marks(field), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Str(field->Label()), "One");
    EXPECT_EQ(Str(field->HelpText()), "Pick one");
    rig.Choose(field, 2);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(rig.calls, 1);
    EXPECT_EQ(MenuRig::Marks(field), (std::vector<bool>{false, false, true}));

    // No choice equal to the variable: nothing marked.
    int other = 7;
    UIMenuField* none = rig.Build(other, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("One", 1)}));
    EXPECT_EQ(MenuRig::Marks(none), (std::vector<bool>{false, false}));

    // Bytes compare the 64-bit choice with the sign-extended variable; floats and texts exactly.
    signed char byte = -1;
    UIMenuField* bytes = rig.Build(byte, MenuSpec(SPEC_MENU, {Int("255", 255), Int("-1", -1)}));
    EXPECT_EQ(MenuRig::Marks(bytes), (std::vector<bool>{false, true}));
    float real = 0.5f;
    UIMenuField* reals = rig.Build(real, MenuSpec(SPEC_MENU, {uispec_value::Real(PString("Half"), 0.5f),
                                                              uispec_value::Real(PString("Near"), 0.5001f)}));
    EXPECT_EQ(MenuRig::Marks(reals), (std::vector<bool>{true, false}));
    rig.Choose(reals, 1);
    EXPECT_EQ(real, 0.5001f);
    PString chord("min");
    UIMenuField* texts =
        rig.Build(chord, MenuSpec(SPEC_MENU, {uispec_value::Text(PString("Major"), PString("maj")),
                                              uispec_value::Text(PString("Minor"), PString("min"))}));
    EXPECT_EQ(MenuRig::Marks(texts), (std::vector<bool>{false, true}));
    rig.Choose(texts, 0);
    EXPECT_EQ(Str(chord), "maj");
}

TEST(SpecMenuField, EditableEntriesAskAndRename)
{
    MenuRig rig;
    int value = -1;
    // The leading "!" marks an editable entry, and its bars separate the item's label, the format
    // for an entered value and the prompt's title. The entry's own value, 3, is the first text
    // offered.
    UIMenuField* field = rig.Build(
        value, MenuSpec(SPEC_MENU, {Int("Create new track=", -1), Int("!Track...|Track %d|Track number", 3)},
                        "Target track"));
    ASSERT_EQ(field->GetPopUp()->CountItems(), 2);
    UIMenuItem* editable = field->GetPopUp()->ItemAt(1);
    EXPECT_EQ(Str(editable->Label()), "Track...");
    EXPECT_NE(dynamic_cast<UILabelGroup*>(field->Parent()), nullptr);

    // Choosing it asks first; the variable waits for the answer.
    rig.Choose(field, 1);
    ASSERT_EQ(rig.prompts, (std::vector<std::string>{"Track number|3"}));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(rig.calls, 0);
    // Only the answer stores the value and runs the callback. It also puts 12 through "Track %d",
    // which renames both the entry and the field.
    rig.answer(PString("12"));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(rig.calls, 1);
    EXPECT_EQ(Str(editable->Label()), "Track 12");
    EXPECT_EQ(Str(field->Label()), "Track 12");
    // The entry keeps what was entered and offers it next time; base prefixes are read.
    rig.Choose(field, 1);
    EXPECT_EQ(rig.prompts.back(), "Track number|12");
    rig.answer(PString("0x10"));
    EXPECT_EQ(value, 16);

    // An empty answer goes back to the first entry.
    rig.Choose(field, 1);
    rig.answer(PString(""));
    // Going back to the first entry stores that entry's value, -1, and counts as a change: with 12
    // and 16 before it, this is the third callback.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(MenuRig::Marks(field), (std::vector<bool>{true, false}));
    EXPECT_EQ(Str(field->Label()), "Create new track=");
    EXPECT_EQ(rig.calls, 3);
}

TEST(SpecMenuField, AnAnswerAfterTheFieldIsGoneChangesNothing)
{
    MenuRig rig;
    int value = 0;
    UIMenuField* field = rig.Build(value, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("!Other|%d|Ask", 9)}));
    rig.Choose(field, 1);
    // Calling an empty std::function would throw, so the test stops here if no question was asked.
    ASSERT_TRUE(rig.answer);
    rig.root->RemoveChild(field); // deletes it
    // The completion outlives the field it was made for, so it has to notice the deletion before
    // touching the variable or the callback.
    rig.answer(PString("5"));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rig.calls, 0);

    // With the default prompter, a field outside a window of the window layer leaves the variable alone.
    SetMenuEntryPrompter(nullptr);
    UIMenuField* again = rig.Build(value, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("!Other|%d|Ask", 9)}));
    rig.Choose(again, 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rig.calls, 0);
}

TEST(SpecMenuField, EditableLabelsSplitAtBars)
{
    struct Case
    {
        // The label without its leading "!". Bars within quotes do not split, a backslash keeps a
        // quote from closing the text, and an unclosed quote takes in the rest. Empty parts are
        // skipped, so "A||B|C" gives A, B and C, and absent parts come back empty.
        const char* rest;
        const char* parts[3];
    };
    const Case cases[] = {
        {"Other...|Other: %d|Value", {"Other...", "Other: %d", "Value"}},
        {"Only", {"Only", "", ""}},
        {"A||B|C", {"A", "B", "C"}},
        {"\"x|y\"|%s|Name", {"\"x|y\"", "%s", "Name"}},
        {"\"say \\\"hi|\\\"\"|f|p", {"\"say \\\"hi|\\\"\"", "f", "p"}},
        {"\"open|never closed", {"\"open|never closed", "", ""}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases)
    {
        const std::array<PString, 3> parts = SplitEditableMenuLabel(c.rest);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Str(parts[i]), c.parts[i]) << c.rest << " part " << i;
    }
}

// A format that would read a different argument than the value is shown as it stands.
TEST(SpecMenuField, EnteredLabelsUseOnlyMatchingFormats)
{
    MenuRig rig;
    int value = 0;
    UIMenuField* field = rig.Build(
        value, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("!N|%s %n|Ask", 5), Int("!M|%d%%|Ask", 6)}));
    rig.Choose(field, 1);
    rig.answer(PString("4"));
    EXPECT_EQ(value, 4);
    // The entered 4 is stored all the same; only the label falls back to the raw format, since
    // "%s" and "%n" do not take an integer.
    EXPECT_EQ(Str(field->GetPopUp()->ItemAt(1)->Label()), "%s %n");
    rig.Choose(field, 2);
    rig.answer(PString("abc"));
    EXPECT_EQ(value, 0); // no number: 0
    EXPECT_EQ(Str(field->GetPopUp()->ItemAt(2)->Label()), "0%");
}

TEST(SpecMenuField, FlagMenusToggleBits)
{
    MenuRig rig;
    int flags = 5;
    // An entry is marked when it shares at least one bit with the variable: 5 & 2 is 0, but 5 & 3
    // is 1, so "Low" is marked with only one of its bits set.
    UIMenuField* field = rig.Build(
        flags, MenuSpec(SPEC_FLAG_MENU, {Int("One", 1), Int("Two", 2), Int("Four", 4), Int("Low", 3)}));
    EXPECT_EQ(MenuRig::Marks(field), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(Str(field->Label()), "Select");
    rig.Choose(field, 1);
    EXPECT_EQ(flags, 7);
    EXPECT_TRUE(field->GetPopUp()->ItemAt(1)->IsMarked());
    rig.Choose(field, 1);
    EXPECT_EQ(flags, 5);
    EXPECT_FALSE(field->GetPopUp()->ItemAt(1)->IsMarked());
    // 3 toggles both low bits at once and stays marked while either is set.
    rig.Choose(field, 3);
    // 5 ^ 3 = 6: bit 1 goes off and bit 2 comes on.
    EXPECT_EQ(flags, 6);
    EXPECT_TRUE(field->GetPopUp()->ItemAt(3)->IsMarked());
    EXPECT_EQ(Str(field->Label()), "Select");
    EXPECT_EQ(rig.calls, 3);

    // Floats and texts only report.
    float real = 1;
    UIMenuField* reals = rig.Build(real, MenuSpec(SPEC_FLAG_MENU, {uispec_value::Real(PString("A"), 1)}));
    EXPECT_EQ(MenuRig::Marks(reals), (std::vector<bool>{false}));
    rig.Choose(reals, 0);
    EXPECT_EQ(real, 1);
    // The variable and the marks stay as they were, but the callback still runs, taking the count
    // from 3 to 4.
    EXPECT_EQ(rig.calls, 4);
}

TEST(SpecMenuField, Golden)
{
    MenuRig rig;
    int value = 1;
    UIMenuField* field = rig.Build(value, MenuSpec(SPEC_MENU, {Int("Zero", 0), Int("One", 1)}));
    // The limits are calculated before the preferred height is read for the frame below.
    field->CalculateLimits();
    PDrawSurface canvas = WindowCanvas(104, 24);
    field->SetFrame(PRect(2, 2, 102, 2 + field->PreferredHeight()));
    field->Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "spec_menu_field"));
}

} // namespace
} // namespace spec_menu_field_test
