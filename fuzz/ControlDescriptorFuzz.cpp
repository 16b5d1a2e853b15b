// Any bytes as a control descriptor, parsed in both number modes; the format it gives, and the bytes
// themselves, as slider value formats; the bytes as typed values and typed note names. A parse must end
// with a record the factories can trust (a known kind, a label width the label groups know), and every text
// must stay within its buffer. A record then goes through both factories, for every variable type, as parsed
// or with a kind only code sets (the first byte picks the kind, and its top two bits the number mode and
// which of the two is built: one of the four an input, so that an input costs a quarter of the drawing);
// every control is laid out and drawn.
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/controls/MIDINoteNames.h"
#include "ui/controls/SliderValueText.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/window/UIWindowBase.h"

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

constexpr uint8_t kAllKinds[] = {
    SPEC_NONE,         SPEC_SWITCH,          SPEC_CHECKBOX,      SPEC_SLIDER,     SPEC_SLIDER_TWOCOLOR,
    SPEC_RANGE_SLIDER, SPEC_SELECTOR_MODERN, SPEC_SELECTOR,      SPEC_BUTTON_ROW, SPEC_OPTION_FIELD,
    SPEC_MENU,         SPEC_FLAG_MENU,       SPEC_NOTE_SELECTOR, SPEC_NOTE_RANGE, SPEC_FLAG_BUTTONS,
    SPEC_ICON_BUTTON,  SPEC_BUTTON,          SPEC_TEXT};

// Lays the control out in a small window's room and paints it, then deletes it.
void LayOutAndDraw(UIElement* element)
{
    if (element == nullptr) return;
    static PDrawSurface* canvas = []
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        auto* surface = new PDrawSurface();
        surface->InitFromRect(PRect{0, 0, 320, 64});
        return surface;
    }();
    element->RecalculateLayout(320, 64);
    UIWindowBase::DrawDetached(element, PRect{0, 0, 320, 64}, canvas);
    delete element;
}

void BuildEveryControl(const UIspec& spec)
{
    auto typed = [](UIElement*) {};
    auto bound = [] {};
    // Pairs: the one-variable forms bind a pair kind to the variable and the one after it.
    int i[2] = {60, 72};
    short s[2] = {60, 72};
    signed char c[2] = {60, 72};
    unsigned char b[2] = {60, 72};
    float f[2] = {0.5f, 0.75f};
    PString text;
    text.SetTo("maj");
    LayOutAndDraw(CreateUIElementT<int>(i[0], spec, typed));
    LayOutAndDraw(CreateUIElementT<short>(s[0], spec, typed));
    LayOutAndDraw(CreateUIElementT<signed char>(c[0], spec, typed));
    LayOutAndDraw(CreateUIElementT<unsigned char>(b[0], spec, typed));
    LayOutAndDraw(CreateUIElementT<float>(f[0], spec, typed));
    LayOutAndDraw(CreateUIElementT<PString>(text, spec, typed));
    LayOutAndDraw(CreateUIElementT<int>(i[0], i[1], spec, typed));
    LayOutAndDraw(CreateUIElementT<float>(f[0], f[1], spec, typed));
    LayOutAndDraw(CreateUIElementT2<short>(s[0], s[1], spec, typed));
    LayOutAndDraw(CreateUIElementT2<unsigned char>(b[0], b[1], spec, typed));
    LayOutAndDraw(CreateUIElementT2<float>(f[0], f[1], spec, typed));
    LayOutAndDraw(CreateUIElementFor(i[0], spec, bound));
    LayOutAndDraw(CreateUIElementFor(s[0], spec, bound));
    LayOutAndDraw(CreateUIElementFor(c[0], spec, bound));
    LayOutAndDraw(CreateUIElementFor(b[0], spec, bound));
    LayOutAndDraw(CreateUIElementFor(f[0], spec, bound));
    LayOutAndDraw(CreateUIElementFor(text, spec, bound));
    LayOutAndDraw(CreateUIElementFor(s[0], s[1], spec, bound));
    LayOutAndDraw(CreateUIElementFor(f[0], f[1], spec, bound));
    LayOutAndDraw(CreateUIElementFor(spec, typed));
}

// build: 0 parses only, 1 builds the parsed record, 2 the record with a kind only code sets.
void Descriptor(const char* text, int mode, uint8_t kindPick, int build)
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
    if (build == 1) BuildEveryControl(spec);
    if (build != 2) return;
    UIspec coded(text, mode);
    coded.kind = kAllKinds[kindPick % sizeof kAllKinds];
    BuildEveryControl(coded);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint8_t kindPick = size > 0 ? data[0] : 0;
    // The top bits, apart from the kind (every kind comes with each of the four).
    const int built = kindPick >> 6;
    const int builtMode = built & 1;
    const int builtForm = 1 + (built >> 1);
    Descriptor(text.c_str(), 0, kindPick, builtMode == 0 ? builtForm : 0);
    Descriptor(text.c_str(), 1, kindPick, builtMode == 1 ? builtForm : 0);
    LayOutAndDraw(CreateUIElementFromText(text.c_str()));
    Texts(text.c_str(), 60.5f, -1e30f, text.c_str());
    for (const char* format : {"%s", "%8s", "%4B", "%0R", "%0dB", static_cast<const char*>(nullptr)})
        ParseSliderValue(text.c_str(), format);
    toolkit_options::SetChordNotation(static_cast<int32_t>(size % 3));
    if (FormatMIDINote(ParseMIDINote(PString(text.c_str())), size % 2 == 0).Length() > 16) std::abort();
    return 0;
}
