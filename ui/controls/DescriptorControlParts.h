/*
 * Turns a parsed descriptor and a bound variable into a finished control. The builders for
 * choices, selectors and text fields create the control, load the variable's value, install a
 * handler that writes the variable before it calls onChange, and may wrap the result in a label
 * group. The slider helpers supply the same steps separately, for a factory to combine. The
 * handlers keep the variable's address, so the variable must outlive the control.
 */
#pragma once

// The construction steps both descriptor factories share. Internal to ui/controls: the factories'
// own headers are the interface.

#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "model/curves/MIDICCNames.h"
#include "ui/controls/ApplySpecLayout.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UITextControl.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

namespace descriptor_controls
{

using ChangeCallback = std::function<void(UIElement*)>;

template <typename T> constexpr bool kIsText = std::is_same_v<T, PString>;

// The bound factory's callbacks take no argument.
inline ChangeCallback Adapt(std::function<void()> callback)
{
    // An empty callback has to stay empty: wrapped in the lambda it would pass the handlers' test
    // of onChange and then throw std::bad_function_call when called.
    if (!callback) return nullptr;
    return [callback = std::move(callback)](UIElement*) { callback(); };
}

// The second value of a pair kind given to a one-variable factory: the caller's variable is the first of an
// array of two, and the control keeps both addresses.
template <typename T> T& SecondOfPair(T& first)
{
    return *(&first + 1);
}

inline UIElement* EmptyGroup()
{
    return new UIElement(VERTICAL, nullptr, 0, 0);
}

// Decides by the label's text: with an empty one the caller gets the control itself back and not a
// group.
inline UIElement* InLabelGroup(UIElement* control, const UIspec& spec)
{
    if (spec.label.IsEmpty()) return control;
    return new UILabelGroup(spec.label.String(), spec.labelWidth, control);
}

// Decides by the width and not by the text: -3 means no group, while an empty label with any other
// width still gets one.
inline UIElement* InLabelGroupByWidth(UIElement* control, const UIspec& spec)
{
    if (spec.labelWidth == -3) return control;
    return new UILabelGroup(spec.label.String(), spec.labelWidth, control);
}

// What an integer variable keeps of a wider number: its low bits.
template <typename T> T LowBits(int64_t value)
{
    // A bool is handled apart because make_unsigned has no form for it and the low bits would turn
    // 256 into false. The other types go through unsigned steps: 300 becomes 44 in an unsigned
    // char, and 200 becomes -56 in a signed char.
    if constexpr (std::is_same_v<T, bool>)
        return value != 0;
    else
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(value)));
}

// A slider's float truncated toward zero, held to 64 bits, then narrowed.
template <typename T> T FromSliderValue(float value)
{
    if constexpr (std::is_floating_point_v<T>)
        return value;
    else
    {
        // NaN would pass both range tests below, since its comparisons are false, and converting
        // it to an integer is undefined.
        if (std::isnan(value)) return T{};
        const double whole = std::trunc(static_cast<double>(value));
        // The range is tested before the cast because a double outside 64 bits has no defined
        // conversion. INT64_MAX rounds up to 2^63 as a double, so the second test needs >= to
        // catch that value too.
        if (whole <= static_cast<double>(INT64_MIN)) return LowBits<T>(INT64_MIN);
        if (whole >= static_cast<double>(INT64_MAX)) return LowBits<T>(INT64_MAX);
        // For example -2.7 gives -2, and 300.9 gives 300, of which an unsigned char keeps 44.
        return LowBits<T>(static_cast<int64_t>(whole));
    }
}

// Reads the choice in the form the variable has. Integers are narrowed just as the variable would
// hold them, so a choice of 255 becomes -1 for a signed char.
template <typename T> T ChoiceValue(const uispec_value& choice)
{
    if constexpr (kIsText<T>)
        return choice.AsText();
    else if constexpr (std::is_floating_point_v<T>)
        return choice.AsFloat();
    else
        return LowBits<T>(choice.AsInteger());
}

// Keeps the descriptor's order. Control may be any class whose AddValue takes a text and a T,
// which lets both controller templates share this loop.
template <typename Control, typename T> void AddChoices(Control* control, const UIspec& spec)
{
    for (int32_t i = 0; i < spec.choices.CountItems(); ++i)
    {
        const uispec_value& choice = *spec.choices.ItemAt(i);
        control->AddValue(choice.label.String(), ChoiceValue<T>(choice));
    }
}

// The program's offerable controllers by their display names; floats and texts get none.
template <typename Control, typename T> void AddControllerChoices(Control* control)
{
    if constexpr (std::is_integral_v<T>)
        for (uint8_t controller : MIDICCMenuList)
        {
            // A MIDI controller number has seven bits, so 127 is the highest; it is also the
            // highest value a signed char can hold.
            if (controller > 127) continue;
            const char* name = GetMIDICCName(controller);
            // A controller without a name is still offered, with an empty text.
            control->AddValue(name != nullptr ? name : "", static_cast<T>(controller));
        }
}

// Whether a format holds exactly one conversion of the kind the value needs ('d' integers, 'f' reals, 's'
// texts): any other format would read an argument that is not there, so it is shown as it is.
inline bool FormatTakesOne(const char* format, char kind)
{
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%') continue;
        ++p;
        // A doubled percent sign reads no argument, so "%d%%" still counts as one conversion.
        if (*p == '%') continue;
        // Flags, width and precision may stand before the conversion letter. A '*' is not skipped,
        // because it would read an extra int argument.
        while (*p != '\0' && std::string("-+ #0").find(*p) != std::string::npos)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        const std::string accepted = kind == 'd' ? "dixXuoc" : kind == 'f' ? "fFeEgGaA" : "s";
        // Length modifiers are refused as well: "%ld" stops at the 'l'. Returning at the
        // terminator also keeps the loop's own ++p from stepping past the end of the text.
        if (*p == '\0' || accepted.find(*p) == std::string::npos) return false;
        ++conversions;
    }
    // "%d of %d" counts 2 and "Off" counts 0, so both are refused.
    return conversions == 1;
}

// A format that fails the check is returned unchanged, so the text then does not depend on the
// value at all.
template <typename T> PString FormatVariable(const PString& format, const T& value)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    PString text;
    char buffer[1024];
    const char* f = format.String();
    if constexpr (kIsText<T>)
    {
        if (!FormatTakesOne(f, 's')) return format;
        // snprintf cuts a long text to 1023 characters and ends it with a terminator, so the
        // buffer cannot overflow.
        std::snprintf(buffer, sizeof buffer, f, value.String());
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        if (!FormatTakesOne(f, 'f')) return format;
        std::snprintf(buffer, sizeof buffer, f, static_cast<double>(value));
    }
    else
    {
        if (!FormatTakesOne(f, 'd')) return format;
        // The integer conversions read an int from the argument list, so the narrower types are
        // widened to it here.
        std::snprintf(buffer, sizeof buffer, f, static_cast<int>(value));
    }
    text.SetTo(buffer);
    return text;
}

// How a typed text becomes the variable. wide32: the bound factory's reading, 32 bits saturated before the
// low bits are kept; otherwise 64 bits.
template <typename T> T ParseTyped(const char* text, bool wide32)
{
    if constexpr (kIsText<T>)
    {
        PString copy;
        copy.SetTo(text);
        return copy;
    }
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(locale_free::ToDouble(text, nullptr));
    else
    {
        // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8. A text
        // without a leading number gives 0, and one too large for 64 bits stops at the nearest
        // end.
        long long value = std::strtoll(text, nullptr, 0);
        // The order decides the result. For 4294967297 typed into a short, clamping first gives
        // 2147483647, whose low 16 bits are -1; without the clamp the low bits give 1.
        if (wide32) value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
        return LowBits<T>(value);
    }
}

// Builds a control with two choices. Exactly two choices in the descriptor replace the "No" and
// "Yes" pair; with any other count they are ignored and the variable takes 0 or 1.
template <typename T>
UIElement* TwoState(T& variable, const UIspec& spec, ChangeCallback onChange, bool withLayout)
{
    auto* control = new UIUniversalControllerT<T>(1, spec.kind == SPEC_SWITCH ? 1 : 32);
    if (spec.choices.CountItems() == 2)
        AddChoices<UIUniversalControllerT<T>, T>(control, spec);
    else
    {
        control->AddValue("No", static_cast<T>(0));
        control->AddValue("Yes", static_cast<T>(1));
    }
    // The value is loaded after the choices exist and before the handler is installed, so loading
    // it cannot reach onChange.
    control->SetValue(variable);
    control->SetHelpText(spec.help);
    // These rules tie the size limits to the preferred size. They are added before
    // ApplySpecLayout, so the descriptor's layout is applied on top of them.
    control->AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
    control->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    control->fOnAction =
        [target = &variable, onChange = std::move(onChange)](UIUniversalControllerT<T>* changed, ui_action)
    {
        *target = changed->GetValue();
        if (onChange) onChange(changed);
    };
    if (withLayout) ApplySpecLayout(control, spec);
    // A check box carries the label itself and returns early; a label group would show the same
    // text a second time.
    if (spec.kind == SPEC_CHECKBOX)
    {
        control->SetLabel(spec.label.String());
        return control;
    }
    return InLabelGroup(control, spec);
}

// The limits, grid and step come from the caller already in type T; the descriptor's own numbers
// are not read here, only its texts and layout.
template <typename T>
UIElement* ValueSelector(T& variable, const UIspec& spec, uint32_t options, T minimum, T maximum, T grid,
                         T step, ChangeCallback onChange, bool withLayout)
{
    auto* selector = new UIValueSelector<T>(options);
    selector->Setup(minimum, maximum, grid, step, spec.format.String(), spec.leftText.String());
    selector->SetValue(variable);
    selector->SetHelpText(spec.help);
    selector->SetChangeCallback(
        [target = &variable, onChange = std::move(onChange)](UIValueSelector<T>* changed)
        {
            *target = changed->GetValue();
            if (onChange) onChange(changed);
        });
    if (withLayout) ApplySpecLayout(selector, spec);
    return InLabelGroup(selector, spec);
}

// With controllers set, the choices come from the MIDI controller table and the descriptor's own
// are not used. A style of 0 counts as unset and gives style 6.
template <typename T>
UIElement* ButtonRow(T& variable, const UIspec& spec, bool controllers, ChangeCallback onChange,
                     bool withLayout)
{
    auto* control = new UIUniversalControllerT<T>(1, spec.style != 0 ? spec.style : 6);
    if (controllers)
        AddControllerChoices<UIUniversalControllerT<T>, T>(control);
    else
        AddChoices<UIUniversalControllerT<T>, T>(control, spec);
    control->SetValue(variable);
    control->SetHelpText(spec.help);
    control->fOnAction =
        [target = &variable, onChange = std::move(onChange)](UIUniversalControllerT<T>* changed, ui_action)
    {
        *target = changed->GetValue();
        if (onChange) onChange(changed);
    };
    if (withLayout) ApplySpecLayout(control, spec);
    return InLabelGroup(control, spec);
}

// Takes the same course as ButtonRow with the other controller class, whose handler is fOnChange
// and gets no action argument.
template <typename T>
UIElement* OptionField(T& variable, const UIspec& spec, bool controllers, ChangeCallback onChange,
                       bool withLayout)
{
    auto* control = new UIUniversalController2T<T>();
    if (controllers)
        AddControllerChoices<UIUniversalController2T<T>, T>(control);
    else
        AddChoices<UIUniversalController2T<T>, T>(control, spec);
    control->SetValue(variable);
    control->fFitToCurrentLabel = true;
    control->fUpwardIncreases = true;
    control->SetHelpText(spec.help);
    control->fOnChange =
        [target = &variable, onChange = std::move(onChange)](UIUniversalController2T<T>* changed)
    {
        *target = changed->GetValue();
        if (onChange) onChange(changed);
    };
    if (withLayout) ApplySpecLayout(control, spec);
    return InLabelGroup(control, spec);
}

// The format shapes only the text shown at the start; what the user types is parsed without it.
// With "%d ms" the field shows "20 ms", which reads back as 20 because the number leads the text.
// Unlike the other builders, this one applies the layout unconditionally.
template <typename T>
UIElement* TextField(T& variable, const UIspec& spec, ChangeCallback onChange, bool wide32)
{
    auto* field = new UITextControl(spec.minWidth > 0 ? spec.minWidth : 160.0f, 0xC3);
    field->SetText(FormatVariable(spec.format, variable).String(), "");
    ApplySpecLayout(field, spec);
    field->onChange = [target = &variable, onChange = std::move(onChange), wide32](UITextControl* changed)
    {
        // A null text is replaced before parsing: a PString variable then holds "<error>", and an
        // integer one gets 0.
        const char* text = changed->GetText();
        *target = ParseTyped<T>(text != nullptr ? text : "<error>", wide32);
        if (onChange) onChange(changed);
    };
    return InLabelGroupByWidth(field, spec);
}

// A slider's name is its label only where no label group stands beside it.
inline const char* SliderName(const UIspec& spec)
{
    // Tests the same -3 as InLabelGroupByWidth, so the label appears either on the slider or in
    // the group.
    return spec.labelWidth == -3 ? spec.label.String() : "";
}

// The variable is written on every action, but UI_ACTION_FINISHED does not call onChange, so code
// that must see the end of a drag cannot rely on the callback.
template <typename T> void OnSliderChange(UISliderControl2* slider, T& variable, ChangeCallback onChange)
{
    slider->changeCallback =
        [target = &variable, onChange = std::move(onChange)](UISliderControl2* changed, ui_action action)
    {
        *target = FromSliderValue<T>(changed->GetValue());
        if (action != UI_ACTION_FINISHED && onChange) onChange(changed);
    };
}

// Both ends are written before onChange runs, so the callback sees the new pair and not one new
// and one old value.
template <typename T>
void OnRangeSliderChange(UISliderControl2* slider, T& first, T& second, ChangeCallback onChange)
{
    slider->changeCallback = [low = &first, high = &second,
                              onChange = std::move(onChange)](UISliderControl2* changed, ui_action action)
    {
        *low = FromSliderValue<T>(changed->GetValue());
        *high = FromSliderValue<T>(changed->secondValue);
        if (action != UI_ACTION_FINISHED && onChange) onChange(changed);
    };
}

// The limits are narrowed to float, which holds whole numbers exactly only up to 16777216; larger
// ones may be rounded.
inline UISliderControl2* NewSlider(const UIspec& spec, const char* name, uint32_t flags)
{
    return new UISliderControl2(name, spec.format.String(), static_cast<float>(spec.min.Real()),
                                static_cast<float>(spec.max.Real()), spec.leftText.String(),
                                spec.rightText.String(), flags);
}

// The width a bound slider is pinned to: extra base font sizes, or what its texts need.
inline float BoundSliderWidth(const UIspec& spec, const char* name)
{
    const double extra = spec.extra.Real();
    if (extra > 0) return PFontManager::ScaleSize(static_cast<float>(extra));
    // Measures one joined string. With name "Pan", side texts "L" and "R" and format "%d" it is
    // "PanLR%dXXXX", where the last four letters add room beyond the raw format.
    PString texts;
    texts += name;
    texts += spec.leftText;
    texts += spec.rightText;
    texts += spec.format;
    texts += "XXXX";
    int32_t width = 0;
    PFontManager::Get()->StringWidth(texts.String(), &width, nullptr, nullptr);
    return static_cast<float>(width);
}

} // namespace descriptor_controls
