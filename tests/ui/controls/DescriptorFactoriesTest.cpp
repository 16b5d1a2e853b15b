#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/DescriptorEntryPoints.h"

#include "framework/PFontManager.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/SpecMenuField.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

std::string FactoryText(const PString& text)
{
    return std::string(text.View());
}

// The control inside a label group, or the element itself.
UIElement* FactoryControl(UIElement* built)
{
    if (auto* group = dynamic_cast<UILabelGroup*>(built))
        return group->CountChildren() > 0 ? group->ChildAt(0) : nullptr;
    return built;
}

enum class Built
{
    Null,
    Empty,
    Selector,
    ButtonRow,
    OptionField,
    TwoState,
    Menu,
    NoteSelector,
    NoteRange,
    Text,
    Slider,
    Button,
};

template <typename T> Built WhatWasBuilt(UIElement* built)
{
    if (built == nullptr) return Built::Null;
    UIElement* control = FactoryControl(built);
    if (auto* selector = dynamic_cast<UIValueSelector<T>*>(control))
        return (selector->Options() & VALUESEL_CUSTOM_TEXT) ? Built::NoteSelector : Built::Selector;
    if (auto* row = dynamic_cast<UIUniversalControllerT<T>*>(control))
        return (row->Style() == 1 || row->Style() == 32) ? Built::TwoState : Built::ButtonRow;
    if (dynamic_cast<UIUniversalController2T<T>*>(control)) return Built::OptionField;
    if (dynamic_cast<UIMenuField*>(control)) return Built::Menu;
    if (dynamic_cast<UITextControl*>(control)) return Built::Text;
    if (dynamic_cast<UISliderControl2*>(control)) return Built::Slider;
    if (dynamic_cast<UIButton*>(control)) return Built::Button;
    if (control->GroupKind() == VERTICAL && control->CountChildren() == 0) return Built::Empty;
    if (control->GroupKind() == HORIZONTAL && control->CountChildren() == 3 &&
        dynamic_cast<UIValueSelector<T>*>(control->ChildAt(0)) != nullptr &&
        dynamic_cast<UIValueSelector<T>*>(control->ChildAt(2)) != nullptr)
        return Built::NoteRange;
    return Built::Null;
}

TEST(CreateUIElementT, TheKindAndTheOptionFlagsChooseTheControl)
{
    struct Case
    {
        const char* descriptor;
        Built asInt;
        Built asFloat;
        Built asText;
    };
    const Case cases[] = {
        {"Bars/line:<AUTO>[%d  bar]{1, 128, 1, 1}(MODERN,ADDS)('Bars in a line')", Built::Selector,
         Built::Selector, Built::Null},
        {"Play mode:<AUTO>[{Normal=0}][{Scale=1}](MODERN)", Built::OptionField, Built::OptionField,
         Built::OptionField},
        {"Preview:<AUTO>[{5 sec=5}][{10 sec=10}]", Built::ButtonRow, Built::ButtonRow, Built::Null},
        {"[x] Overwrite notes{0,1}", Built::TwoState, Built::TwoState, Built::Null},
        {"Split:[%s]{0, 127}(MIDINOTES)", Built::NoteSelector, Built::Null, Built::Null},
        {"Range:[%s]{0, 127, 12, 1}(MIDINOTERANGE)", Built::NoteRange, Built::Null, Built::Null},
        {"Spread:[Low  %.0f  High]{0, 100, 1, 10}", Built::Slider, Built::Slider, Built::Null},
        {"Group:[%s]('Name')", Built::Text, Built::Text, Built::Text},
    };
    for (const Case& c : cases)
    {
        // Pairs for the pair kinds, which bind the variable and the one after it.
        int i[2] = {0, 0};
        float f[2] = {0, 0};
        PString s;
        UIElement* asInt = CreateUIElementT<int>(i[0], UIspec(c.descriptor, 0), nullptr);
        UIElement* asFloat = CreateUIElementT<float>(f[0], UIspec(c.descriptor, 1), nullptr);
        UIElement* asText = CreateUIElementT<PString>(s, UIspec(c.descriptor, 2), nullptr);
        EXPECT_EQ(WhatWasBuilt<int>(asInt), c.asInt) << c.descriptor;
        EXPECT_EQ(WhatWasBuilt<float>(asFloat), c.asFloat) << c.descriptor;
        EXPECT_EQ(WhatWasBuilt<PString>(asText), c.asText) << c.descriptor;
        delete asInt;
        delete asFloat;
        delete asText;
    }
}

TEST(CreateUIElementT, KindsSetInCodeTable)
{
    struct Case
    {
        uint8_t kind;
        uint32_t flags;
        Built asShort;
        Built asFloat;
        Built asText;
    };
    const Case cases[] = {
        {SPEC_SELECTOR, SF_MIDICC, Built::ButtonRow, Built::ButtonRow, Built::Null},
        {SPEC_SELECTOR, SF_MIDICC | SF_MODERN, Built::OptionField, Built::OptionField, Built::OptionField},
        {SPEC_BUTTON_ROW, SF_MODERN, Built::OptionField, Built::OptionField, Built::OptionField},
        {SPEC_MENU, 0, Built::Menu, Built::Menu, Built::Menu},
        {SPEC_FLAG_MENU, 0, Built::Menu, Built::Menu, Built::Menu},
        {SPEC_SLIDER, 0, Built::Slider, Built::Slider, Built::Null},
        {SPEC_NOTE_SELECTOR, 0, Built::NoteSelector, Built::Null, Built::Null},
        {SPEC_NOTE_RANGE, 0, Built::NoteRange, Built::Null, Built::Null},
        {SPEC_RANGE_SLIDER, 0, Built::Slider, Built::Slider, Built::Null},
        {SPEC_SWITCH, 0, Built::TwoState, Built::TwoState, Built::Null},
        {SPEC_BUTTON, 0, Built::Empty, Built::Empty, Built::Empty},
        {SPEC_FLAG_BUTTONS, 0, Built::Empty, Built::Empty, Built::Empty},
    };
    for (const Case& c : cases)
    {
        UIspec spec;
        spec.kind = c.kind;
        spec.flags = c.flags;
        short v[2] = {0, 0};
        float f[2] = {0, 0};
        PString s;
        bool called = false;
        auto callback = [&](UIElement*) { called = true; };
        UIElement* asShort = CreateUIElementT<short>(v[0], spec, callback);
        UIElement* asFloat = CreateUIElementT<float>(f[0], spec, callback);
        UIElement* asText = CreateUIElementT<PString>(s, spec, callback);
        EXPECT_EQ(WhatWasBuilt<short>(asShort), c.asShort) << int(c.kind) << " " << c.flags;
        EXPECT_EQ(WhatWasBuilt<float>(asFloat), c.asFloat) << int(c.kind) << " " << c.flags;
        EXPECT_EQ(WhatWasBuilt<PString>(asText), c.asText) << int(c.kind) << " " << c.flags;
        EXPECT_FALSE(called);
        delete asShort;
        delete asFloat;
        delete asText;
    }
}

TEST(CreateUIElementT, ControllerChoicesAreTheOfferableControllers)
{
    UIspec spec;
    spec.kind = SPEC_SELECTOR;
    spec.flags = SF_MIDICC;
    int controller = 7;
    UIElement* built = CreateUIElementT<int>(controller, spec, nullptr);
    auto* row = dynamic_cast<UIUniversalControllerT<int>*>(built);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->CountChoices(), 94);
    EXPECT_EQ(row->ChoiceAt(0)->value, 1);
    EXPECT_EQ(row->ChoiceAt(4)->value, 5);
    EXPECT_EQ(row->ChoiceAt(5)->value, 7);
    EXPECT_EQ(row->ChoiceAt(93)->value, 95);
    delete built;

    float f = 0;
    UIElement* none = CreateUIElementT<float>(f, spec, nullptr);
    EXPECT_EQ(dynamic_cast<UIUniversalControllerT<float>*>(none)->CountChoices(), 0);
    delete none;
}

TEST(CreateUIElementT, TwoStateChoicesAndCaptions)
{
    struct Case
    {
        const char* descriptor;
        int count;
        int secondValue;
        bool labelGroup;
    };
    const Case cases[] = {
        {"[x] Overwrite{0,1}", 2, 1, false},
        {"Loop:[{Off=0}][{On=5}]", 2, 5, true},
        {"Loop:[{A=1}]", 2, 1, true},
        {"Loop:[{A=1}][{B=2}][{C=3}]", 2, 1, true},
    };
    for (const Case& c : cases)
    {
        UIspec spec(c.descriptor, 0);
        if (spec.kind != SPEC_CHECKBOX) spec.kind = SPEC_SWITCH;
        unsigned char v = 0;
        int calls = 0;
        UIElement* built = CreateUIElementT<unsigned char>(v, spec, [&](UIElement*) { ++calls; });
        auto* control = dynamic_cast<UIUniversalControllerT<unsigned char>*>(FactoryControl(built));
        ASSERT_NE(control, nullptr) << c.descriptor;
        EXPECT_EQ(control->CountChoices(), c.count);
        EXPECT_EQ(control->ChoiceAt(1)->value, c.secondValue) << c.descriptor;
        EXPECT_EQ(dynamic_cast<UILabelGroup*>(built) != nullptr, c.labelGroup) << c.descriptor;
        control->SetValueFromUser(static_cast<unsigned char>(c.secondValue));
        EXPECT_EQ(v, c.secondValue);
        EXPECT_EQ(calls, 1);
        delete built;
    }
}

TEST(DescriptorFactories, TypedTextIsReadAsEachFamilyReadsIt)
{
    struct Case
    {
        const char* typed;
        int typedInt;
        int boundInt;
        short boundShort;
    };
    const Case cases[] = {
        {"0x10", 16, 16, 16},
        {"010", 8, 8, 8},
        {"abc", 0, 0, 0},
        {"3000000000", static_cast<int>(3000000000LL - 4294967296LL), 2147483647, -1},
        {"70000", 70000, 70000, 4464},
    };
    TestWindow window;
    for (const Case& c : cases)
    {
        int typedVar = 5;
        int boundVar = 5;
        short boundShort = 5;
        int calls = 0;
        UIElement* typed = CreateUIElementT<int>(typedVar, UIspec("[%d]", 0), [&](UIElement*) { ++calls; });
        UIElement* bound = CreateUIElementFor(boundVar, UIspec("[%d]", 0), [&] { ++calls; });
        UIElement* boundS = CreateUIElementFor(boundShort, UIspec("[%d]", 0), [&] { ++calls; });
        for (UIElement* e : {typed, bound, boundS})
        {
            auto* field = dynamic_cast<UITextControl*>(FactoryControl(e));
            ASSERT_NE(field, nullptr);
            EXPECT_STREQ(field->GetText(), "5");
            EXPECT_EQ(FactoryText(field->HelpText()), "");
            field->SetText(c.typed);
            field->onChange(field);
        }
        EXPECT_EQ(typedVar, c.typedInt) << c.typed;
        EXPECT_EQ(boundVar, c.boundInt) << c.typed;
        EXPECT_EQ(boundShort, c.boundShort) << c.typed;
        EXPECT_EQ(calls, 3);
        delete typed;
        delete bound;
        delete boundS;
    }
    // A text field is wrapped even without a label, unless the label width says there is none.
    int v = 0;
    UIspec bare("[%d]", 0);
    bare.labelWidth = -3;
    UIElement* alone = CreateUIElementT<int>(v, bare, nullptr);
    EXPECT_NE(dynamic_cast<UITextControl*>(alone), nullptr);
    delete alone;
    UIspec unlabelled("[%d]", 0);
    unlabelled.labelWidth = -1;
    UIElement* wrapped = CreateUIElementFor(v, unlabelled, nullptr);
    EXPECT_NE(dynamic_cast<UILabelGroup*>(wrapped), nullptr);
    delete wrapped;
    // A format that would read what is not there is shown as it is.
    PString name;
    name.SetTo("x");
    UIElement* odd = CreateUIElementT<PString>(name, UIspec("[%s %d]", 2), nullptr);
    EXPECT_STREQ(dynamic_cast<UITextControl*>(FactoryControl(odd))->GetText(), "%s %d");
    delete odd;
}

TEST(DescriptorFactories, SlidersReportEveryStepButNotTheRelease)
{
    UIspec spec;
    spec.kind = SPEC_SLIDER;
    spec.min = SpecNumber(0.0);
    spec.max = SpecNumber(10.0);
    spec.format.SetTo("%.1f");
    spec.labelWidth = -3;
    int typedVar = 0;
    int boundVar = 0;
    int calls = 0;
    UIElement* typed = CreateUIElementT<int>(typedVar, spec, [&](UIElement*) { ++calls; });
    UIElement* bound = CreateUIElementFor(boundVar, spec, [&] { ++calls; });
    for (UIElement* e : {typed, bound})
    {
        auto* slider = dynamic_cast<UISliderControl2*>(e);
        ASSERT_NE(slider, nullptr);
        slider->SetValue(2.9f);
        slider->changeCallback(slider, UI_ACTION_CHANGING);
        slider->SetValue(3.9f);
        slider->changeCallback(slider, UI_ACTION_FINISHED);
    }
    EXPECT_EQ(typedVar, 3);
    EXPECT_EQ(boundVar, 3);
    EXPECT_EQ(calls, 2) << "one per step, none for the release";
    EXPECT_EQ(dynamic_cast<UISliderControl2*>(typed)->MinWidth(), 100);
    delete typed;
    delete bound;
}

TEST(DescriptorFactories, ABoundSliderIsPinnedToItsWidth)
{
    UIspec spec;
    spec.kind = SPEC_SLIDER;
    spec.max = SpecNumber(1.0);
    spec.labelWidth = -3;
    spec.extra = SpecNumber(16.0);
    float v = 0;
    UIElement* wide = CreateUIElementFor(v, spec, nullptr);
    wide->CalculateLimits();
    EXPECT_EQ(wide->MinWidth(), PFontManager::ScaleSize(16));
    EXPECT_EQ(wide->MaxWidth(), PFontManager::ScaleSize(16));
    delete wide;

    spec.extra = SpecNumber(0.0);
    spec.format.SetTo("%.2f");
    UIElement* measured = CreateUIElementFor(v, spec, nullptr);
    measured->CalculateLimits();
    int32_t width = 0;
    PFontManager::Get()->StringWidth("%.2fXXXX", &width, nullptr, nullptr);
    EXPECT_EQ(measured->MinWidth(), width);
    delete measured;
}

TEST(DescriptorFactories, ARangeSliderReportsTheSecondKnobsRelease)
{
    UIspec spec;
    spec.kind = SPEC_RANGE_SLIDER;
    spec.max = SpecNumber(100.0);
    float low = 10, high = 50;
    int calls = 0;
    UIElement* built = CreateUIElementFor(low, high, spec, [&] { ++calls; });
    auto* slider = dynamic_cast<UISliderControl2*>(built);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimumGap, 12);
    slider->SetValues(20, 60);
    slider->changeCallback(slider, UI_ACTION_FINISHED);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(low, 20);
    EXPECT_EQ(high, 60);
    slider->changeCallback(slider, UI_ACTION_FINISHED | UI_ACTION_SECOND_VALUE);
    EXPECT_EQ(calls, 1);
    delete built;

    int a = 1, b = 2;
    UIElement* typedPair = CreateUIElementT<int>(a, b, spec, nullptr);
    EXPECT_NE(dynamic_cast<UISliderControl2*>(FactoryControl(typedPair)), nullptr);
    delete typedPair;
}

// A pair kind given to a one-variable factory binds the variable and the one after it in memory; the
// value after the pair is left alone.
template <typename T> struct PairRun
{
    const char* name;
    std::function<UIElement*(T&, std::function<void()>)> build;
    bool noteRange; // else the two-value slider
};

template <typename T> void ExpectBothValuesOfThePairWritten(const PairRun<T>& run)
{
    SCOPED_TRACE(run.name);
    T values[3] = {T(60), T(70), T(99)};
    int calls = 0;
    UIElement* built = run.build(values[0], [&] { ++calls; });
    UIElement* control = FactoryControl(built);
    if (run.noteRange)
    {
        // The low note moved to 65 pushes the high one to 77, 12 above it.
        ASSERT_EQ(WhatWasBuilt<T>(built), Built::NoteRange);
        auto* low = dynamic_cast<UIValueSelector<T>*>(control->ChildAt(0));
        auto* high = dynamic_cast<UIValueSelector<T>*>(control->ChildAt(2));
        EXPECT_EQ(low->GetValue(), 60);
        EXPECT_EQ(high->GetValue(), 70);
        low->SetValue(65);
        low->fOnChange(low);
        EXPECT_EQ(values[0], T(65));
        EXPECT_EQ(values[1], T(77));
        EXPECT_EQ(high->GetValue(), 77);
    }
    else
    {
        auto* slider = dynamic_cast<UISliderControl2*>(control);
        ASSERT_NE(slider, nullptr);
        EXPECT_TRUE(slider->IsRange());
        EXPECT_EQ(slider->FirstValue(), 60);
        EXPECT_EQ(slider->secondValue, 70);
        slider->SetValues(20, 90);
        slider->changeCallback(slider, UI_ACTION_CHANGING);
        EXPECT_EQ(values[0], T(20));
        EXPECT_EQ(values[1], T(90));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(values[2], T(99));
    delete built;
}

TEST(DescriptorFactories, APairKindGivenToAOneVariableFactoryBindsTheVariableAndTheNextOne)
{
    UIspec noteRange("Range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)", 0);
    UIspec noteKind;
    noteKind.kind = SPEC_NOTE_RANGE;
    noteKind.min = SpecNumber(int64_t(0));
    noteKind.max = SpecNumber(int64_t(127));
    noteKind.extra = SpecNumber(int64_t(12));
    UIspec rangeSlider("Spread:[Low  %.0f  High]{0, 100, 1, 10}", 1);
    ASSERT_EQ(rangeSlider.kind, SPEC_RANGE_SLIDER);
    const auto typed = [](const UIspec& spec)
    {
        return [&spec](auto& first, std::function<void()> done)
        { return CreateUIElementT(first, spec, [done](UIElement*) { done(); }); };
    };
    const auto bound = [](const UIspec& spec)
    {
        return [&spec](auto& first, std::function<void()> done)
        { return CreateUIElementFor(first, spec, done); };
    };

    ExpectBothValuesOfThePairWritten<int>({"typed int, note range flag", typed(noteRange), true});
    ExpectBothValuesOfThePairWritten<unsigned char>({"typed byte, note range kind", typed(noteKind), true});
    ExpectBothValuesOfThePairWritten<short>({"typed short, two-value slider", typed(rangeSlider), false});
    ExpectBothValuesOfThePairWritten<float>({"typed float, two-value slider", typed(rangeSlider), false});
    ExpectBothValuesOfThePairWritten<short>({"bound short, note range", bound(noteKind), true});
    ExpectBothValuesOfThePairWritten<float>({"bound float, two-value slider", bound(rangeSlider), false});

    // Where the family has no such pair, nothing is bound.
    float f[2] = {60, 70};
    int i[2] = {60, 70};
    for (UIElement* none :
         {CreateUIElementFor(f[0], noteKind, nullptr), CreateUIElementFor(i[0], rangeSlider, nullptr)})
    {
        EXPECT_EQ(none->GroupKind(), VERTICAL);
        EXPECT_EQ(none->CountChildren(), 0);
        delete none;
    }
    EXPECT_EQ(CreateUIElementT<float>(f[0], noteRange, nullptr), nullptr);
}

TEST(CreateUIElementFor, AFloatSelectorReadsIntegerSlotsOnlyForPercentD)
{
    for (const char* format : {"%d", "%.1f"})
    {
        UIspec spec;
        spec.kind = SPEC_SELECTOR;
        spec.format.SetTo(format);
        spec.min = SpecNumber(1.5);
        spec.max = SpecNumber(10.7);
        float v = 3;
        UIElement* built = CreateUIElementFor(v, spec, nullptr);
        auto* selector = dynamic_cast<UIValueSelector<float>*>(built);
        ASSERT_NE(selector, nullptr);
        const bool integers = std::string(format) == "%d";
        EXPECT_EQ(selector->MinValue(), integers ? 1.0f : 1.5f) << format;
        EXPECT_EQ(selector->MaxValue(), integers ? 10.0f : 10.7f) << format;
        EXPECT_EQ(selector->Options(), 0x200u);
        delete built;
    }
}

TEST(CreateUIElementFor, FlagButtonsShowTheBitsOfTheVariable)
{
    UIspec spec("[{A=1}][{B=2}][{C=4}]", 0);
    spec.kind = SPEC_FLAG_BUTTONS;
    int flags = 5;
    int calls = 0;
    UIElement* built = CreateUIElementFor(flags, spec, [&] { ++calls; });
    auto* control = dynamic_cast<UIUniversalControllerT<int>*>(built);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Kind(), 3);
    EXPECT_EQ(control->Style(), 0x1C04);
    EXPECT_EQ(control->CountChoices(), 3);
    EXPECT_EQ(control->GetValue(), 5);
    EXPECT_EQ(control->Weight(), -2);
    control->SetValueFromUser(7);
    EXPECT_EQ(flags, 7) << "the controller writes the variable itself";
    EXPECT_EQ(calls, 1);
    delete built;

    // Only the int overload builds them; an int push button is not built either.
    short s = 5;
    UIElement* none = CreateUIElementFor(s, spec, [&] { ++calls; });
    EXPECT_EQ(WhatWasBuilt<short>(none), Built::Empty);
    delete none;
    spec.kind = SPEC_BUTTON;
    UIElement* button = CreateUIElementFor(flags, spec, [&] { ++calls; });
    EXPECT_EQ(WhatWasBuilt<int>(button), Built::Empty);
    delete button;
}

constexpr uint32_t FactoryIcon(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

TEST(CreateUIElementFor, UnboundButtons)
{
    struct Case
    {
        uint8_t kind;
        uint32_t flags;
        const char* label;
        int64_t min;
        int64_t max;
        bool button;
        bool toggle;
    };
    const Case cases[] = {
        {SPEC_ICON_BUTTON, 0, "", FactoryIcon("dice"), 1, true, false},
        {SPEC_BUTTON, SF_ICON, "play, stop", 0, 0, true, true},
        {SPEC_ICON_BUTTON, SF_ONESTATE | SF_NSTATE, "", FactoryIcon("dice"), 0, true, false},
        {SPEC_BUTTON, 0, "Apply", 0, 0, true, true},
        {SPEC_BUTTON, 0, "Apply", 0, 1, true, false},
        {SPEC_BUTTON_ROW, 0, "Apply", 0, 1, false, false},
    };
    for (const Case& c : cases)
    {
        UIspec spec;
        spec.kind = c.kind;
        spec.flags = c.flags;
        spec.label.SetTo(c.label);
        spec.min = SpecNumber(c.min);
        spec.max = SpecNumber(c.max);
        spec.extra = SpecNumber(0.85);
        int clicks = 0;
        UIElement* built = CreateUIElementFor(spec, [&](UIElement*) { ++clicks; });
        auto* button = dynamic_cast<UIButton*>(built);
        EXPECT_EQ(button != nullptr, c.button) << c.label << " " << int(c.kind);
        if (button != nullptr)
        {
            EXPECT_EQ((button->Behaviour() & UIB_TOGGLE) != 0, c.toggle) << c.label << " " << int(c.kind);
            if (c.kind == SPEC_BUTTON && !(c.flags & SF_ICON))
            {
                EXPECT_EQ(FactoryText(button->Label()), "Apply");
            }
            button->Invoke(1);
            EXPECT_EQ(clicks, 1) << c.label;
        }
        else
            EXPECT_EQ(WhatWasBuilt<int>(built), Built::Empty);
        delete built;
    }
}

// A bound menu field in a headless window, with a scripted prompt.
struct BoundMenuRig
{
    BoundMenuRig()
    {
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        SetMenuEntryPrompter(
            [this](UIMenuField*, const PString& title, const PString& initial,
                   std::function<void(const PString&)> done)
            {
                prompts.push_back(FactoryText(title) + "|" + FactoryText(initial));
                answer = std::move(done);
            });
    }
    ~BoundMenuRig()
    {
        SetMenuEntryPrompter(nullptr);
        window.Adopt(nullptr);
        delete root;
    }
    UIMenuField* Add(UIElement* built)
    {
        root->AddChild(built);
        auto* field = dynamic_cast<UIMenuField*>(FactoryControl(built));
        if (field != nullptr) field->SetFrame(PRect(10, 10, 200, 30));
        return field;
    }
    void Choose(UIMenuField* field, int index)
    {
        window.popUpAnswer = [index](PPoint, UIPopUp* popUp) { return popUp->ItemAt(index); };
        field->MouseDown(PPoint(20, 20), 1, 1, 0);
    }
    static std::string Caption(UIMenuField* field) { return FactoryText(field->Label()); }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, "root", 0, 0);
    std::vector<std::string> prompts;
    std::function<void(const PString&)> answer;
    int calls = 0;
};

TEST(CreateUIElementFor, MenusWithEditableEntries)
{
    BoundMenuRig rig;
    int value = 2;
    UIspec spec("Structure:[{A=1}][{B=2}][{!Other|Other (%d)|How many?=0}]", 0);
    spec.kind = SPEC_MENU;
    UIMenuField* field = rig.Add(CreateUIElementFor(value, spec, [&] { ++rig.calls; }));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(rig.Caption(field), "B");
    rig.Choose(field, 2);
    ASSERT_EQ(rig.prompts.size(), 1u);
    EXPECT_EQ(rig.prompts[0], "How many?|0");
    EXPECT_EQ(rig.calls, 0) << "nothing happens before the answer";
    rig.answer(PString("7"));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(rig.calls, 1);
    EXPECT_EQ(rig.Caption(field), "Other (7)");
    rig.Choose(field, 2);
    EXPECT_EQ(rig.prompts.back(), "How many?|7");
    rig.answer(PString(""));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rig.Caption(field), "A");
    EXPECT_EQ(rig.calls, 2);
}

TEST(CreateUIElementFor, ByteMenusShowExclamationMarksAndFlagMenusToggle)
{
    BoundMenuRig rig;
    signed char small = 0;
    UIspec bang("[{!Loud=3}][{Soft=1}]", 0);
    bang.kind = SPEC_MENU;
    UIMenuField* field = rig.Add(CreateUIElementFor(small, bang, [&] { ++rig.calls; }));
    EXPECT_EQ(FactoryText(field->GetPopUp()->ItemAt(0)->Label()), "!Loud");
    rig.Choose(field, 0);
    EXPECT_TRUE(rig.prompts.empty());
    EXPECT_EQ(small, 3);

    unsigned char big = 200;
    UIspec high("[{Low=1}][{High=200}]", 0);
    high.kind = SPEC_MENU;
    UIMenuField* byteField = rig.Add(CreateUIElementFor(big, high, nullptr));
    EXPECT_TRUE(byteField->GetPopUp()->ItemAt(1)->IsMarked());
    big = 0;
    rig.Choose(byteField, 1);
    EXPECT_EQ(big, 200);

    int flags = 5;
    UIspec bits("[{A=1}][{B=2}][{C=4}]", 0);
    bits.kind = SPEC_FLAG_MENU;
    UIMenuField* flagField = rig.Add(CreateUIElementFor(flags, bits, [&] { ++rig.calls; }));
    auto marks = [&]
    {
        std::vector<bool> m;
        for (UIMenuItem* item : flagField->GetPopUp()->Items())
            m.push_back(item->IsMarked());
        return m;
    };
    EXPECT_EQ(marks(), std::vector<bool>({true, false, true}));
    rig.Choose(flagField, 1);
    EXPECT_EQ(flags, 7);
    EXPECT_EQ(marks(), std::vector<bool>({true, true, true}));
    rig.Choose(flagField, 1);
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(marks(), std::vector<bool>({true, false, true}));
    EXPECT_EQ(rig.Caption(flagField), "Select");

    float f = 0;
    UIElement* floatFlags = CreateUIElementFor(f, bits, nullptr);
    EXPECT_EQ(WhatWasBuilt<float>(floatFlags), Built::Empty);
    delete floatFlags;
}

TEST(CreateUIElementFor, FloatMenusMatchOnlyEqualFloatsAndTextMenusMatchText)
{
    BoundMenuRig rig;
    float f = 0.5f;
    UIspec halves("[{Half=0.5}][{Full=1}]", 1);
    halves.kind = SPEC_MENU;
    UIMenuField* field = rig.Add(CreateUIElementFor(f, halves, nullptr));
    EXPECT_EQ(rig.Caption(field), "Half");
    rig.Choose(field, 1);
    EXPECT_EQ(f, 1.0f);
    float near = 0.5001f;
    UIMenuField* none = rig.Add(CreateUIElementFor(near, halves, nullptr));
    EXPECT_EQ(rig.Caption(none), "Select");

    PString chord;
    chord.SetTo("min");
    UIspec quality("[{Major=maj}][{Minor=min}]", 2);
    quality.kind = SPEC_MENU;
    UIMenuField* text = rig.Add(CreateUIElementFor(chord, quality, nullptr));
    EXPECT_EQ(rig.Caption(text), "Minor");
    rig.Choose(text, 0);
    EXPECT_EQ(FactoryText(chord), "maj");
}

TEST(CreateUIElementFor, AFloatMenuOverTextChoicesKeepsItsVariable)
{
    BoundMenuRig rig;
    float f = 2.5f;
    UIspec spec;
    spec.kind = SPEC_MENU;
    spec.choices.Add(uispec_value::Text(PString("Default"), PString("def")));
    spec.choices.Add(uispec_value::Text(PString("!Formula|Formula (%s)|Enter formula:"), PString("")));
    UIMenuField* field = rig.Add(CreateUIElementFor(f, spec, [&] { ++rig.calls; }));
    rig.Choose(field, 0);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(rig.calls, 1);
    rig.Choose(field, 1);
    ASSERT_EQ(rig.prompts.size(), 1u);
    EXPECT_EQ(rig.prompts[0], "Enter formula:|");
    rig.answer(PString("x*2"));
    EXPECT_EQ(f, 2.5f) << "a text is no number for the variable";
    EXPECT_EQ(FactoryText(field->GetPopUp()->ItemAt(1)->Label()), "Formula (x*2)");
    EXPECT_EQ(rig.calls, 2);
    rig.Choose(field, 1);
    EXPECT_EQ(rig.prompts.back(), "Enter formula:|x*2") << "the typed text is offered again";
    rig.answer(PString(""));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(rig.Caption(field), "Default");
}

TEST(CreateUIElementFromText, PlainElements)
{
    struct Case
    {
        const char* text;
        const char* what;
    };
    const Case cases[] = {
        {"<--->", "border"},        {"<->", "spacer"},       {"<-", "spacer"},
        {"<...>", "spacer"},        {"<...", "spacer"},      {"<12>", "gap"},
        {"<abc>", "null"},          {"[Apply]", "button"},   {"Tempo:   ", "labelgroup"},
        {"Key<AUTO>", "autogroup"}, {"Just text", "string"},
    };
    for (const Case& c : cases)
    {
        UIElement* built = CreateUIElementFromText(c.text);
        std::string what = "null";
        if (dynamic_cast<UIBorder*>(built))
            what = "border";
        else if (auto* group = dynamic_cast<UILabelGroup*>(built))
            what = group->RequestedCaptionWidth() == -2 ? "autogroup" : "labelgroup";
        else if (auto* button = dynamic_cast<UIButton*>(built))
            what = FactoryText(button->Label()) == "Apply" ? "button" : "badbutton";
        else if (dynamic_cast<UIString*>(built))
            what = "string";
        else if (built != nullptr)
            what = built->Weight() == 1 ? "spacer" : "gap";
        EXPECT_EQ(what, c.what) << c.text;
        if (what == "gap")
        {
            EXPECT_EQ(built->MinWidth(), PFontManager::ScaleSize(12));
        }
        delete built;
    }
}

TEST(DescriptorEntryPoints, ParseWithTheVariablesModeAndCallTheTypedFactory)
{
    float f = 0;
    UIElement* slider = CreateUIElementFor(f, "Gain:[%.1f]{0.5, 2.5}", [](UIElement*) {});
    (void)slider;
    delete slider;

    int v = 3;
    int calls = 0;
    UIElement* selector = CreateUIElementFor(v, "Bars:[%d]{1, 16, 1, 1}", [&](UIElement*) { ++calls; });
    auto* control = dynamic_cast<UIValueSelector<int>*>(FactoryControl(selector));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->MaxValue(), 16);
    control->SetValue(9);
    control->fOnChange(control);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(calls, 1);
    delete selector;

    UIElement* empty = CreateUIElementFor(v, "", nullptr);
    EXPECT_EQ(WhatWasBuilt<int>(empty), Built::Empty);
    delete empty;

    unsigned char low = 40, high = 60;
    UIElement* pair =
        CreateUIElementFor(low, high, "Pitch:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)", nullptr);
    EXPECT_NE(dynamic_cast<UILabelGroup*>(pair), nullptr);
    delete pair;

    UIElement* push = CreateUIElementFor("[Go]", nullptr);
    (void)push;
    delete push;
}

} // namespace
