/*
 * Turns one preference item into a control that edits the item's variable. GenerateUI picks the
 * pointer type that the item's kind needs and hands the pointer to the matching builder, which
 * sets up choices or range before tying the control to the variable. The handlers keep a reference
 * to the item or the bare variable pointer, so both must outlive the row.
 */
#include "editor/settings/PreferenceRowUI.h"

#include "framework/Preferences.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{
// A number selector keeps the height of one line, whatever height its row offers.
template <typename T> void FixSelectorHeight(UIValueSelector<T>* selector)
{
    selector->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
}

// The caption group of a selector or field, inside the horizontal group that is the row.
UIElement* CaptionedRow(const PreferenceCollectionItem& item, float labelWidth, UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 1, 0.5f);
    row->AddChild(new UILabelGroup(item.label.String(), labelWidth, control));
    return row;
}

void SetHelp(UIElement* control, const PreferenceCollectionItem& item)
{
    if (!item.helpText.IsEmpty()) control->SetHelpText(item.helpText);
}

// The option controller of the toggle, choice and flag-set kinds.
UIElement* ControllerRow(PreferenceCollectionItem& item, float labelWidth, int32_t* variable)
{
    const bool toggle = item.kind == preference_kind::Switch;
    const bool flags = item.kind == preference_kind::BitSetChoice;
    // The | binds tighter than ?:, so a toggle gets kCheckBox alone, while a choice or a flag set
    // gets kOneRow and kMenu together.
    auto* controller = new UIUniversalController(flags ? 3 : 1, toggle ? UIUniversalController::kCheckBox
                                                                       : UIUniversalController::kOneRow |
                                                                             UIUniversalController::kMenu);
    controller->fLabel = item.label;
    controller->fCaptionWidth = labelWidth;
    SetHelp(controller, item);
    // A toggle stores 0 or 1 and ignores the item's own choices.
    if (toggle)
    {
        controller->AddValue("off", 0);
        controller->AddValue("on", 1);
    }
    else
    {
        for (const PreferenceChoice& choice : item.choices)
            controller->AddValue(choice.text.String(), choice.value);
    }
    controller->BindValue(variable);
    // The handler is installed only if the item has a callback now. It tests again when it runs,
    // because it sees the item by reference and the callback may have been cleared since.
    if (item.changed)
        controller->fAction = [&item](UIUniversalController* control, int32_t)
        {
            // The controller has written the variable: a flag set hands on the whole bit set.
            if (item.changed) item.changed(control->GetValue());
        };
    controller->UpdateState();
    return controller;
}

// Choice values are narrowed to a signed byte: a choice of 200 is stored as -56, and the callback
// then gets -56 too.
UIElement* ByteChoiceRow(PreferenceCollectionItem& item, float labelWidth, int8_t* variable)
{
    auto* controller = new UIUniversalControllerT<signed char>(1, UNICTRL_BUTTONGROUP | UNICTRL_MENU |
                                                                      UNICTRL_WRAPPING_LABEL);
    controller->SetLabel(item.label.String());
    controller->SetLabelWidth(labelWidth);
    SetHelp(controller, item);
    for (const PreferenceChoice& choice : item.choices)
        controller->AddValue(choice.text, static_cast<signed char>(choice.value));
    controller->BindVariable(variable);
    if (item.changed)
        controller->fOnAction = [&item](UIUniversalControllerT<signed char>* control, ui_action)
        {
            // Sign-extended: the callback sees -1 for a byte of 0xff.
            if (item.changed) item.changed(int32_t(control->GetValue()));
        };
    return controller;
}

// The item's callback takes an int32_t, so a float moved from 47.2 to 47.8 reports 47 both times;
// a callback that needs the fraction has to read the variable.
template <typename T>
UIElement* SelectorRow(PreferenceCollectionItem& item, float labelWidth, T* variable, const char* format)
{
    auto* selector = new UIValueSelector<T>(0);
    FixSelectorHeight(selector);
    // Steps of 1; a float keeps its fraction (a grid of 1 would round 47.9 up before anyone saw it).
    const T granularity = std::is_floating_point_v<T> ? static_cast<T>(0.001) : static_cast<T>(1);
    // The range must be set before binding, which clamps to it. The change callback comes last, so
    // the clamped value written back during the build is not reported.
    selector->Setup(static_cast<T>(item.minimum), static_cast<T>(item.maximum), granularity, 1, format,
                    nullptr);
    SetHelp(selector, item);
    // Binding shows the value clamped to the range and writes the clamped value back at once.
    selector->BindVariable(variable);
    if (item.changed)
        selector->SetChangeCallback(
            [&item](UIValueSelector<T>* control)
            {
                // A float reaches the callback truncated toward zero.
                if (item.changed) item.changed(static_cast<int32_t>(std::trunc(double(control->GetValue()))));
            });
    return CaptionedRow(item, labelWidth, selector);
}

// The field takes the text once, as the row is built. The enter handler writes it back, and an
// edit that was not accepted leaves the variable as it was.
UIElement* TextRow(PreferenceCollectionItem& item, float labelWidth, PString* variable)
{
    auto* field = new UITextControl(200, text_control_option::kSingleLine | text_control_option::kFramed);
    field->SetText(variable->String(), "");
    SetHelp(field, item);
    field->SetEnterHandler(
        [variable](UITextControl* control)
        {
            if (control->lastEditAccepted) variable->SetTo(control->GetText());
        });
    // This label is a marker and not a caption: the bare field is returned and labelWidth goes
    // unused.
    if (item.label == "nolabel") return field;
    return CaptionedRow(item, labelWidth, field);
}
} // namespace

// get_if gives null when the value holds another pointer type, and the pointer it finds may itself
// be null, so each known kind tests both before a builder dereferences it.
UIElement* GenerateUI(PreferenceCollectionItem& item, float labelWidth)
{
    switch (item.kind)
    {
    case preference_kind::Switch:
    case preference_kind::IntegerChoice:
    case preference_kind::BitSetChoice:
    {
        auto* variable = std::get_if<int32_t*>(&item.value);
        return variable != nullptr && *variable != nullptr ? ControllerRow(item, labelWidth, *variable)
                                                           : nullptr;
    }
    case preference_kind::IntegerRange:
    case preference_kind::IntegerRangeCallback:
    {
        auto* variable = std::get_if<int32_t*>(&item.value);
        if (variable == nullptr || *variable == nullptr) return nullptr;
        // IntegerRange shows as %d even if the item has a format; IntegerRangeCallback uses its
        // own format unless that is empty. The two kinds differ in nothing else here.
        const char* format =
            item.kind == preference_kind::IntegerRange || item.format.IsEmpty() ? "%d" : item.format.String();
        return SelectorRow<int32_t>(item, labelWidth, *variable, format);
    }
    case preference_kind::FloatRange:
    {
        auto* variable = std::get_if<float*>(&item.value);
        if (variable == nullptr || *variable == nullptr) return nullptr;
        return SelectorRow<float>(item, labelWidth, *variable, item.format.String());
    }
    case preference_kind::Text:
    {
        auto* variable = std::get_if<PString*>(&item.value);
        return variable != nullptr && *variable != nullptr ? TextRow(item, labelWidth, *variable) : nullptr;
    }
    case preference_kind::ByteChoice:
    {
        auto* variable = std::get_if<int8_t*>(&item.value);
        return variable != nullptr && *variable != nullptr ? ByteChoiceRow(item, labelWidth, *variable)
                                                           : nullptr;
    }
    default:
        return nullptr;
    }
}
