#pragma once

#include "ui/controls/UIspec.h"

#include <cstdint>
#include <initializer_list>

// Helpers that fill the program's fixed descriptors field by field. Every field a helper does not name keeps
// the descriptor default, so a table row states only what differs from it.
namespace descriptor_tables
{

struct Choice
{
    const char* text;
    int64_t value;
};

struct TextChoice
{
    const char* text;
    const char* value;
};

inline UIspec Described(uint8_t kind, const char* label, float labelWidth, const char* help)
{
    UIspec spec;
    spec.kind = kind;
    spec.label = label;
    spec.labelWidth = labelWidth;
    spec.help = help;
    return spec;
}

inline UIspec& WithNumbers(UIspec& spec, SpecNumber min, SpecNumber max, SpecNumber extra, SpecNumber step)
{
    spec.min = min;
    spec.max = max;
    spec.extra = extra;
    spec.step = step;
    return spec;
}

inline UIspec& WithTexts(UIspec& spec, const char* format, const char* left, const char* right)
{
    spec.format = format;
    spec.leftText = left;
    spec.rightText = right;
    return spec;
}

inline UIspec& WithChoices(UIspec& spec, std::initializer_list<Choice> choices)
{
    for (const Choice& choice : choices)
        spec.choices.Add(uispec_value::Integer(PString(choice.text), choice.value));
    return spec;
}

inline UIspec& WithTextChoices(UIspec& spec, std::initializer_list<TextChoice> choices)
{
    for (const TextChoice& choice : choices)
        spec.choices.Add(uispec_value::Text(PString(choice.text), PString(choice.value)));
    return spec;
}

// A slider over reals: minimum, maximum, width in base font sizes (0 measured), step (0 continuous).
inline UIspec Slider(const char* label, double min, double max, double width, double step, const char* format,
                     const char* left, const char* right, const char* help)
{
    UIspec spec = Described(SPEC_SLIDER, label, -3, help);
    WithNumbers(spec, SpecNumber(min), SpecNumber(max), SpecNumber(width), SpecNumber(step));
    WithTexts(spec, format, left, right);
    return spec;
}

// The dice button that draws new random numbers for the slider beside it.
inline UIspec SeedButton()
{
    UIspec spec = Described(SPEC_ICON_BUTTON, "", -3, "Use another random seed");
    WithNumbers(spec, SpecNumber(int64_t{0x64696365}) /* 'dice' */, SpecNumber(1), SpecNumber(0.85),
                SpecNumber(0));
    return spec;
}

} // namespace descriptor_tables
