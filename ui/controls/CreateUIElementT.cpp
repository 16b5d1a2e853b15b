/*
 * Builds a control for a typed variable, letting descriptor flags redirect the kind before the
 * switch picks a builder. The callback receives the changed element. A known kind that does not
 * suit the type gives null, while an unknown kind gives an empty group, so callers must be ready
 * for both. The second overload takes the two ends of a range as separate variables and builds
 * just note ranges and range sliders.
 */
#include "ui/controls/CreateUIElementT.h"

#include "ui/controls/DescriptorControlParts.h"
#include "ui/controls/SpecMenuField.h"

#include <type_traits>

namespace descriptor_controls
{
namespace
{

// The type alone decides how a slot is read; the format string has no say here.
template <typename T> T SpecSlot(const SpecNumber& number)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(number.Real());
    else
        return LowBits<T>(number.Integer());
}

template <typename T> UIElement* TypedSlider(T& variable, const UIspec& spec, ChangeCallback onChange)
{
    UISliderControl2* slider = NewSlider(spec, SliderName(spec), 0);
    slider->SetValue(static_cast<float>(variable));
    slider->step = static_cast<float>(spec.step.Real());
    // Just floating-point variables look at SF_TEMPERATURE; for integers the flag has no effect on
    // the slider.
    if constexpr (std::is_floating_point_v<T>)
        if (spec.flags & SF_TEMPERATURE)
        {
            slider->style = 12;
            slider->styleParameter1 = 0;
            slider->styleParameter2 = 0;
        }
    // These are defaults. ApplySpecLayout runs later, so limits given by the descriptor are set
    // after them; swapping the two calls would let the defaults win.
    slider->SetSizeLimits(100, 64000, 4, 64000, 1, 0.5f);
    slider->SetHelpText(spec.help);
    if (spec.kind == SPEC_SLIDER_TWOCOLOR || (spec.flags & SF_TWOCOLOR))
    {
        slider->rangeColor = 0xE50000;
        slider->barColor = 0xFF009050;
    }
    ApplySpecLayout(slider, spec);
    OnSliderChange(slider, variable, std::move(onChange));
    return InLabelGroupByWidth(slider, spec);
}

template <typename T>
UIElement* TypedRangeSlider(T& first, T& second, const UIspec& spec, ChangeCallback onChange)
{
    UISliderControl2* slider = NewSlider(spec, SliderName(spec), slider_flag::kRange);
    slider->SetValues(static_cast<float>(first), static_cast<float>(second));
    // The smallest distance between the two knobs comes from the extra slot: with 5 there, they
    // stay at least 5 apart.
    slider->minimumGap = static_cast<float>(spec.extra.Real());
    slider->SetHelpText(spec.help);
    ApplySpecLayout(slider, spec);
    OnRangeSliderChange(slider, first, second, std::move(onChange));
    return InLabelGroupByWidth(slider, spec);
}

} // namespace
} // namespace descriptor_controls

template <typename T>
UIElement* CreateUIElementT(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange)
{
    using namespace descriptor_controls;
    constexpr bool isText = kIsText<T>;
    constexpr bool isReal = std::is_floating_point_v<T>;
    // SF_MIDINOTES turns whatever kind the descriptor names into a note selector.
    const uint8_t kind = (spec.flags & SF_MIDINOTES) ? SPEC_NOTE_SELECTOR : spec.kind;
    const bool modern = (spec.flags & SF_MODERN) != 0;
    const bool controllers = (spec.flags & SF_MIDICC) != 0;

    // Tested before the switch, so this flag outranks both the kind and SF_MIDINOTES. The variable
    // must then be the first of two adjacent ones.
    if (spec.flags & SF_MIDINOTERANGE)
    {
        if constexpr (isText || isReal)
            return nullptr;
        else
            return note_controls::BuildNoteRange<T, T>(variable, SecondOfPair(variable), spec,
                                                       std::move(onChange));
    }
    switch (kind)
    {
    case SPEC_SELECTOR_MODERN:
    case SPEC_SELECTOR:
        // With SF_MIDICC a selector is not built as a value selector at all: it becomes an option
        // field when modern, otherwise a button row. Text can take the first form but not the
        // second.
        if (controllers)
        {
            if (modern) return OptionField(variable, spec, true, std::move(onChange), true);
            if constexpr (isText)
                return nullptr;
            else
                return ButtonRow(variable, spec, true, std::move(onChange), true);
        }
        if constexpr (isText)
            return nullptr;
        else
        {
            // SF_MODERN on a plain selector and the modern kind lead to the same text look.
            uint32_t options = 0x200;
            if (spec.flags & SF_ADDS) options |= VALUESEL_PLURAL_UNIT;
            if (kind == SPEC_SELECTOR_MODERN || modern) options |= VALUESEL_TEXT_LOOK;
            return ValueSelector<T>(variable, spec, options, SpecSlot<T>(spec.min), SpecSlot<T>(spec.max),
                                    SpecSlot<T>(spec.extra), SpecSlot<T>(spec.step), std::move(onChange),
                                    true);
        }
    case SPEC_BUTTON_ROW:
        // The modern flag is tested before the type, so text gets an option field here, and null
        // just without the flag.
        if (modern) return OptionField(variable, spec, controllers, std::move(onChange), true);
        if constexpr (isText)
            return nullptr;
        else
            return ButtonRow(variable, spec, controllers, std::move(onChange), true);
    case SPEC_OPTION_FIELD:
        return OptionField(variable, spec, controllers, std::move(onChange), true);
    case SPEC_SWITCH:
    case SPEC_CHECKBOX:
        if constexpr (isText)
            return nullptr;
        else
            return TwoState(variable, spec, std::move(onChange), true);
    case SPEC_MENU:
    case SPEC_FLAG_MENU:
        return CreateSpecMenuField<T>(variable, spec, std::move(onChange));
    case SPEC_NOTE_SELECTOR:
        if constexpr (isText || isReal)
            return nullptr;
        else
            return note_controls::BuildNoteSelector<T>(variable, spec, std::move(onChange), true);
    case SPEC_NOTE_RANGE:
        if constexpr (isText || isReal)
            return nullptr;
        else
            return note_controls::BuildNoteRange<T, T>(variable, SecondOfPair(variable), spec,
                                                       std::move(onChange));
    case SPEC_RANGE_SLIDER:
        // Unlike CreateUIElementFor, which keeps range sliders to floats, this builds them for
        // integer types as well.
        if constexpr (isText)
            return nullptr;
        else
            return TypedRangeSlider(variable, SecondOfPair(variable), spec, std::move(onChange));
    case SPEC_TEXT:
        return TextField(variable, spec, std::move(onChange), false);
    case SPEC_SLIDER:
    case SPEC_SLIDER_TWOCOLOR:
        if constexpr (isText)
            return nullptr;
        else
            return TypedSlider(variable, spec, std::move(onChange));
    default:
        return EmptyGroup();
    }
}

template <typename T>
UIElement* CreateUIElementT(T& first, T& second, const UIspec& spec, std::function<void(UIElement*)> onChange)
{
    using namespace descriptor_controls;
    // The kind or the flag is enough. SF_MIDINOTES is not looked at in this overload.
    const bool noteRange = spec.kind == SPEC_NOTE_RANGE || (spec.flags & SF_MIDINOTERANGE);
    if constexpr (kIsText<T>)
        return nullptr;
    else if constexpr (std::is_floating_point_v<T>)
    {
        // A float pair gets no note range here, though the float pair overload of
        // CreateUIElementFor builds one.
        if (noteRange) return nullptr;
    }
    else if (noteRange)
        return note_controls::BuildNoteRange<T, T>(first, second, spec, std::move(onChange));
    // The type is tested again because the earlier return does not discard what follows it:
    // without this, TypedRangeSlider would also be instantiated for PString, which has no
    // conversion to float.
    if constexpr (!kIsText<T>)
    {
        if (spec.kind == SPEC_RANGE_SLIDER) return TypedRangeSlider(first, second, spec, std::move(onChange));
        return EmptyGroup();
    }
}

// The template bodies are in this source file, so other sources can link just the types
// instantiated here. A new variable type needs a line of its own below, which covers both
// overloads.
#define VQ_CREATE_UI_ELEMENT_T(T)                                                                            \
    template UIElement* CreateUIElementT<T>(T&, const UIspec&, std::function<void(UIElement*)>);             \
    template UIElement* CreateUIElementT<T>(T&, T&, const UIspec&, std::function<void(UIElement*)>);
VQ_CREATE_UI_ELEMENT_T(int)
VQ_CREATE_UI_ELEMENT_T(short)
VQ_CREATE_UI_ELEMENT_T(signed char)
VQ_CREATE_UI_ELEMENT_T(unsigned char)
VQ_CREATE_UI_ELEMENT_T(float)
VQ_CREATE_UI_ELEMENT_T(PString)
#undef VQ_CREATE_UI_ELEMENT_T
