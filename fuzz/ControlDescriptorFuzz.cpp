// Any bytes as a control descriptor, parsed in both number modes; the format it gives, and the bytes
// themselves, as slider value formats; the bytes as typed values and typed note names. A parse must end
// with a record the factories can trust (a known kind, a label width the label groups know), and every text
// must stay within its buffer.
#include "ui/controls/MIDINoteNames.h"
#include "ui/controls/SliderValueText.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool IsParsedKind(uint8_t kind)
{
    switch (kind)
    {
    case SPEC_NONE:
    case SPEC_SWITCH:
    case SPEC_CHECKBOX:
    case SPEC_SLIDER:
    case SPEC_RANGE_SLIDER:
    case SPEC_SELECTOR:
    case SPEC_BUTTON_ROW:
    case SPEC_MENU:
    case SPEC_BUTTON:
    case SPEC_TEXT:
        return true;
    default:
        return false;
    }
}

void CheckText(const char* out, size_t size)
{
    if (std::memchr(out, 0, size) == nullptr) std::abort();
}

void Texts(const char* format, float first, float second, const char* typed)
{
    char out[64];
    FormatSliderValue(out, sizeof out, format, first);
    CheckText(out, sizeof out);
    FormatSliderRange(out, sizeof out, format, first, second);
    CheckText(out, sizeof out);
    ParseSliderValue(typed, format);
}

void Descriptor(const char* text, int mode)
{
    const UIspec spec(text, mode);
    if (!IsParsedKind(spec.kind)) std::abort();
    if (spec.labelWidth != -1 && spec.labelWidth != -2) std::abort();
    for (const uispec_value& choice : spec.choices)
    {
        choice.AsInteger();
        choice.AsFloat();
        choice.AsText();
    }
    const float low = static_cast<float>(spec.min.Real());
    const float high = static_cast<float>(spec.max.Real());
    Texts(spec.format.String(), low, high, text);
    Texts(spec.leftText.String(), std::nanf(""), -high, spec.rightText.String());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Descriptor(text.c_str(), 0);
    Descriptor(text.c_str(), 1);
    Texts(text.c_str(), 60.5f, -1e30f, text.c_str());
    for (const char* format : {"%s", "%8s", "%4B", "%0R", "%0dB", static_cast<const char*>(nullptr)})
        ParseSliderValue(text.c_str(), format);
    toolkit_options::SetChordNotation(static_cast<int32_t>(size % 3));
    if (FormatMIDINote(ParseMIDINote(PString(text.c_str())), size % 2 == 0).Length() > 16) std::abort();
    return 0;
}
