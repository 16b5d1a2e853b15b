#include "ui/controls/NoteTransformDescriptors.h"
#include "ui/controls/OptionDescriptorSpec.h"
#include "ui/controls/ViewOptionDescriptors.h"

#include "framework/OptionDescriptor.h"
#include "model/phrase/GrooveOffsetDescriptors.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/CircleOfFifthsColours.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace program_descriptors_test
{

namespace
{

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// A descriptor's control in a headless window, laid out in the window's room so its frame is real.
struct Rig
{
    Rig()
    {
        widget_clock::Replace([] { return int64_t{1000}; }, [](int) {});
        root->SetFrame(PRect(0, 0, 800, 400));
        window.Adopt(root);
    }
    ~Rig()
    {
        window.Adopt(nullptr);
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }
    UIElement* Place(UIElement* built)
    {
        root->AddChild(built);
        built->RecalculateLayout(600, 24);
        if (auto* group = dynamic_cast<UILabelGroup*>(built))
        {
            label = group->Caption() != nullptr ? Text(group->Caption()->Text()) : "";
            return group->ChildAt(0);
        }
        return built;
    }
    static PPoint Centre(UIElement* control)
    {
        const PRect frame = control->GetFrame();
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, "root", 0, 0);
    std::string label;
    int calls = 0;
};

struct SelectorCase
{
    const char* what;
    const UIspec& (*descriptor)();
    double min;
    double max;
    double step;
    const char* shownAtMax;
};

// Wheeled past both ends it stops at the descriptor's minimum and maximum, one notch moves one step, and the
// button shows the value in the descriptor's format.
template <typename T> void DriveSelector(const SelectorCase& c)
{
    SCOPED_TRACE(c.what);
    Rig rig;
    T variable = static_cast<T>(c.min);
    const UIspec& spec = c.descriptor();
    auto* selector = dynamic_cast<UIValueSelector<T>*>(
        rig.Place(CreateUIElementFor(variable, spec, [&] { ++rig.calls; })));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(rig.label, Text(spec.label));
    const int notches = static_cast<int>(std::lround((c.max - c.min) / c.step)) + 5;
    for (int i = 0; i < notches; ++i)
        selector->MouseWheel(Rig::Centre(selector), 1, 0);
    EXPECT_NEAR(static_cast<double>(variable), c.max, 1e-6);
    EXPECT_EQ(Text(selector->Label()), c.shownAtMax);
    for (int i = 0; i < notches; ++i)
        selector->MouseWheel(Rig::Centre(selector), -1, 0);
    EXPECT_NEAR(static_cast<double>(variable), c.min, 1e-6);
    selector->MouseWheel(Rig::Centre(selector), 1, 0);
    EXPECT_NEAR(static_cast<double>(variable), c.min + c.step, 1e-6);
    EXPECT_GT(rig.calls, 0);
    EXPECT_EQ(Text(selector->HelpText()), Text(spec.help));
}

TEST(ProgramDescriptors, GuitarLimitsStepThroughTheirRangesOnSignedBytes)
{
    const SelectorCase cases[] = {
        {"capo", &capoSpec, 0, 20, 1, "20"},
        {"from fret", &fromFretSpec, 0, 20, 1, "20"},
        {"to fret", &toFretSpec, 4, 24, 1, "24"},
        {"max. spread", &maxSpreadSpec, 0, 5, 1, "5"},
        {"max. fingers", &maxFingersSpec, 0, 5, 1, "5"},
        {"min. notes", &minNotesSpec, 3, 6, 1, "6"},
        {"min. interval", &minIntervalSpec, 0, 4, 1, "4"},
    };
    for (const SelectorCase& c : cases)
        DriveSelector<signed char>(c);
}

TEST(ProgramDescriptors, MarkovValueButtons)
{
    DriveSelector<int>({"longest chain", &markovChainSpec, 1, 20, 1, "20"});
    DriveSelector<short>({"biggest leap", &markovLeapSpec, 4, 24, 1, "24 semitones"});
    const SelectorCase percentages[] = {
        {"expectedness", &markovExpectednessValueSpec, 0, 1, 0.1, "100 %"},
        {"scale note", &markovScaleNoteValueSpec, 0, 1, 0.01, "100 %"},
        {"rhythm", &markovRhythmValueSpec, 0, 1, 0.01, "100 %"},
        {"melody", &markovMelodyValueSpec, 0, 1, 0.01, "100 %"},
    };
    for (const SelectorCase& c : percentages)
        DriveSelector<float>(c);
}

struct SliderCase
{
    const char* what;
    const UIspec& (*descriptor)();
    double min;
    double max;
    double step;
    const char* shownAtMax;
};

// Dragged past both ends the slider stores the minimum and the maximum; a drag to the middle lands on the
// step's grid; the drawn text is the value in the descriptor's format.
template <typename T> void DriveSlider(const SliderCase& c)
{
    SCOPED_TRACE(c.what);
    Rig rig;
    T variable = static_cast<T>(c.min);
    const UIspec& spec = c.descriptor();
    auto* slider =
        dynamic_cast<UISliderControl2*>(rig.Place(CreateUIElementFor(variable, spec, [&] { ++rig.calls; })));
    ASSERT_NE(slider, nullptr);
    // The slider prints its captions in capitals.
    EXPECT_EQ(CompareNoCase(slider->LeftCaption().String(), spec.leftText.String()), 0);
    EXPECT_EQ(CompareNoCase(slider->RightCaption().String(), spec.rightText.String()), 0);
    const PRect frame = slider->GetFrame();
    const float y = (frame.top + frame.bottom) / 2;
    auto drag = [&](float x)
    {
        rig.window.trackPoints = {PPoint(x, y)};
        slider->MouseDown(Rig::Centre(slider), 1, 1, 0);
    };
    drag(frame.right + 400);
    EXPECT_NEAR(static_cast<double>(variable), c.max, 1e-6);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(frame.right) + 2, static_cast<int>(frame.bottom) + 2);
    slider->Draw(&canvas);
    EXPECT_NE(Text(slider->DrawnText()).find(c.shownAtMax), std::string::npos) << Text(slider->DrawnText());
    drag(frame.left - 400);
    EXPECT_NEAR(static_cast<double>(variable), c.min, 1e-6);
    drag(frame.left + frame.Width() * 0.37f);
    if (c.step > 0)
    {
        const double steps = (static_cast<double>(variable) - c.min) / c.step;
        EXPECT_NEAR(steps, std::round(steps), 1e-4) << variable;
    }
    EXPECT_GT(static_cast<double>(variable), c.min);
    EXPECT_LT(static_cast<double>(variable), c.max);
    EXPECT_GT(rig.calls, 0);
}

TEST(ProgramDescriptors, NoteTransformSlidersReachTheirEndsOnTheirGrid)
{
    const SliderCase shares[] = {
        {"offset notes", &offsetNotesSpec, 0, 1, 0, "100 %"},
        {"duration offset", &durationOffsetSpec, 0, 1, 0, "100 %"},
        {"adjust lengths", &adjustLengthsSpec, 0, 1, 0, "100 %"},
        {"adjust rests", &adjustRestsSpec, 0, 1, 0, "100 %"},
        {"set rests", &setRestsSpec, 0, 1, 0, "100 %"},
        {"break notes", &breakNotesSpec, 0, 1, 0, "100 %"},
        {"join notes", &joinNotesSpec, 0, 1, 0, "100 %"},
        {"swing", &swingSpec, 0.25, 1.75, 0, "175 %"},
        {"accents 1/4", &accentQuarterSpec, 0, 2, 0, "200 %"},
        {"accents 1/8", &accentEighthSpec, 0, 2, 0, "200 %"},
        {"accents 1/16", &accentSixteenthSpec, 0, 2, 0, "200 %"},
        {"other accents", &accentOtherSpec, 0, 2, 0, "200 %"},
        {"humanize", &humanizePositionSpec, 0, 1, 0, "100 %"},
        {"humanize length", &humanizeLengthSpec, 0, 1, 0, "100 %"},
        {"humanize velocity", &humanizeVelocitySpec, 0, 1, 0, "100 %"},
        {"expectedness", &markovExpectednessSpec, 0, 1, 0, "100 %"},
        {"scale note priority", &markovScaleNotePrioritySpec, 0, 1, 0, "100 %"},
        {"rhythm priority", &markovRhythmPrioritySpec, 0, 1, 0, "100 %"},
        {"melody priority", &markovMelodyPrioritySpec, 0, 1, 0, "100 %"},
    };
    for (const SliderCase& c : shares)
        DriveSlider<float>(c);
    const SliderCase ticks[] = {
        {"offset amount", &offsetAmountSpec, 0, 256, 32, "8/32"},
        {"length offset", &lengthOffsetSpec, -512, 512, 32, "+16/32"},
        {"rest offset", &restOffsetSpec, -512, 512, 32, "+16/32"},
    };
    for (const SliderCase& c : ticks)
        DriveSlider<int>(c);
}

struct Offered
{
    std::string text;
    int64_t value;
    bool operator==(const Offered&) const = default;
};

std::vector<Offered> SnapList(bool withOff)
{
    std::vector<Offered> list = {{"1/4", 256}, {"1/8", 128},  {"1/16", 64}, {"1/32", 32},
                                 {"1/64", 16}, {"1/128", 8},  {"3/8", 384}, {"3/16", 192},
                                 {"3/32", 96}, {"1/4T", 170}, {"1/8T", 85}, {"1/16T", 42}};
    if (withOff) list.push_back({"Off", 0});
    return list;
}

struct ChoiceCase
{
    const char* what;
    const UIspec& (*descriptor)();
    std::vector<Offered> choices;
};

// The compact option field offers the choices in order; choosing each from its pop-up stores its value.
template <typename T> void DriveOptionField(const ChoiceCase& c)
{
    SCOPED_TRACE(c.what);
    Rig rig;
    T variable = static_cast<T>(c.choices.back().value);
    auto* field = dynamic_cast<UIUniversalController2T<T>*>(
        rig.Place(CreateUIElementFor(variable, c.descriptor(), [&] { ++rig.calls; })));
    ASSERT_NE(field, nullptr);
    std::vector<Offered> offered;
    for (int i = 0; i < field->CountChoices(); ++i)
        offered.push_back({Text(field->ChoiceAt(i).label), static_cast<int64_t>(field->ChoiceAt(i).value)});
    EXPECT_EQ(offered, c.choices);
    for (size_t i = 0; i < c.choices.size(); ++i)
    {
        rig.window.popUpAnswer = [i](PPoint, UIPopUp* popUp) { return popUp->ItemAt(static_cast<int>(i)); };
        const PRect label = field->GetLabelRect();
        field->MouseDown(PPoint(label.left + 2, label.top + 2), 2, 1, 0);
        EXPECT_EQ(static_cast<int64_t>(variable), c.choices[i].value) << c.choices[i].text;
    }
    EXPECT_EQ(rig.calls, static_cast<int>(c.choices.size()));
}

TEST(ProgramDescriptors, OptionFieldsOfferTheirChoicesInOrder)
{
    const std::vector<Offered> noteStart = {
        {"Keep length", 0}, {"Keep length+rest", 1}, {"Keep end position", 2}};
    const std::vector<Offered> lengthMode = {{"Set", 0}, {"Legato", 1}, {"Change", 2}, {"Randomize", 3}};
    const std::vector<Offered> restMode = {{"Set", 0}, {"Change", 1}, {"Randomize", 2}};
    const ChoiceCase bytes[] = {
        {"note start mode", &noteStartModeSpec, noteStart},
        {"note start mode with label", &noteStartModeLabelSpec, noteStart},
        {"offset direction",
         &offsetDirectionSpec,
         {{"\u25C0 Left", 0}, {"Right \u25B6", 1}, {"\u25C0 Random \u25B6", 2}}},
        {"length mode", &lengthModeSpec, lengthMode},
        {"length mode with label", &lengthModeLabelSpec, lengthMode},
        {"rest mode", &restModeSpec, restMode},
        {"rest mode with label", &restModeLabelSpec, restMode},
        {"break order", &breakOrderSpec, {{"Longest", 0}, {"Random", 1}}},
        {"join order", &joinOrderSpec, {{"Shortest", 0}, {"Random", 1}}},
    };
    for (const ChoiceCase& c : bytes)
        DriveOptionField<unsigned char>(c);
    const ChoiceCase ints[] = {
        {"offset snap", &offsetSnapSpec, SnapList(true)},
        {"length snap", &lengthSnapSpec, SnapList(true)},
        {"rest snap", &restSnapSpec, SnapList(true)},
        {"break division without Off", &breakDivisionSpec, SnapList(false)},
        {"swing division",
         &swingDivisionSpec,
         {{"1/2", 512},
          {"1/4", 256},
          {"1/8", 128},
          {"1/16", 64},
          {"1/4T", 170},
          {"1/8T", 85},
          {"1/16T", 42},
          {"3/16", 192}}},
    };
    for (const ChoiceCase& c : ints)
        DriveOptionField<int>(c);
}

// Button rows: the choices in order, each stored when chosen.
template <typename T> void DriveButtonRow(const ChoiceCase& c, int style)
{
    SCOPED_TRACE(c.what);
    Rig rig;
    T variable = static_cast<T>(c.choices.front().value);
    auto* row = dynamic_cast<UIUniversalControllerT<T>*>(
        rig.Place(CreateUIElementFor(variable, c.descriptor(), [&] { ++rig.calls; })));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Style(), style);
    std::vector<Offered> offered;
    for (int i = 0; i < row->CountChoices(); ++i)
        offered.push_back({Text(row->ChoiceAt(i)->label), static_cast<int64_t>(row->ChoiceAt(i)->value)});
    EXPECT_EQ(offered, c.choices);
    for (const Offered& choice : c.choices)
    {
        row->SetValueFromUser(static_cast<T>(choice.value));
        EXPECT_EQ(static_cast<int64_t>(variable), choice.value) << choice.text;
    }
}

TEST(ProgramDescriptors, ButtonRowsOfTheDAWViewPreviewAndRhythmDisplay)
{
    const std::vector<Offered> yesNo = {{"No", 0}, {"Yes", 1}};
    DriveButtonRow<signed char>(
        {"reset sizes", &dawResetTrackSizesSpec, {{"No", 0}, {"Once", 1}, {"Always", 2}}}, 6);
    DriveButtonRow<short>({"initial size",
                           &dawInitialTrackSizeSpec,
                           {{"1 (smallest)", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5 (biggest)", 5}}},
                          6);
    for (auto descriptor :
         {&dawTrackColorsSpec, &dawHideControllersSpec, &dawMuteButtonSpec, &dawPhraseNamesSpec})
        DriveButtonRow<signed char>({Text(descriptor().label).c_str(), descriptor, yesNo}, 6);
    DriveButtonRow<signed char>({"guitar preview",
                                 &guitarPreviewSpec,
                                 {{"Slow strum", 0}, {"Fast strum", 1}, {"Slow+fast strum", 2}}},
                                6);
    DriveButtonRow<signed char>(
        {"rhythm display",
         &rhythmDisplayModeSpec,
         {{"['penc'] Accents", 0}, {"['penc'] Weights", 1}, {"['penc'] Length", 3}, {"['penc'] Timing", 2}}},
        STYLE_BUTTONGROUP);
}

TEST(ProgramDescriptors, TwoStateControlsStoreNoAndYes)
{
    const struct
    {
        const UIspec& (*descriptor)();
        bool ownLabel; // kind 11 shows its label as its own text
    } cases[] = {
        {&updateAllFingeringsSpec, true},  {&keepPreNoteRestSpec, true},
        {&applyToFirstNoteSpec, true},     {&keepRestsSpec, true},
        {&adjustFollowingNotesSpec, true}, {&markovVelocityEqualSpec, false},
    };
    for (const auto& c : cases)
    {
        const UIspec& spec = c.descriptor();
        SCOPED_TRACE(Text(spec.label));
        Rig rig;
        signed char variable = 0;
        auto* control = dynamic_cast<UIUniversalControllerT<signed char>*>(
            rig.Place(CreateUIElementFor(variable, spec, [&] { ++rig.calls; })));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Kind(), 1);
        if (!c.ownLabel)
        {
            EXPECT_EQ(rig.label, Text(spec.label));
        }
        ASSERT_EQ(control->CountChoices(), 2);
        EXPECT_EQ(Text(control->ChoiceAt(0)->label), "No");
        EXPECT_EQ(Text(control->ChoiceAt(1)->label), "Yes");
        control->SetValueFromUser(1);
        EXPECT_EQ(variable, 1);
        control->SetValueFromUser(0);
        EXPECT_EQ(variable, 0);
        EXPECT_EQ(rig.calls, 2);
    }
}

TEST(ProgramDescriptors, BitRowsOfferSixteenThirtySecondsAndToggleBits)
{
    std::vector<Offered> thirtySeconds;
    for (int k = 0; k < 16; ++k)
        thirtySeconds.push_back({k < 15 ? std::to_string(k + 1) : "16/32", int64_t{1} << k});
    struct Case
    {
        const char* what;
        UIElement* (*build)(int&, std::function<void()>);
    };
    const Case cases[] = {
        {"possible rests", [](int& v, std::function<void()> f)
         { return CreateUIElementFor(v, possibleRestsSpec(), std::move(f)); }},
        {"left offsets", [](int& v, std::function<void()> f)
         { return CreateUIElementFor(v, leftOffsetsSpec(), std::move(f)); }},
        {"right offsets", [](int& v, std::function<void()> f)
         { return CreateUIElementFor(v, rightOffsetsSpec(), std::move(f)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        int mask = 0;
        auto* row =
            dynamic_cast<UIUniversalControllerT<int>*>(rig.Place(c.build(mask, [&] { ++rig.calls; })));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Kind(), 3);
        std::vector<Offered> offered;
        for (int i = 0; i < row->CountChoices(); ++i)
            offered.push_back({Text(row->ChoiceAt(i)->label), row->ChoiceAt(i)->value});
        EXPECT_EQ(offered, thirtySeconds);
        row->SetValueFromUser(0x8001);
        EXPECT_EQ(mask, 0x8001);
        EXPECT_EQ(rig.calls, 1);
    }
}

// A menu field in the window, chosen by its pop-up.
struct MenuRig : Rig
{
    UIMenuField* Field(UIElement* built)
    {
        auto* field = dynamic_cast<UIMenuField*>(Place(built));
        if (field != nullptr) field->SetFrame(PRect(10, 10, 300, 30));
        return field;
    }
    void Choose(UIMenuField* field, int index)
    {
        window.popUpAnswer = [index](PPoint, UIPopUp* popUp) { return popUp->ItemAt(index); };
        field->MouseDown(PPoint(20, 20), 1, 1, 0);
    }
    static std::vector<std::string> Items(UIMenuField* field)
    {
        std::vector<std::string> items;
        for (UIMenuItem* item : field->GetPopUp()->Items())
            items.push_back(item->IsSeparator() ? "-" : Text(item->Label()));
        return items;
    }
};

TEST(ProgramDescriptors, MarkovMenusChooseOneValueOrToggleBits)
{
    MenuRig rig;
    signed char scaleOption = 0;
    UIMenuField* scale = rig.Field(CreateUIElementFor(scaleOption, markovScaleOptionSpec(), nullptr));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(MenuRig::Items(scale),
              (std::vector<std::string>{"Use chromatic scale", "Prepare a 7-degree scale from the notes",
                                        "Find a suitable major/minor scale"}));
    rig.Choose(scale, 2);
    EXPECT_EQ(scaleOption, 2);

    signed char chordNotes = 0;
    UIMenuField* chord = rig.Field(CreateUIElementFor(chordNotes, markovChordNotesSpec(), nullptr));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(MenuRig::Items(chord),
              (std::vector<std::string>{"Keep original semitone intervals", "Adjust chord notes to scale"}));
    rig.Choose(chord, 1);
    EXPECT_EQ(chordNotes, 1);

    short repetitions = 0;
    UIMenuField* reps = rig.Field(CreateUIElementFor(repetitions, markovRepetitionsSpec(), nullptr));
    ASSERT_NE(reps, nullptr);
    EXPECT_EQ(MenuRig::Items(reps),
              (std::vector<std::string>{"Allow A > A", "Allow AA > A", "Allow ABA > B", "Allow ABCAB > C"}));
    rig.Choose(reps, 0);
    rig.Choose(reps, 2);
    EXPECT_EQ(repetitions, 5) << "A > A and ABA > B";
    rig.Choose(reps, 0);
    EXPECT_EQ(repetitions, 4);
}

TEST(ProgramDescriptors, TheStructureMenuBindsTextsAndSkipsTheSeparator)
{
    const UIspec& spec = structureSpec();
    ASSERT_EQ(spec.choices.CountItems(), 8);
    EXPECT_EQ(spec.choices.ItemAt(0)->type, uispec_value::kText);
    EXPECT_EQ(Text(spec.choices.ItemAt(7)->label), "!Custom formula|Custom formula (%s)|Enter formula:");
    EXPECT_EQ(Text(spec.choices.ItemAt(7)->text), "A:2 B:4 A:2 C:4");

    MenuRig rig;
    PString structure("A:4/4");
    UIMenuField* field = rig.Field(CreateUIElementFor(structure, spec, nullptr));
    ASSERT_NE(field, nullptr);
    const std::vector<std::string> items = MenuRig::Items(field);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[1], "A:4/4...");
    EXPECT_EQ(items[6], "-");
    EXPECT_EQ(items[7], "Custom formula");
    rig.Choose(field, 4);
    EXPECT_EQ(Text(structure), "A:4/4 A:4/4 B:4/4 B:4/4");
    rig.Choose(field, 0);
    EXPECT_EQ(Text(structure), "") << "None binds the empty text";
    EXPECT_EQ(MarkovDescriptorForKey("structure"), &structureSpec());
    EXPECT_EQ(MarkovDescriptorForKey("noterange"), &markovNoteRangeSpec());
    EXPECT_EQ(MarkovDescriptorForKey("learn"), nullptr);
}

TEST(ProgramDescriptors, TheNoteRangeKeepsBothEndsInsideTheMIDIRange)
{
    Rig rig;
    short low = 5, high = 120;
    UIElement* range = rig.Place(CreateUIElementFor(low, high, markovNoteRangeSpec(), nullptr));
    UIElement* group = range;
    auto* lowSelector = dynamic_cast<UIValueSelector<short>*>(group->ChildAt(0));
    auto* highSelector = dynamic_cast<UIValueSelector<short>*>(group->ChildAt(2));
    ASSERT_NE(lowSelector, nullptr);
    ASSERT_NE(highSelector, nullptr);
    for (int i = 0; i < 20; ++i)
    {
        lowSelector->MouseWheel(Rig::Centre(lowSelector), -1, 0);
        highSelector->MouseWheel(Rig::Centre(highSelector), 1, 0);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 127);
}

TEST(ProgramDescriptors, TheDiceButtonsAreSeparateIconButtons)
{
    const UIspec& (*const seeds[])() = {&offsetNotesSeedSpec, &durationOffsetSeedSpec, &adjustLengthsSeedSpec,
                                        &adjustRestsSeedSpec, &setRestsSeedSpec,       &breakNotesSeedSpec,
                                        &joinNotesSeedSpec,   &humanizeSeedSpec};
    std::vector<const UIspec*> distinct;
    for (auto seed : seeds)
    {
        const UIspec& spec = seed();
        for (const UIspec* other : distinct)
            EXPECT_NE(other, &spec);
        distinct.push_back(&spec);
        EXPECT_EQ(spec.min.Integer(), 0x64696365);
        EXPECT_DOUBLE_EQ(spec.extra.Real(), 0.85);
        int clicks = 0;
        UIElement* built = CreateUIElementFor(spec, [&](UIElement*) { ++clicks; });
        auto* button = dynamic_cast<UIButton*>(built);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Text(button->HelpText()), "Use another random seed");
        button->Invoke(1);
        EXPECT_EQ(clicks, 1);
        delete built;
    }
}

TEST(ProgramDescriptors, TheEngineDescriptorConvertsFieldByField)
{
    OptionDescriptor descriptor(70, "Left:", -2.0f, {{"1", 1}, {"2", 2}}, "Possible left offsets");
    descriptor.valueFormat.SetTo("%d");
    descriptor.values = {1.0, 2.0, 3.0, 4.0};
    descriptor.style = 7;
    const UIspec spec = ToUIspec(descriptor);
    EXPECT_EQ(spec.kind, 70);
    EXPECT_EQ(Text(spec.label), "Left:");
    EXPECT_EQ(spec.labelWidth, -2.0f);
    EXPECT_EQ(Text(spec.help), "Possible left offsets");
    EXPECT_EQ(Text(spec.format), "%d");
    EXPECT_EQ(spec.style, 7);
    EXPECT_EQ(spec.weight, -100);
    EXPECT_EQ(spec.min.Integer(), 1);
    EXPECT_EQ(spec.step.Integer(), 4);
    ASSERT_EQ(spec.choices.CountItems(), 2);
    EXPECT_EQ(spec.choices.ItemAt(1)->AsInteger(), 2);
}

TEST(ProgramDescriptors, BuiltOnceFromAnyThread)
{
    std::vector<const UIspec*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = &humanizeVelocitySpec(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const UIspec* spec : seen)
        EXPECT_EQ(spec, &humanizeVelocitySpec());
}

TEST(StartupGlobals, CircleColoursWrap)
{
    EXPECT_EQ(CircleOfFifthsColours().CountItems(), 12);
    EXPECT_EQ(CircleOfFifthsColour(0), 0xFFFDFE04u);
    EXPECT_EQ(CircleOfFifthsColour(11), 0xFFFAE920u);
    EXPECT_EQ(CircleOfFifthsColour(12), 0xFFFDFE04u) << "segment 12 takes entry 0 again";
    EXPECT_EQ(CircleOfFifthsColour(17), 0xFF90A5D4u);
    EXPECT_EQ(CircleOfFifthsColour(-3), 0xFFFDFE04u);
}

} // namespace
} // namespace program_descriptors_test
