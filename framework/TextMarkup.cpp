/*
 * Reads one bracket tag at a given '[' of a display string, writes the two address tags back as
 * text, and tells whether a text could lay out taller than one line. The parser looks at the
 * characters just after the bracket and tries the tag forms in turn; when none fits completely the
 * result has kind None and the bracket stays text. Nothing is kept between calls, and an address
 * is only turned into a number or printed, never followed. One table of style letters serves both
 * the parser and the translation to font flags.
 */
#include "framework/TextMarkup.h"

#include "framework/PFont.h"

#include <charconv>
#include <cinttypes>
#include <cmath>

namespace
{
struct StyleLetter
{
    char letter;
    uint8_t style;
    int32_t fontFlag;
};
constexpr StyleLetter kStyleLetters[] = {
    {'b', text_style::Bold, font_flags::Bold},           {'i', text_style::Italic, font_flags::Italic},
    {'u', text_style::Underline, font_flags::Underline}, {'m', text_style::Medium, font_flags::Medium},
    {'l', text_style::Light, font_flags::Light},         {'n', text_style::Condensed, font_flags::Condensed},
    {'k', text_style::Black, font_flags::Black},         {'t', text_style::Thin, font_flags::Thin},
};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Ignores case. 0 means the letter is not in the table; each listed style is a non-zero bit, so
// callers use the result directly as a condition.
uint8_t StyleOf(char c)
{
    for (const StyleLetter& s : kStyleLetters)
        if (s.letter == Lower(c)) return s.style;
    return 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsMarkupDigit(char c)
{
    return c >= '0' && c <= '9';
}

// count hexadecimal digits at text[at] as a number; false when one of them is not a digit.
bool ReadHex(std::string_view text, size_t at, size_t count, uint32_t* value)
{
    // The whole run must lie inside the text before a digit is read; on failure *value is left as
    // it was.
    if (at + count > text.size()) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(digit);
    }
    *value = v;
    return true;
}

// A positive, finite decimal number at the start of text.
bool ReadPositiveNumber(std::string_view text, float* value)
{
    float v = 0;
    // from_chars stops at the first character that cannot belong to the number and takes neither a
    // leading space nor a '+'. What follows the number is ignored, so "1.5px" reads as 1.5.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end == text.data() || !std::isfinite(v) || v <= 0) return false;
    *value = v;
    return true;
}

// "[0x…", "[ui…": hexadecimal digits from `at` up to the first other character, which is consumed when it is
// ']'. At most 16 digits (a pointer).
MarkupTag ReadAddressTag(std::string_view text, size_t pos, size_t at, MarkupTagKind kind)
{
    MarkupTag tag;
    uint64_t address = 0;
    size_t end = at;
    while (end < text.size() && HexValue(text[end]) >= 0)
    {
        // A seventeenth digit gives up the tag before the shift could push the first digit out of
        // the 64 bits.
        if (end - at == 16) return tag;
        address = (address << 4) | static_cast<uint64_t>(HexValue(text[end]));
        ++end;
    }
    // Zero is no address, and where pointers have 32 bits a wider value is refused rather than cut
    // down.
    if (end == at || address == 0 || address > UINTPTR_MAX) return tag;
    // The bracket is optional: "[0x1F " gives address 0x1F and length 5, and the space stays text.
    if (end < text.size() && text[end] == ']') ++end;
    tag.kind = kind;
    tag.address = static_cast<uintptr_t>(address);
    tag.length = static_cast<int32_t>(end - pos);
    return tag;
}

MarkupTag Tag(MarkupTagKind kind, size_t length)
{
    MarkupTag tag;
    tag.kind = kind;
    tag.length = static_cast<int32_t>(length);
    return tag;
}
} // namespace

int32_t TextStyleToFontFlags(uint8_t style)
{
    int32_t flags = 0;
    // Each set bit adds its own flag, so style 3 gives the bold and italic flags together.
    for (const StyleLetter& s : kStyleLetters)
        if (style & s.style) flags |= s.fontFlag;
    return flags;
}

MarkupTag ParseMarkupTag(std::string_view text, size_t pos)
{
    const MarkupTag none;
    if (pos >= text.size() || text[pos] != '[') return none;
    const size_t left = text.size() - pos;
    // Past the end this yields NUL, which equals none of the characters compared below. A form
    // that accepts a character without comparing it has to test `left` itself.
    auto at = [&](size_t i) { return pos + i < text.size() ? text[pos + i] : '\0'; };
    const char c1 = at(1);
    const char c2 = at(2);

    // "[b]" … "[t]"
    if (left >= 3 && c2 == ']')
        if (const uint8_t style = StyleOf(c1))
        {
            MarkupTag tag = Tag(MarkupTagKind::StyleOpen, 3);
            tag.style = style;
            return tag;
        }

    if (c1 == '/')
    {
        if (left < 4 || at(3) != ']') return none;
        if (const uint8_t style = StyleOf(c2))
        {
            MarkupTag tag = Tag(MarkupTagKind::StyleClose, 4);
            tag.style = style;
            return tag;
        }
        if (c2 == 'c' || c2 == 'C') return Tag(MarkupTagKind::ColourClose, 4);
        if (c2 == '*' || c2 == '=') return Tag(MarkupTagKind::SizeClose, 4);
        if (c2 == 'f') return Tag(MarkupTagKind::FontClose, 4);
        return none;
    }

    // "[c:RRGGBB]" or "[c:AARRGGBB]": read by position; the eight-digit form ends one character after its
    // digits.
    if ((c1 == 'c' || c1 == 'C') && c2 == ':')
    {
        uint32_t rgb = 0;
        // Six digits are common to both forms; the tenth character must exist because it decides
        // which form this is.
        if (!ReadHex(text, pos + 3, 6, &rgb) || left < 10) return none;
        if (at(9) == ']')
        {
            MarkupTag tag = Tag(MarkupTagKind::ColourOpen, 10);
            // The six-digit form is opaque: "[c:FF8000]" gives 0xFFFF8000.
            tag.colour = 0xFF000000u | rgb;
            return tag;
        }
        uint32_t low = 0;
        if (!ReadHex(text, pos + 9, 2, &low) || left < 12) return none;
        MarkupTag tag = Tag(MarkupTagKind::ColourOpen, 12);
        // The first six digits move up to make room for the last two: "[c:80FF8000]" reads
        // 0x80FF80 and 0x00 and gives 0x80FF8000. With "[c:00000123]" the top byte is 0, so
        // 0x00000123 is marked as a theme token instead of a fully transparent colour.
        tag.colour = (rgb << 8) | low;
        tag.themeToken = (tag.colour >> 24) == 0;
        return tag;
    }

    // "[*1.5]" and "[=30]": the number from the character after the sign, the tag up to the first ']'.
    if (c1 == '*' || c1 == '=')
    {
        const size_t close = text.find(']', pos + 2);
        float number = 0;
        // The npos test must come first, since the length passed to substr is computed from close.
        // An empty number as in "[*]" fails in the reader.
        if (close == std::string_view::npos ||
            !ReadPositiveNumber(text.substr(pos + 2, close - pos - 2), &number))
            return none;
        MarkupTag tag = Tag(MarkupTagKind::SizeOpen, close + 1 - pos);
        // The sign carries the unit: "[*1.5]" stores 1.5 and "[=30]" stores -30. This works
        // because the reader accepts positive numbers only.
        tag.sizeFactor = c1 == '*' ? number : -number;
        return tag;
    }

    // "[f:name]"; a name longer than a font name can be stays visible as text.
    if ((c1 == 'f' || c1 == 'F') && c2 == ':')
    {
        const size_t close = text.find(']', pos + 3);
        if (close == std::string_view::npos || close - (pos + 3) > static_cast<size_t>(kMaxMarkupFontName))
            return none;
        MarkupTag tag = Tag(MarkupTagKind::FontOpen, close + 1 - pos);
        // A view into the caller's text, not a copy: it is valid only as long as that text. "[f:]"
        // gives an empty name.
        tag.fontName = text.substr(pos + 3, close - pos - 3);
        return tag;
    }

    // "['abcd']" and "['abcd':2]"
    if (c1 == '\'')
    {
        if (left < 8 || at(6) != '\'') return none;
        uint32_t code = 0;
        // The cast to an unsigned byte keeps a character of 0x80 or above from spreading its sign
        // over the bytes already collected. 'abcd' becomes 0x61626364.
        for (size_t i = 2; i < 6; ++i)
            code = (code << 8) | static_cast<uint8_t>(at(i));
        if (at(7) == ']')
        {
            MarkupTag tag = Tag(MarkupTagKind::Icon, 8);
            tag.iconCode = code;
            return tag;
        }
        if (at(7) != ':') return none;
        const size_t close = text.find(']', pos + 8);
        float scale = 0;
        if (close == std::string_view::npos ||
            !ReadPositiveNumber(text.substr(pos + 8, close - pos - 8), &scale))
            return none;
        MarkupTag tag = Tag(MarkupTagKind::Icon, close + 1 - pos);
        tag.iconCode = code;
        tag.iconScale = scale;
        return tag;
    }

    if (c1 == '0' && (c2 == 'x' || c2 == 'X'))
        return ReadAddressTag(text, pos, pos + 3, MarkupTagKind::Bitmap);

    // "[ui…" and "[uc…" (lower case only). "%p" writes a "0x" of its own here, which is skipped.
    if (c1 == 'u' && (c2 == 'i' || c2 == 'c'))
    {
        size_t digits = pos + 3;
        // Without the skip the digits would end at the 'x' with the value 0, and the tag would be
        // refused.
        if (at(3) == '0' && (at(4) == 'x' || at(4) == 'X')) digits += 2;
        MarkupTag tag = ReadAddressTag(text, pos, digits, MarkupTagKind::Element);
        tag.centred = c2 == 'c';
        return tag;
    }

    // "[d1]" and "[d1:anything]"
    if ((c1 == 'D' || c1 == 'd') && IsMarkupDigit(c2) && left >= 4)
    {
        size_t end;
        if (at(3) == ']')
            end = pos + 4;
        else if (at(3) == ':')
        {
            const size_t close = text.find(']', pos + 4);
            if (close == std::string_view::npos) return none;
            end = close + 1;
        }
        else
            return none;
        MarkupTag tag = Tag(MarkupTagKind::TabStop, end - pos);
        tag.tabStop = c2 - '0';
        return tag;
    }

    // "[t1]": the digit and one more character, normally ']'.
    if ((c1 == 'T' || c1 == 't') && IsMarkupDigit(c2) && left >= 4)
    {
        MarkupTag tag = Tag(MarkupTagKind::Tab, 4);
        tag.tabStop = c2 - '0';
        return tag;
    }
    return none;
}

PString MarkupBitmapTag(const PDrawSurface* bitmap)
{
    // PRIxPTR prints bare digits, so the "0x" that the parser looks for is written out. A null
    // bitmap gives "[0x0]", which the parser refuses and leaves as text.
    return PString::Format("[0x%" PRIxPTR "]", reinterpret_cast<uintptr_t>(bitmap));
}

PString MarkupElementTag(const UIElement* element, bool centred)
{
    return PString::Format("[%s%" PRIxPTR "]", centred ? "uc" : "ui", reinterpret_cast<uintptr_t>(element));
}

bool MayTakeMoreThanOneLine(std::string_view text)
{
    if (text.find_first_of("\n\r") != std::string_view::npos) return true;
    if (text.find(']') == std::string_view::npos) return false;
    // The search goes from one '[' to the next, not from tag to tag, so a bracket inside a tab
    // stop's free text is tested too and may answer true. Kinds not listed in the switch,
    // including ones added later, count as able to raise the line.
    for (size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1))
        switch (ParseMarkupTag(text, at).kind)
        {
        case MarkupTagKind::None:
        case MarkupTagKind::ColourOpen:
        case MarkupTagKind::ColourClose:
        case MarkupTagKind::TabStop:
        case MarkupTagKind::Tab:
        case MarkupTagKind::StyleClose:
        case MarkupTagKind::SizeClose:
        case MarkupTagKind::FontClose:
            break;
        default:
            return true;
        }
    return false;
}
