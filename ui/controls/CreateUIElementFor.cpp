/*
 * Turns a descriptor into a control whose changes end up in the caller's variable. The
 * one-variable overloads pass their type to Bound, which adapts the plain callback and switches on
 * spec.kind, using shared builders or the small ones defined here. Kinds that do not suit the type
 * drop out at compile time and end in an empty group. The pair overloads bind two separate
 * variables, and the overload without a variable builds buttons that just report clicks.
 */
#include "ui/controls/CreateUIElementFor.h"

#include "ui/controls/DescriptorControlParts.h"
#include "ui/controls/NoteControls.h"
#include "ui/controls/SpecMenuField.h"
#include "ui/toolkit/UIButton.h"

#include <type_traits>

namespace descriptor_controls
{
namespace
{

// The numbers of a bound value selector: integers keep the low bits; a float selector whose format is
// exactly "%d" reads its slots as integers.
template <typename T> T BoundSlot(const SpecNumber& number, const UIspec& spec)
{
    // A float selector with format "%d" and an integer 5 in its slot gets 5.0 through Integer();
    // with another format the slot is read through Real(). For integer types the format plays no
    // part.
    if constexpr (std::is_floating_point_v<T>)
        return spec.format == "%d" ? static_cast<T>(number.Integer()) : static_cast<T>(number.Real());
    else
        return LowBits<T>(number.Integer());
}

// The slider works in float whatever T is, so the variable is converted on the way in;
// OnSliderChange gets the variable itself for the way back.
template <typename T> UIElement* BoundSlider(T& variable, const UIspec& spec, ChangeCallback onChange)
{
    const char* name = SliderName(spec);
    UISliderControl2* slider = NewSlider(spec, name, 0);
    slider->SetValue(static_cast<float>(variable));
    slider->step = static_cast<float>(spec.step.Real());
    slider->SetHelpText(spec.help);
    if (spec.kind == SPEC_SLIDER_TWOCOLOR)
    {
        slider->rangeColor = 0xE50000;
        slider->barColor = 0xFF009050;
    }
    // One width serves as preferred, minimum and maximum, so the slider does not stretch with its
    // surroundings.
    slider->AddLayoutRule(UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW, BoundSliderWidth(spec, name));
    OnSliderChange(slider, variable, std::move(onChange));
    return InLabelGroupByWidth(slider, spec);
}

UIElement* FlagButtons(int& variable, const UIspec& spec, ChangeCallback onChange)
{
    auto* control = new UIUniversalControllerT<int>(3, 0x1C04);
    control->SetSizeLimits(control->MinWidth(), control->MaxWidth(), control->MinHeight(),
                           control->MaxHeight(), -2, 0.5f);
    control->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    control->SetHelpText(spec.help);
    // The controller reads and writes the variable itself whenever it refreshes.
    control->BindVariable(&variable);
    for (int32_t i = 0; i < spec.choices.CountItems(); ++i)
    {
        const uispec_value& choice = *spec.choices.ItemAt(i);
        control->AddValue(choice.label.String(), LowBits<int>(choice.AsInteger()));
    }
    // Nothing is written here, unlike in the text button row below: the bound controller has the
    // variable already, and this handler just passes the event on. An empty callback is allowed.
    control->fOnAction = [onChange = std::move(onChange)](UIUniversalControllerT<int>* changed, ui_action)
    {
        if (onChange) onChange(changed);
    };
    return InLabelGroup(control, spec);
}

template <typename T> UIElement* BoundMenu(T& variable, const UIspec& spec, ChangeCallback onChange)
{
    SpecMenuFieldStyle style;
    style.applyLayout = false;
    // True for int, short, float and PString, false for the two one-byte types.
    style.editableEntries = sizeof(T) > 1 || std::is_floating_point_v<T> || kIsText<T>;
    style.boundReading = true;
    return CreateSpecMenuField<T>(variable, spec, std::move(onChange), style);
}

// The two-value slider of the pair overload: named by its label, its knobs at least 12 apart.
UIElement* BoundRangeSlider(float& low, float& high, const UIspec& spec, ChangeCallback onChange)
{
    UISliderControl2* slider = NewSlider(spec, spec.label.String(), slider_flag::kRange);
    slider->SetValues(low, high);
    slider->minimumGap = 12;
    slider->SetHelpText(spec.help);
    OnRangeSliderChange(slider, low, high, std::move(onChange));
    return InLabelGroup(slider, spec);
}

// The kinds every one-variable overload but the text one builds alike.
template <typename T> UIElement* Bound(T& variable, const UIspec& spec, std::function<void()> callback)
{
    // One case runs per call, so each may move onChange away. The if constexpr tests are needed
    // because a plain if would still instantiate the builders for types they are not meant for; a
    // kind ruled out that way breaks to the empty group at the end.
    ChangeCallback onChange = Adapt(std::move(callback));
    constexpr bool isText = kIsText<T>;
    switch (spec.kind)
    {
    case SPEC_SWITCH:
    case SPEC_CHECKBOX:
        if constexpr (!isText) return TwoState(variable, spec, std::move(onChange), false);
        break;
    case SPEC_SELECTOR_MODERN:
    case SPEC_SELECTOR:
        if constexpr (!isText)
        {
            // The modern look differs from the plain selector by the single option bit 0x40.
            const uint32_t options = spec.kind == SPEC_SELECTOR_MODERN ? 0x240 : 0x200;
            return ValueSelector<T>(variable, spec, options, BoundSlot<T>(spec.min, spec),
                                    BoundSlot<T>(spec.max, spec), BoundSlot<T>(spec.extra, spec),
                                    BoundSlot<T>(spec.step, spec), std::move(onChange), false);
        }
        break;
    case SPEC_BUTTON_ROW:
        if constexpr (isText)
        {
            // The text controller's ButtonRow twin: the choices' values as text.
            auto* control = new UIUniversalControllerT<PString>(1, spec.style != 0 ? spec.style : 6);
            AddChoices<UIUniversalControllerT<PString>, PString>(control, spec);
            PString copy;
            copy.SetTo(variable.String());
            control->SetValue(copy);
            control->SetHelpText(spec.help);
            // The handler runs long after this function has returned, so it keeps a pointer to the
            // caller's variable. It stores the new text before calling back, so the callback
            // already sees it.
            control->fOnAction = [target = &variable, onChange = std::move(onChange)](
                                     UIUniversalControllerT<PString>* changed, ui_action)
            {
                target->SetTo(changed->GetValue().String());
                if (onChange) onChange(changed);
            };
            return InLabelGroup(control, spec);
        }
        else
            return ButtonRow(variable, spec, false, std::move(onChange), false);
    case SPEC_OPTION_FIELD:
        return OptionField(variable, spec, false, std::move(onChange), false);
    case SPEC_MENU:
        return BoundMenu(variable, spec, std::move(onChange));
    case SPEC_FLAG_MENU:
        // Needs whole-number bits, so float and text get no flag menu; the one-byte types do.
        if constexpr (std::is_integral_v<T>) return BoundMenu(variable, spec, std::move(onChange));
        break;
    case SPEC_TEXT:
        return TextField(variable, spec, std::move(onChange), true);
    case SPEC_SLIDER:
    case SPEC_SLIDER_TWOCOLOR:
        if constexpr (std::is_same_v<T, int> || std::is_floating_point_v<T>)
            return BoundSlider(variable, spec, std::move(onChange));
        break;
    case SPEC_NOTE_SELECTOR:
        if constexpr (std::is_same_v<T, short>)
            return note_controls::BuildNoteSelector<short>(variable, spec, std::move(onChange), false);
        break;
    case SPEC_NOTE_RANGE:
        if constexpr (std::is_same_v<T, short>)
            return note_controls::BuildNoteRange<short, short>(variable, SecondOfPair(variable), spec,
                                                               std::move(onChange));
        break;
    case SPEC_RANGE_SLIDER:
        if constexpr (std::is_floating_point_v<T>)
            return BoundRangeSlider(variable, SecondOfPair(variable), spec, std::move(onChange));
        break;
    case SPEC_FLAG_BUTTONS:
        if constexpr (std::is_same_v<T, int>) return FlagButtons(variable, spec, std::move(onChange));
        break;
    default:
        break;
    }
    return EmptyGroup();
}

// A four-character icon code from the start of a word; a shorter word repeats its last character.
uint32_t IconCode(const PString& word)
{
    // The first character lands in the highest byte. "ab" is read as a, b, b, b and gives
    // 0x61626262; an empty word gives 0, which IconButton treats as no second icon.
    uint32_t code = 0;
    const int32_t length = word.Length();
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t at = std::min(i, length - 1);
        // The cast to unsigned char keeps a byte above 0x7F from being sign-extended and
        // overwriting the characters already shifted up.
        const unsigned char c = at >= 0 ? static_cast<unsigned char>(word.String()[at]) : 0;
        code = (code << 8) | c;
    }
    return code;
}

UIElement* IconButton(const UIspec& spec, std::function<void(UIElement*)> onClick)
{
    auto* button = new UIButton(nullptr, static_cast<const PMessage*>(nullptr), nullptr);
    bool push;
    // The flags outrank the descriptor's max, and SF_ONESTATE wins if both are set. Without them a
    // nonzero max makes a push button.
    if (spec.flags & SF_ONESTATE)
        push = true;
    else if (spec.flags & SF_NSTATE)
        push = false;
    else
        push = spec.max.Integer() != 0;
    // The min slot packs two icon codes: the low 32 bits are the normal icon, the high 32 the
    // second. 0x0000000200000001 gives normal 1 and second 2.
    const uint64_t codes = static_cast<uint64_t>(spec.min.Integer());
    uint32_t normal = static_cast<uint32_t>(codes);
    uint32_t second = static_cast<uint32_t>(codes >> 32);
    // With SF_ICON the label's words replace both codes. One word clears the second code, further
    // words after two are ignored, and a label that yields no parts leaves the codes from min
    // standing.
    if (spec.flags & SF_ICON)
    {
        const TArray<PString> parts = spec.label.SplitAny(" ,");
        if (parts.CountItems() > 0)
        {
            normal = IconCode(*parts.ItemAt(0));
            second = parts.CountItems() > 1 ? IconCode(*parts.ItemAt(1)) : 0;
        }
    }
    const int size = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(spec.step.Integer())));
    // A second code of 0 falls back to the normal icon, so both states look the same.
    button->SetupAsIconButton(normal, second != 0 ? second : normal, push, spec.help.String(), size,
                              static_cast<float>(spec.extra.Real()), 0, 0);
    button->SetRounded(0xA30000, -1, false);
    ApplySpecLayout(button, spec);
    button->SetClickHandler(
        [onClick = std::move(onClick)](UIButton* clicked)
        {
            if (onClick) onClick(clicked);
        });
    return button;
}

UIElement* TextButton(const UIspec& spec, std::function<void(UIElement*)> onClick)
{
    auto* button = new UIButton(spec.label.String(), static_cast<const PMessage*>(nullptr), nullptr);
    // Zero in max means a toggle, matching the icon button's default, but SF_ONESTATE and
    // SF_NSTATE are not consulted here.
    if (spec.max.Integer() == 0)
        button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
    else
        button->SetBehaviour(button->Behaviour() & ~UIB_TOGGLE);
    ApplySpecLayout(button, spec);
    button->SetHelpText(spec.help);
    button->SetClickHandler(
        [onClick = std::move(onClick)](UIButton* clicked)
        {
            if (onClick) onClick(clicked);
        });
    return button;
}

} // namespace
} // namespace descriptor_controls

UIElement* CreateUIElementFor(int& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    return Bound(variable, spec, std::move(onChange));
}

// Short is the one type for which Bound builds the note selector and the note range.
UIElement* CreateUIElementFor(short& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    return Bound(variable, spec, std::move(onChange));
}

// For the two one-byte types Bound leaves out the sliders, the note controls and the flag buttons.
UIElement* CreateUIElementFor(signed char& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    return Bound(variable, spec, std::move(onChange));
}

UIElement* CreateUIElementFor(unsigned char& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    return Bound(variable, spec, std::move(onChange));
}

UIElement* CreateUIElementFor(float& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    return Bound(variable, spec, std::move(onChange));
}

// The kinds let through are the ones Bound can build for text. A text kind added to Bound must be
// added here as well, or it stays an empty group.
UIElement* CreateUIElementFor(PString& variable, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    switch (spec.kind)
    {
    case SPEC_BUTTON_ROW:
    case SPEC_OPTION_FIELD:
    case SPEC_MENU:
    case SPEC_TEXT:
        return Bound(variable, spec, std::move(onChange));
    default:
        return EmptyGroup();
    }
}

// Takes both ends by reference, so they need not lie next to each other as the one-variable
// overload requires.
UIElement* CreateUIElementFor(short& low, short& high, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    if (spec.kind != SPEC_NOTE_RANGE) return EmptyGroup();
    return note_controls::BuildNoteRange<short, short>(low, high, spec, Adapt(std::move(onChange)));
}

// Builds a note range for floats too, which the one-variable float overload does not.
UIElement* CreateUIElementFor(float& low, float& high, const UIspec& spec, std::function<void()> onChange)
{
    using namespace descriptor_controls;
    if (spec.kind == SPEC_NOTE_RANGE)
        return note_controls::BuildNoteRange<float, float>(low, high, spec, Adapt(std::move(onChange)));
    if (spec.kind == SPEC_RANGE_SLIDER) return BoundRangeSlider(low, high, spec, Adapt(std::move(onChange)));
    return EmptyGroup();
}

// SF_ICON is tested before the text button, so a SPEC_BUTTON that carries the flag becomes an icon
// button.
UIElement* CreateUIElementFor(const UIspec& spec, std::function<void(UIElement*)> onClick)
{
    using namespace descriptor_controls;
    if (spec.kind == SPEC_ICON_BUTTON || (spec.flags & SF_ICON)) return IconButton(spec, std::move(onClick));
    if (spec.kind == SPEC_BUTTON) return TextButton(spec, std::move(onClick));
    return EmptyGroup();
}
