#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

#include <cstdint>

// Control kinds. Only some are produced by parsing a descriptor text; the rest are set by code that fills a
// record directly, or by the factories, and share the one table so every user agrees on the numbers.
constexpr uint8_t SPEC_NONE = 0;
constexpr uint8_t SPEC_SWITCH = 10;
constexpr uint8_t SPEC_CHECKBOX = 11;
constexpr uint8_t SPEC_SLIDER = 20;
constexpr uint8_t SPEC_SLIDER_TWOCOLOR = 21;
constexpr uint8_t SPEC_RANGE_SLIDER = 22;
constexpr uint8_t SPEC_SELECTOR_MODERN = 30;
constexpr uint8_t SPEC_SELECTOR = 31;
constexpr uint8_t SPEC_BUTTON_ROW = 40;
constexpr uint8_t SPEC_OPTION_FIELD = 41;
constexpr uint8_t SPEC_MENU = 50;
constexpr uint8_t SPEC_FLAG_MENU = 51;
constexpr uint8_t SPEC_NOTE_SELECTOR = 60;
constexpr uint8_t SPEC_NOTE_RANGE = 61;
constexpr uint8_t SPEC_FLAG_BUTTONS = 70;
constexpr uint8_t SPEC_ICON_BUTTON = 80;
constexpr uint8_t SPEC_BUTTON = 81;
constexpr uint8_t SPEC_TEXT = 90;

// Option flags of a descriptor.
constexpr uint32_t SF_HOVER = 0x1;
constexpr uint32_t SF_MODERN = 0x2;
constexpr uint32_t SF_ICON = 0x4;
constexpr uint32_t SF_MASK = 0x8;
constexpr uint32_t SF_TWOCOLOR = 0x10;
constexpr uint32_t SF_ONESTATE = 0x20;
constexpr uint32_t SF_NSTATE = 0x40;
constexpr uint32_t SF_ADDS = 0x80;
constexpr uint32_t SF_SIZE1 = 0x100;
constexpr uint32_t SF_SIZE2 = 0x200;
constexpr uint32_t SF_SIZE4 = 0x400;
constexpr uint32_t SF_WEIGHT = 0x800;
constexpr uint32_t SF_ORTHO = 0x1000;
constexpr uint32_t SF_MIDICC = 0x2000;
constexpr uint32_t SF_MIDINOTES = 0x4000;
constexpr uint32_t SF_MIDINOTERANGE = 0x8000;
constexpr uint32_t SF_TEMPERATURE = 0x10000;
constexpr uint32_t SF_CLEARLAYOUTRULES = 0x20000;

// Button-row styles chosen by option words.
constexpr int32_t STYLE_MENU = 2;
constexpr int32_t STYLE_BUTTONGROUP = 4;

// One of the four number slots of a descriptor. A descriptor parsed in integer mode fills them with
// integers, one parsed in real mode with doubles, and a few forms store a fixed type whatever the mode. The
// slot remembers which it holds, so a reader that asks for the other type gets the value converted rather
// than the bits of the other type.
class SpecNumber
{
public:
    constexpr SpecNumber() = default;
    constexpr SpecNumber(int value) : fInteger(value) {}
    constexpr SpecNumber(int64_t value) : fInteger(value) {}
    constexpr SpecNumber(double value) : fReal(value), fIsReal(true) {}

    bool IsReal() const { return fIsReal; }
    // Doubles out of the 64-bit range saturate; NaN gives 0.
    int64_t Integer() const;
    double Real() const { return fIsReal ? fReal : static_cast<double>(fInteger); }

    bool operator==(const SpecNumber& other) const = default;

private:
    int64_t fInteger = 0;
    double fReal = 0;
    bool fIsReal = false;
};

// One choice of a descriptor: the text shown and the value it stands for.
struct uispec_value
{
    static constexpr uint8_t kInteger = 0;
    static constexpr uint8_t kReal = 1;
    static constexpr uint8_t kText = 2;

    static uispec_value Integer(const PString& label, int64_t value);
    static uispec_value Real(const PString& label, float value);
    static uispec_value Text(const PString& label, const PString& value);

    // Integer: the integer; real: truncated toward zero (saturating); text: like strtoll with base 0.
    int64_t AsInteger() const;
    // Integer converted; real as it is; text: like atof.
    float AsFloat() const;
    // Integer with "%lld", real with "%.3f", text as it is.
    PString AsText() const;

    PString label;
    uint8_t type = kInteger;
    int64_t integer = 0;
    float real = 0;
    PString text;
};

// A control descriptor: parsed from a descriptor text, or filled field by field by the settings pages.
// Every field keeps the meaning the descriptor language gives it; -1 and -100 mean "not given".
struct UIspec
{
    UIspec() = default;
    // Parses a descriptor. mode 0 reads its numbers as 64-bit integers, any other mode as doubles. Parsing
    // never fails as a whole: what has no meaning is passed over and the rest still fills the record.
    UIspec(const char* text, int mode);

    // One entry of a choice list put together in code: a label with its value, or a closing entry that is
    // a label alone (null ends the list, a text beginning with ':' is the help text after the colon).

    uint8_t kind = SPEC_NONE;
    uint32_t flags = 0;
    PString help;
    PString format;
    PString leftText;
    PString rightText;
    PString label;
    // -3: no label; -2: a label that carried "<AUTO>"; -1: any other label.
    float labelWidth = -3;
    float minWidth = -1;
    float maxWidth = -1; // 1000000: unbounded
    float minHeight = -1;
    float maxHeight = -1; // 1000000: unbounded
    float weight = -100;
    float ortho = -100;
    int32_t style = 0;
    SpecNumber min;
    SpecNumber max;
    SpecNumber extra;
    SpecNumber step;
    TArray<uispec_value> choices;
};

// The unbounded size of the size hints.
constexpr float kSpecUnboundedSize = 1000000.0f;
