// The rows of a variation chain: which row and which controls a controller gives, what each control writes
// into its parameter and reports, the envelope and random buttons, and a refill that keeps collapsed rows.
#include "editor/inspectors/VariationListRows.h"

#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/toolkit/UIUniversalController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The flags argument replaces the default instead of adding to it, so a parameter made with
// kHidden alone is also without kSingleValue. Callers use the returned reference at once, before
// another parameter is added, and later read the parameter through controller.parameters again.
PhraseParameter& AddRowParameter(PhraseController& controller, int32_t kind, const char* label, float value,
                                 uint32_t flags = PhraseParameter::kSingleValue)
{
    PhraseParameter& parameter = controller.AddParameter();
    parameter.kind = kind;
    parameter.label = label;
    parameter.value = value;
    parameter.flags = flags;
    parameter.min = 0;
    parameter.max = 127;
    parameter.format = "%.0f";
    return parameter;
}

// The row keeps the bare controller pointer as its data, so the returned owner has to outlive the
// row. The tests declare the controller before the built row, which makes the row go first.
std::unique_ptr<PhraseController> RowController(const char* name)
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = name;
    return controller;
}

// What the rows reported, in order: "p<index>", "e", "m<index>", "s<index>".
struct row_reports
{
    std::vector<std::string> seen;
    // The callbacks capture this object by address, so it has to stay in place for as long as a
    // row can call them. They drop the controller argument, and a report therefore tells only the
    // index.
    variation_row_callbacks Callbacks()
    {
        variation_row_callbacks callbacks;
        callbacks.parameterChanged = [this](PhraseController*, int32_t i)
        { seen.push_back("p" + std::to_string(i)); };
        callbacks.enableToggled = [this](PhraseController*) { seen.push_back("e"); };
        callbacks.envelopeModeChanged = [this](PhraseController*, int32_t i)
        { seen.push_back("m" + std::to_string(i)); };
        callbacks.showToggled = [this](PhraseController*, int32_t i)
        { seen.push_back("s" + std::to_string(i)); };
        return callbacks;
    }
};

// A built row with its panel, deleted together.
struct built_row
{
    // Members are destroyed in reverse order, so the panel is deleted before the row. Either
    // pointer may be null, which deletes nothing.
    std::unique_ptr<UIListItem> row;
    std::unique_ptr<UIElement> panel;
};

built_row BuildRow(PhraseController& controller, bool withEnableBox, bool withEnvelopeButtons,
                   const variation_row_callbacks& callbacks)
{
    // Starts as null so that a controller without a panel shows up as a null panel in the result.
    UIElement* panel = nullptr;
    UIListItem* row = PrepareVariationListItemV4(nullptr, &panel, &controller, withEnableBox,
                                                 withEnvelopeButtons, callbacks);
    return built_row{std::unique_ptr<UIListItem>(row), std::unique_ptr<UIElement>(panel)};
}

// Unchecked cast: T has to match the control that the parameter's kind gives. A null control stays
// null, so a null check proves that a control exists but not that it has type T.
template <typename T> T* ControlOf(PhraseController& controller, int32_t index)
{
    return static_cast<T*>(
        static_cast<UIElement*>(controller.parameters[static_cast<size_t>(index)].control));
}

class VariationListRowsTest : public ::testing::Test
{
protected:
    // As a fixture member the theme is in force before a test body builds its first row and lasts
    // until the rows local to that body are gone.
    ThemeScope theme{"Dark V5"};
    row_reports reports;
};

// One row per case: the controller, and the row, panel and controls it gives.
TEST_F(VariationListRowsTest, ControllersGiveTheirRowsAndControls)
{
    struct row_case
    {
        const char* name;
        std::function<void(PhraseController&)> fill;
        bool withEnableBox;
        // True in every case here, because the loop reads the row's data right after this check. A
        // controller that gives no row has its own test below.
        bool expectRow;
        bool expectCheckRow;  // a UIStringCheckBoxItem, else a plain UIStringItem
        // Counts the panel's children. Zero would mean an empty panel, which is not the same as
        // -1, where the panel pointer is null.
        int expectPanelLines; // -1: no panel
        bool expectRandomButton;
        // May be null when the expectations above say enough; the loop tests it first, since
        // calling an empty std::function throws.
        std::function<void(PhraseController&)> check;
    };
    const row_case cases[] = {
        {"first parameter hidden",
         [](PhraseController& c)
         {
             AddRowParameter(c, parameter_kind::kSlider, "Hidden", 1, PhraseParameter::kHidden);
             // A hidden parameter keeps its place in the list. This slider is the only line of the
             // panel, yet its index is 1 and it reports "p1".
             AddRowParameter(c, parameter_kind::kSlider, "Amount", 5);
         },
         true, true, true, 1, false,
         [this](PhraseController& c)
         {
             EXPECT_EQ(c.parameters[0].control, nullptr);
             auto* slider = ControlOf<UISliderControl2>(c, 1);
             // An ASSERT inside this lambda leaves only the lambda; the loop then goes on with the
             // next case.
             ASSERT_NE(slider, nullptr);
             slider->SetValue(7);
             // Setting the value does not report by itself, so the test calls the callback as a
             // drag would. The row then copies 7 into the parameter, marks it changed and reports
             // it.
             slider->changeCallback(slider, UI_ACTION_CHANGING);
             EXPECT_EQ(reports.seen, std::vector<std::string>{"p1"});
             EXPECT_EQ(c.parameters[1].value, 7);
             EXPECT_NE(c.parameters[1].flags & PhraseParameter::kChanged, 0u);
         }},
        {"every parameter hidden",
         [](PhraseController& c)
         {
             // With nothing to show the row is still made, but its panel pointer stays null
             // instead of pointing to an empty panel.
             AddRowParameter(c, parameter_kind::kSlider, "A", 1, PhraseParameter::kHidden);
             AddRowParameter(c, parameter_kind::kMenu, "B|x|y", 0, PhraseParameter::kHidden);
         },
         true, true, true, -1, false, nullptr},
        {"no parameters, no enable box, random flag",
         [](PhraseController& c) { c.flags |= PhraseControllerFlags::kRandom; }, false, true, false, -1,
         false, nullptr},
        {"no parameters with an enable box", [](PhraseController&) {}, true, true, true, -1, false,
         [](PhraseController&) {}},
        {"random controller gets RND!",
         [](PhraseController& c)
         {
             // The flag alone is not enough for the button: the case above without parameters or
             // enable box sets it too and gets a plain row. Here there is a parameter and a check
             // box row to carry the button.
             c.flags |= PhraseControllerFlags::kRandom;
             AddRowParameter(c, parameter_kind::kSlider, "Amount", 5);
         },
         true, true, true, 1, true, nullptr},
        {"Mode Fixed governs the next slider",
         [](PhraseController& c)
         {
             // The label is split at the bars: the first piece is not an item and the rest are the
             // menu's items, counted from 0. Value 0 thus marks "Fixed". With kControlsNext the
             // chosen item also decides whether the next parameter's control is enabled.
             AddRowParameter(c, parameter_kind::kMenu, "Mode|Fixed|Custom:", 0,
                             PhraseParameter::kSingleValue | PhraseParameter::kControlsNext);
             // Has to be added directly after the menu, because kControlsNext works on the
             // parameter that follows.
             AddRowParameter(c, parameter_kind::kSlider, "Custom", 5);
         },
         true, true, true, 2, false,
         [](PhraseController& c)
         {
             auto* menu = ControlOf<UIMenuField>(c, 0);
             ASSERT_NE(menu, nullptr);
             // Three pieces in the label give two items.
             ASSERT_EQ(menu->GetPopUp()->CountItems(), 2);
             EXPECT_TRUE(menu->GetPopUp()->ItemAt(0)->IsMarked());
             EXPECT_FALSE(ControlOf<UIElement>(c, 1)->IsEnabled());
         }},
        {"Mode Custom: enables the next slider",
         [](PhraseController& c)
         {
             // Same label with value 1, so "Custom:" is the chosen item and the slider after it
             // can be used.
             AddRowParameter(c, parameter_kind::kMenu, "Mode|Fixed|Custom:", 1,
                             PhraseParameter::kSingleValue | PhraseParameter::kControlsNext);
             AddRowParameter(c, parameter_kind::kSlider, "Custom", 5);
         },
         true, true, true, 2, false,
         [](PhraseController& c) { EXPECT_TRUE(ControlOf<UIElement>(c, 1)->IsEnabled()); }},
        {"a menu without a single value is disabled",
         [](PhraseController& c) { AddRowParameter(c, parameter_kind::kMenu, "Mode|A|B", 1, 0); }, true, true,
         true, 1, false, [](PhraseController& c) { EXPECT_FALSE(ControlOf<UIElement>(c, 0)->IsEnabled()); }},
        {"no song: the track menu has only its disabled item",
         [](PhraseController& c) { AddRowParameter(c, parameter_kind::kTrackMenu, "Track", 0); }, true, true,
         true, 1, false,
         [](PhraseController& c)
         {
             // An empty choice is shown as one disabled line of text, so the menu is never without
             // an item here.
             UIPopUp* menu = ControlOf<UIMenuField>(c, 0)->GetPopUp();
             ASSERT_EQ(menu->CountItems(), 1);
             EXPECT_STREQ(menu->ItemAt(0)->Label().String(), "No MIDI tracks too choose from");
             EXPECT_FALSE(menu->ItemAt(0)->IsEnabled());
         }},
        {"a kind without a control gives no line",
         [](PhraseController& c)
         {
             // Kind 99 gets no control and no line, but it does not stop the parameters after it:
             // two parameters give a panel with one line.
             AddRowParameter(c, 99, "Unknown", 0);
             AddRowParameter(c, parameter_kind::kCheckBox, "On", 1);
         },
         true, true, true, 1, false, nullptr},
    };
    for (const row_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases of the loop, so reports of the case before have to go
        // first.
        reports.seen.clear();
        auto controller = RowController("Test Variation");
        c.fill(*controller);
        built_row built = BuildRow(*controller, c.withEnableBox, false, reports.Callbacks());
        // A failed ASSERT ends the whole test here, which keeps the lines below from reading
        // through a null row.
        ASSERT_EQ(built.row != nullptr, c.expectRow);
        EXPECT_EQ(built.row->GetData(), controller.get());
        // The dynamic type tells the two row classes apart: null here means that the row has no
        // check box.
        auto* checkRow = dynamic_cast<UIStringCheckBoxItem*>(built.row.get());
        EXPECT_EQ(checkRow != nullptr, c.expectCheckRow);
        if (!c.expectCheckRow)
        {
            EXPECT_NE(dynamic_cast<UIStringItem*>(built.row.get()), nullptr);
        }
        if (c.expectPanelLines < 0)
            EXPECT_EQ(built.panel, nullptr);
        else
        {
            ASSERT_NE(built.panel, nullptr);
            EXPECT_EQ(built.panel->CountChildren(), c.expectPanelLines);
        }
        // The random button sits in the check box row's side element, so a plain row counts as
        // having none.
        EXPECT_EQ(checkRow != nullptr && checkRow->sideElement != nullptr, c.expectRandomButton);
        if (c.check) c.check(*controller);
    }
}

TEST_F(VariationListRowsTest, EmptyNameWithParametersGivesNoRow)
{
    // The parameter would give a panel under any other name; the empty name suppresses both the
    // row and the panel.
    auto controller = RowController("");
    AddRowParameter(*controller, parameter_kind::kSlider, "Amount", 5);
    built_row built = BuildRow(*controller, true, false, reports.Callbacks());
    EXPECT_EQ(built.row, nullptr);
    EXPECT_EQ(built.panel, nullptr);
}

TEST_F(VariationListRowsTest, EnableBoxTogglesTheMutedFlag)
{
    // Both ways of building the row have to give a working box. Their help texts differ by one
    // leading space, which the exact comparison below includes.
    for (bool withParameters : {false, true})
    {
        SCOPED_TRACE(withParameters ? "with parameters" : "without parameters");
        reports.seen.clear();
        auto controller = RowController("Swing");
        if (withParameters) AddRowParameter(*controller, parameter_kind::kSlider, "Amount", 5);
        built_row built = BuildRow(*controller, true, false, reports.Callbacks());
        auto* row = dynamic_cast<UIStringCheckBoxItem*>(built.row.get());
        ASSERT_NE(row, nullptr);
        auto* box = dynamic_cast<UIButton*>(row->checkElement);
        ASSERT_NE(box, nullptr);
        // The flag is the box's opposite: a new controller has no kDisabled bit, so its box starts
        // at 1.
        EXPECT_EQ(box->GetState(), 1);
        EXPECT_STREQ(box->HelpText().String(), withParameters ? " Click to enable/disable variation"
                                                              : "Click to enable/disable variation");
        // The state is set first because the handler that Invoke runs takes the new state from the
        // box. Setting it reports nothing, so two rounds give two reports.
        box->SetState(0);
        box->Invoke(1);
        EXPECT_NE(controller->flags & PhraseControllerFlags::kDisabled, 0u);
        box->SetState(1);
        box->Invoke(1);
        EXPECT_EQ(controller->flags & PhraseControllerFlags::kDisabled, 0u);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into more macro arguments.
        EXPECT_EQ(reports.seen, (std::vector<std::string>{"e", "e"}));
    }
}

TEST_F(VariationListRowsTest, NoteChoiceShowsPassThroughAndNote)
{
    // One stored number serves both controls. The value 60 is a plain note, so the choice shows 0
    // and the selector shows 60 and is enabled. The values -1 and 150 are choices of their own:
    // they are shown as they are, and the selector is disabled at 0.
    struct note_case
    {
        float value;
        int32_t shown;
        short note;
        bool noteEnabled;
    };
    for (const note_case& c :
         {note_case{-1, -1, 0, false}, note_case{60, 0, 60, true}, note_case{150, 150, 0, false}})
    {
        SCOPED_TRACE(c.value);
        auto controller = RowController("Extract Note");
        AddRowParameter(*controller, parameter_kind::kNoteSelector, "Note", c.value);
        built_row built = BuildRow(*controller, true, false, reports.Callbacks());
        auto* pass = ControlOf<UIUniversalController>(*controller, 0);
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->GetValue(), c.shown);
        // The parameter registers only the choice as its control, so the note selector is reached
        // as the second child of the line they share.
        auto* line = pass->Parent();
        ASSERT_EQ(line->CountChildren(), 2);
        auto* note = dynamic_cast<UIValueSelector<short>*>(line->ChildAt(1));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetValue(), c.note);
        EXPECT_EQ(note->IsEnabled(), c.noteEnabled);
    }
    // Choosing a chord note stores it and takes the note selector out of use; "Absolute Note:" brings it
    // back.
    auto controller = RowController("Extract Note");
    AddRowParameter(*controller, parameter_kind::kNoteSelector, "Note", 60);
    built_row built = BuildRow(*controller, true, false, reports.Callbacks());
    auto* pass = ControlOf<UIUniversalController>(*controller, 0);
    auto* note = dynamic_cast<UIValueSelector<short>*>(pass->Parent()->ChildAt(1));
    // ChooseValue reports by itself, unlike a slider's SetValue, so no callback is called by hand.
    // The value 151 is stored unchanged.
    pass->ChooseValue(151);
    EXPECT_EQ(controller->parameters[0].value, 151);
    EXPECT_FALSE(note->IsEnabled());
    pass->ChooseValue(0);
    EXPECT_TRUE(note->IsEnabled());
    EXPECT_EQ(reports.seen, (std::vector<std::string>{"p0", "p0"}));
}

TEST_F(VariationListRowsTest, CheckBoxWritesMinimumOrMaximum)
{
    auto controller = RowController("Gate");
    PhraseParameter& parameter = AddRowParameter(*controller, parameter_kind::kCheckBox, "Gate", 100);
    // Set before the row is built. The value equals the maximum, so the box starts checked;
    // unchecking it writes the minimum, 0, and not merely a changed bit.
    parameter.max = 100;
    built_row built = BuildRow(*controller, true, false, reports.Callbacks());
    auto* box = ControlOf<UIButton>(*controller, 0);
    EXPECT_EQ(box->GetState(), 1);
    box->SetState(0);
    box->Invoke(1);
    EXPECT_EQ(controller->parameters[0].value, 0);
    EXPECT_EQ(reports.seen, std::vector<std::string>{"p0"});
}

TEST_F(VariationListRowsTest, SlidersReportTheEventsThatCarryValues)
{
    auto controller = RowController("Swing");
    AddRowParameter(*controller, parameter_kind::kSlider, "Amount", 5);
    // This kind gives a UISliderControl, which edits two numbers of one parameter: value, here 10,
    // and value2, here 90.
    PhraseParameter& range = AddRowParameter(*controller, 8, "Range", 10);
    range.value2 = 90;
    built_row built = BuildRow(*controller, true, false, reports.Callbacks());

    auto* slider = ControlOf<UISliderControl2>(*controller, 0);
    // The parameter still holds 5 after this and after the press, which shows that neither of them
    // writes a value.
    slider->SetValue(20.4f);
    slider->changeCallback(slider, UI_ACTION_CHANGED); // the press
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_EQ(controller->parameters[0].value, 5);
    slider->changeCallback(slider, UI_ACTION_CHANGING);
    slider->SetValue(30);
    // Moving and letting go both write and report, so the drag gives two reports and the parameter
    // ends at the last value, 30.
    slider->changeCallback(slider, UI_ACTION_FINISHED);
    EXPECT_EQ(reports.seen, (std::vector<std::string>{"p0", "p0"}));
    EXPECT_EQ(controller->parameters[0].value, 30);

    reports.seen.clear();
    auto* pair = ControlOf<UISliderControl>(*controller, 1);
    ASSERT_NE(pair, nullptr);
    // For the first value of the pair only the finish reports; the press and the movement are
    // ignored.
    pair->changeCallback(pair, UI_ACTION_CHANGED);
    pair->changeCallback(pair, UI_ACTION_CHANGING);
    EXPECT_TRUE(reports.seen.empty());
    pair->changeCallback(pair, UI_ACTION_FINISHED);
    // The second value's events are marked by an extra bit and all three of them report. Together
    // with the one finish above that makes four. The cast is needed because combining the enum
    // values gives an integer.
    for (ui_action second : {UI_ACTION_CHANGED, UI_ACTION_CHANGING, UI_ACTION_FINISHED})
        pair->changeCallback(pair, static_cast<ui_action>(UI_ACTION_SECOND_VALUE | second));
    EXPECT_EQ(reports.seen, (std::vector<std::string>(4, "p1")));
    EXPECT_EQ(controller->parameters[1].value2, pair->GetSecondValue());
}

TEST_F(VariationListRowsTest, EnvelopeButtonSwitchesToAnEnvelopeWithOnePoint)
{
    auto controller = RowController("Velocity");
    PhraseParameter& parameter = AddRowParameter(*controller, parameter_kind::kSlider, "Amount", 42);
    // Set before the row is built, since the builder decides then which buttons the line gets.
    parameter.envelope_flags = PhraseParameter::kOffersEnvelope;
    built_row built = BuildRow(*controller, true, true, reports.Callbacks());
    auto* slider = ControlOf<UISliderControl2>(*controller, 0);
    UIElement* line = slider->Parent();
    // The buttons are found by their position in the line, so a change in the order of its
    // children has to be followed here.
    ASSERT_EQ(line->CountChildren(), 5);
    auto* envelope = dynamic_cast<UIButton*>(line->ChildAt(1));
    auto* show = dynamic_cast<UIButton*>(line->ChildAt(2));
    ASSERT_NE(envelope, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(envelope->GetState(), 0);
    EXPECT_TRUE(slider->IsEnabled());

    // Switching to the envelope clears kSingleValue, disables the slider and puts one point at
    // tick 0 with the slider's value, 42, so the envelope starts out where the single value was.
    envelope->SetState(1);
    envelope->Invoke(1);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_EQ(controller->parameters[0].flags & PhraseParameter::kSingleValue, 0u);
    ASSERT_EQ(controller->parameters[0].curve.CountPoints(), 1);
    EXPECT_EQ(controller->parameters[0].curve.PointAt(0).tick, 0);
    EXPECT_FLOAT_EQ(controller->parameters[0].curve.PointAt(0).value, 42);

    // Switching back sets the flag again but keeps the point, so the envelope is not lost.
    envelope->SetState(0);
    envelope->Invoke(1);
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_NE(controller->parameters[0].flags & PhraseParameter::kSingleValue, 0u);
    EXPECT_EQ(controller->parameters[0].curve.CountPoints(), 1);

    // Showing is a flag apart from the mode and has its own report: two mode changes and this one
    // give "m0", "m0" and "s0", without a "p0".
    show->SetState(0);
    show->Invoke(1);
    EXPECT_EQ(controller->parameters[0].flags & PhraseParameter::kEnvelopeShown, 0u);
    EXPECT_EQ(reports.seen, (std::vector<std::string>{"m0", "m0", "s0"}));
}

TEST_F(VariationListRowsTest, RandomButtonReseedsEveryParameterAndReportsOnce)
{
    auto controller = RowController("Humanize");
    controller->flags |= PhraseControllerFlags::kRandom;
    AddRowParameter(*controller, parameter_kind::kSlider, "A", 1);
    AddRowParameter(*controller, parameter_kind::kSlider, "B", 2);
    built_row built = BuildRow(*controller, true, false, reports.Callbacks());
    auto* row = dynamic_cast<UIStringCheckBoxItem*>(built.row.get());
    auto* dice = dynamic_cast<UIButton*>(row->sideElement);
    ASSERT_NE(dice, nullptr);
    EXPECT_STREQ(dice->GetName(), "RANDOMIZEVARIATION");
    // Copies are needed because the button writes the new states into the parameters in place.
    std::vector<RandomState> before;
    for (const PhraseParameter& p : controller->parameters)
        before.push_back(p.random_state);
    dice->Invoke(1);
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_NE(controller->parameters[i].random_state.s0, before[i].s0);
        EXPECT_NE(controller->parameters[i].random_state.s1, before[i].s1);
        // The first half of a new state stays below 2 to the power of 55.
        EXPECT_EQ(controller->parameters[i].random_state.s0 >> 55, 0u);
    }
    // Both parameters get new states, but there is a single report, and it carries index 0.
    EXPECT_EQ(reports.seen, std::vector<std::string>{"p0"});
}

TEST_F(VariationListRowsTest, RefillKeepsCollapsedRowsAndSelectsTheGivenOne)
{
    // Owns the controllers, while the list gets bare pointers to them. It is declared before the
    // list so that it is destroyed after it.
    std::vector<std::unique_ptr<PhraseController>> chain;
    std::vector<PhraseController*> controllers;
    for (const char* name : {"Swing", "Humanize", "Staccato-Legato"})
    {
        chain.push_back(RowController(name));
        AddRowParameter(*chain.back(), parameter_kind::kSlider, "Amount", 5);
        controllers.push_back(chain.back().get());
    }
    UIList list(UIL_SINGLE_SELECTION);
    AddVariationListItems(nullptr, &list, controllers, -1, false, reports.Callbacks());
    // Each controller adds a row followed by its panel, so the row of controller i is item 2 * i:
    // items 0, 2 and 4.
    ASSERT_EQ(list.CountItems(), 6);
    list.SetExpanded(list.ItemAt(2), false);

    // The refill replaces the items instead of adding six more, so items have to be fetched again
    // by index afterwards. The collapsed state survives in the controller's kEditorState1 flag.
    AddVariationListItems(nullptr, &list, controllers, 2, false, reports.Callbacks());
    ASSERT_EQ(list.CountItems(), 6);
    EXPECT_NE(controllers[1]->flags & PhraseControllerFlags::kEditorState1, 0u);
    EXPECT_EQ(controllers[0]->flags & PhraseControllerFlags::kEditorState1, 0u);
    EXPECT_TRUE(list.ItemAt(0)->expanded);
    EXPECT_FALSE(list.ItemAt(2)->expanded);
    EXPECT_EQ(list.ItemAt(2)->GetData(), controllers[1]);
    // The index passed in counts controllers and not list items: 2 selects item 4.
    EXPECT_TRUE(list.ItemAt(4)->IsSelected());
    EXPECT_EQ(list.ItemAt(4)->GetData(), controllers[2]);
}
} // namespace
