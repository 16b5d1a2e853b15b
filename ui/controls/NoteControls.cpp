/*
 * Builds selectors that show numbers as note names, alone or as a low and high pair. MakeSelector
 * sets the limits and the name conversion, and the builders add the bound value and the change
 * handler. In a range, each selector has a NoteRangeSide that writes its own variable, calls the
 * shared callback, then moves the other end if the two are closer than the required distance. The
 * handlers keep the variables' addresses, so these must outlive the controls.
 */
#include "ui/controls/NoteControls.h"

#include "ui/controls/ApplySpecLayout.h"
#include "ui/controls/MIDINoteNames.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

namespace note_controls
{

namespace
{

// Whole-note numbers the selectors and variables can hold: floats are truncated toward zero and every
// value is held inside the target's range rather than wrapped through an undefined conversion.
template <typename To, typename From> To ToWhole(From value)
{
    // A floating target keeps the fraction; truncation and limits apply to integer targets only.
    if constexpr (std::is_floating_point_v<To>)
        return static_cast<To>(value);
    else
    {
        long double v = static_cast<long double>(value);
        // NaN would fail both limit tests below and reach the cast, which is undefined for it.
        if (std::isnan(v)) return To{};
        v = std::trunc(v);
        // The value is held at the limits before the cast: for a short, 40000 gives 32767, while
        // -0.9 has already been truncated to 0.
        if (v < static_cast<long double>(std::numeric_limits<To>::lowest()))
            return std::numeric_limits<To>::lowest();
        if (v > static_cast<long double>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
        return static_cast<To>(v);
    }
}

// What an integer variable keeps of a wider number: its low bits, as a narrowing store keeps them.
template <typename T> T LowBits(int64_t value)
{
    // For example -1 is kept as 255 in an unsigned char.
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(value)));
}

// Bounds are read as integers even for a float selector, and an integer S keeps only their low
// bits, so a descriptor's limits should fit S.
template <typename S> S SpecBound(const SpecNumber& number)
{
    if constexpr (std::is_floating_point_v<S>)
        return static_cast<S>(number.Integer());
    else
        return LowBits<S>(number.Integer());
}

template <typename S> UIValueSelector<S>* MakeSelector(const UIspec& spec)
{
    auto* selector = new UIValueSelector<S>(VALUESEL_TEXT_LOOK);
    selector->Setup(SpecBound<S>(spec.min), SpecBound<S>(spec.max), S{1}, S{1}, nullptr, nullptr);
    // A fractional value is named after its truncated note, so 60.7 shows the name of note 60. The
    // typed text comes back as a 16-bit note, which is then converted to S.
    selector->SetTextConversion([](S value) { return FormatMIDINote(ToWhole<int16_t>(value), true); },
                                [](const PString& text) { return static_cast<S>(ParseMIDINote(text)); });
    return selector;
}

UIElement* InLabelGroup(UIElement* control, const UIspec& spec)
{
    if (spec.label.IsEmpty()) return control;
    return new UILabelGroup(spec.label.String(), spec.labelWidth, control);
}

} // namespace

// One side of a pair. The other selector is a sibling in the same group, so it lives exactly as long.
template <typename S, typename T> struct NoteRangeSide
{
    // Both sides point at the same two variables; isLow tells which of them this side's selector
    // edits.
    T* low;
    T* high;
    // Shared by the two sides. The function inside may be empty, so Changed tests it before the
    // call.
    std::shared_ptr<const std::function<void(UIElement*)>> onChange;
    // The smallest difference allowed between high and low; 0 only stops the two ends from
    // crossing.
    int64_t distance;
    bool isLow;
    // Stays null until both selectors exist. It does not own the selector, so the two sides form
    // no ownership cycle.
    UIValueSelector<S>* other = nullptr;

    // Stores the new value and then restores the distance by moving the end the user did not
    // touch. With distance 12 and high 65, setting low to 60 gives 65 - 12 = 53, below 60, so high
    // becomes 72.
    void Changed(UIValueSelector<S>* selector)
    {
        T& mine = isLow ? *low : *high;
        if constexpr (std::is_floating_point_v<T>)
            mine = static_cast<T>(selector->GetValue());
        else
            mine = LowBits<T>(static_cast<int64_t>(selector->GetValue()));
        // The callback runs before the distance is restored, so at this point it may see two ends
        // that are closer than the distance.
        if (*onChange) (*onChange)(selector);
        if constexpr (std::is_floating_point_v<T>)
        {
            const T gap = static_cast<T>(distance);
            // The negated form also returns when either value is NaN, where a plain >= test would
            // go on to change the other end.
            if (!(*high - gap < *low)) return;
            if (isLow)
                *high = *low + gap;
            else
                *low = *high - gap;
        }
        else
        {
            // Wide arithmetic: a distance near the ends of 64 bits must not overflow the comparison.
            const __int128 lo = *low;
            const __int128 hi = *high;
            // The distance still holds, so the other variable and its selector need no update.
            if (!(hi - distance < lo)) return;
            if (isLow)
                *high = LowBits<T>(static_cast<int64_t>(static_cast<uint64_t>(lo + distance)));
            else
                *low = LowBits<T>(static_cast<int64_t>(static_cast<uint64_t>(hi - distance)));
        }
        // Reached only after the other end was moved; its selector then has to be reloaded from
        // the variable to show the new note.
        if (other != nullptr)
            other->SetValue(ToWhole<typename UIValueSelector<S>::WideValue>(isLow ? *high : *low));
    }
};

// The selector counts in the variable's own type, so its value is stored without narrowing.
template <typename T>
UIElement* BuildNoteSelector(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange,
                             bool withLayout)
{
    UIValueSelector<T>* selector = MakeSelector<T>(spec);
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

// S is the type the selectors count in and T the type of the variables. They may differ: short
// selectors can edit unsigned char or float variables, with ToWhole converting on loading and
// Changed on storing.
template <typename S, typename T>
UIElement* BuildNoteRange(T& low, T& high, const UIspec& spec, std::function<void(UIElement*)> onChange)
{
    using Wide = typename UIValueSelector<S>::WideValue;
    // Moves onChange into one object that both sides share; the parameter must not be used after
    // this.
    auto shared = std::make_shared<const std::function<void(UIElement*)>>(std::move(onChange));
    const int64_t distance = spec.extra.Integer();
    auto* group = new UIElement(HORIZONTAL, nullptr, 0, 0);

    UIValueSelector<S>* lowSelector = MakeSelector<S>(spec);
    lowSelector->SetValue(ToWhole<Wide>(low));
    lowSelector->SetHelpText(spec.help);
    auto lowSide =
        std::make_shared<NoteRangeSide<S, T>>(NoteRangeSide<S, T>{&low, &high, shared, distance, true});
    // The lambda holds the side by shared_ptr, so the side lives as long as the selector keeps its
    // callback.
    lowSelector->SetChangeCallback([lowSide](UIValueSelector<S>* changed) { lowSide->Changed(changed); });
    group->AddChild(lowSelector);

    group->AddChild(new UIString("-", nullptr, 0xFF0000, true));

    UIValueSelector<S>* highSelector = MakeSelector<S>(spec);
    highSelector->SetValue(ToWhole<Wide>(high));
    highSelector->SetHelpText(spec.help);
    auto highSide =
        std::make_shared<NoteRangeSide<S, T>>(NoteRangeSide<S, T>{&low, &high, shared, distance, false});
    highSelector->SetChangeCallback([highSide](UIValueSelector<S>* changed) { highSide->Changed(changed); });
    group->AddChild(highSelector);

    // The links can be made only now that both selectors exist. Without them a change would
    // correct the other variable but leave its selector showing the old note.
    lowSide->other = highSelector;
    highSide->other = lowSelector;
    return InLabelGroup(group, spec);
}

// The template bodies are visible only in this source file, so other code can link just the types
// instantiated here and below; a new type needs its own line.
template UIElement* BuildNoteSelector<int>(int&, const UIspec&, std::function<void(UIElement*)>, bool);
template UIElement* BuildNoteSelector<short>(short&, const UIspec&, std::function<void(UIElement*)>, bool);
template UIElement* BuildNoteSelector<signed char>(signed char&, const UIspec&,
                                                   std::function<void(UIElement*)>, bool);
template UIElement* BuildNoteSelector<unsigned char>(unsigned char&, const UIspec&,
                                                     std::function<void(UIElement*)>, bool);

template UIElement* BuildNoteRange<int, int>(int&, int&, const UIspec&, std::function<void(UIElement*)>);
template UIElement* BuildNoteRange<short, short>(short&, short&, const UIspec&,
                                                 std::function<void(UIElement*)>);
template UIElement* BuildNoteRange<signed char, signed char>(signed char&, signed char&, const UIspec&,
                                                             std::function<void(UIElement*)>);
template UIElement* BuildNoteRange<unsigned char, unsigned char>(unsigned char&, unsigned char&,
                                                                 const UIspec&,
                                                                 std::function<void(UIElement*)>);
// Here the selector type differs from the variable type. With short selectors a float of 60.7 is
// loaded as 60, while the float selectors below keep the fraction.
template UIElement* BuildNoteRange<short, unsigned char>(unsigned char&, unsigned char&, const UIspec&,
                                                         std::function<void(UIElement*)>);
template UIElement* BuildNoteRange<short, float>(float&, float&, const UIspec&,
                                                 std::function<void(UIElement*)>);
template UIElement* BuildNoteRange<float, float>(float&, float&, const UIspec&,
                                                 std::function<void(UIElement*)>);

} // namespace note_controls

template <typename T>
UIElement* CreateUIElementT2(T& low, T& high, const UIspec& spec, std::function<void(UIElement*)> onChange)
{
    // Either the kind or the flag is enough to ask for a note range.
    if (spec.kind != SPEC_NOTE_RANGE && !(spec.flags & SF_MIDINOTERANGE))
    {
        onChange = nullptr;
        return new UIElement(VERTICAL, nullptr, 0, 0);
    }
    // The selectors count in short for every T, which holds the full range of an unsigned char; a
    // float variable is therefore edited in whole notes.
    return note_controls::BuildNoteRange<short, T>(low, high, spec, std::move(onChange));
}

template UIElement* CreateUIElementT2<short>(short&, short&, const UIspec&, std::function<void(UIElement*)>);
template UIElement* CreateUIElementT2<unsigned char>(unsigned char&, unsigned char&, const UIspec&,
                                                     std::function<void(UIElement*)>);
template UIElement* CreateUIElementT2<float>(float&, float&, const UIspec&, std::function<void(UIElement*)>);
