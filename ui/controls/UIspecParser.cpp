/*
 * Turns a descriptor text into a UIspec record. One cursor walks the text, and the character under
 * it picks the reader: '[' for the control itself, '(' for help, sizes or option words, '{' for
 * numbers or choices, anything else for a label. Order in the text matters, because the kind
 * stored by a bracket decides how a later '{' is read, and a label stored before "[X]" changes
 * what that box becomes. Nothing reports an error: a part that fits no form is passed over and the
 * fields stored so far stay.
 */
#include "framework/LocaleFreeNumbers.h"
#include "ui/controls/UIspec.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
// Bytes 1 to 32 count, so tabs and line breaks are blanks too. Zero and bytes from 128 up, as in
// UTF-8 text, are not.
bool IsSpecBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

// The result is a view into the same storage, so it lives only as long as the caller's text. A
// text of nothing but blanks comes back empty.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsSpecBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpecBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsSignOrDigit(char c)
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

// Only signs and digits (the empty text too).
bool IsIntegerText(std::string_view text)
{
    // Only the character set is tested, not the position of a sign, so a lone "-" passes and
    // ReadInteger then gives 0.
    for (char c : text)
        if (!IsSignOrDigit(c)) return false;
    return true;
}

// Only signs, digits and at most one '.'; the empty text counts when allowEmpty.
bool IsDecimalText(std::string_view text, bool allowEmpty)
{
    if (text.empty()) return allowEmpty;
    int dots = 0;
    for (char c : text)
    {
        if (c == '.')
            ++dots;
        else if (!IsSignOrDigit(c))
            return false;
    }
    // A lone "-" passes here as well, and ReadOptionGroup depends on that to send "(-)" to the
    // size reader.
    return dots <= 1;
}

int64_t ReadInteger(std::string_view text)
{
    // The view need not end in a zero byte. Without the copy, strtoll could read on into the text
    // behind the element.
    const std::string copy(text);
    // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8. Reading stops at
    // the first character that does not fit, so "2.7" gives 2, a text without a leading number
    // gives 0, and an overflow gives the nearest int64 limit.
    return std::strtoll(copy.c_str(), nullptr, 0);
}

double ReadReal(std::string_view text)
{
    const std::string copy(text);
    return locale_free::ToDouble(copy.c_str(), nullptr);
}

PString Owned(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

bool ContainsNoCase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size()) return false;
    // Written as a sum so that no unsigned subtraction can wrap. In "Gain <auto>" the
    // six-character needle is last tried at 5, where it matches.
    for (size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (CompareNoCaseN(text.data() + at, needle.data(), static_cast<int>(needle.size())) == 0)
            return true;
    return false;
}

// One pass: erasing in place would move the rest of a long label once per marker.
void RemoveAll(std::string& text, std::string_view find)
{
    // The needle must not be empty, since the search position would then never advance. Matching
    // is case-sensitive, which is why ReadLabel calls this once for each spelling.
    std::string kept;
    size_t at = 0;
    for (size_t next = text.find(find); next != std::string::npos; next = text.find(find, at))
    {
        kept.append(text, at, next - at);
        at = next + find.size();
    }
    kept.append(text, at, std::string::npos);
    text = std::move(kept);
}

// The end of a part that opens with a double quote: just past its closing quote (a backslash escapes a
// quote), or the end of the text.
size_t SkipQuoted(std::string_view text, size_t start)
{
    // The character at start must be the opening quote. For "a,b",c with the quotes included and
    // start 0, the closing quote is at 4 and the result is 5, the comma after it.
    size_t at = start + 1;
    while (at < text.size() && text[at] != '"')
        at += (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '"') ? 2 : 1;
    return at < text.size() ? at + 1 : at;
}

// Elements between commas; a quoted element is protected up to its closing quote, and an empty remainder
// after the last comma adds nothing.
std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> elements;
    size_t at = 0;
    while (at < text.size())
    {
        // The quote protects commas only when it is the very first character of the element; after
        // a leading blank it is ordinary text. Quotes and blanks stay in the elements. "1,,3"
        // gives "1", "" and "3", while "1," gives only "1".
        const size_t searchFrom = text[at] == '"' ? SkipQuoted(text, at) : at;
        const size_t comma = text.find(',', searchFrom);
        if (comma == std::string_view::npos)
        {
            elements.push_back(text.substr(at));
            break;
        }
        elements.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return elements;
}

// The parts of a bracket's text, separated by two spaces.
std::vector<std::string_view> SplitParts(std::string_view text)
{
    // Trimming first keeps blanks at either end from producing empty parts. "Low  %d  High" gives
    // three parts, and the single space in "Very low  %d" does not split.
    text = TrimBlanks(text);
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t searchFrom = text[at] == '"' ? SkipQuoted(text, at) : at;
        const size_t separator = text.find("  ", searchFrom);
        if (separator == std::string_view::npos)
        {
            parts.push_back(text.substr(at));
            break;
        }
        parts.push_back(text.substr(at, separator - at));
        at = separator + 2;
        // A longer run of spaces is still one separator, so extra padding adds no empty part.
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return parts;
}

// Pairs an option word with the flag that ReadOptionWords ORs into the record.
struct OptionWord
{
    std::string_view word;
    uint32_t flag;
};

// MENU and BUTTONGROUP are not listed because they set the style field instead of a flag;
// ReadOptionWords tests them separately.
constexpr OptionWord kOptionWords[] = {
    {"HOVER", SF_HOVER},
    {"MODERN", SF_MODERN},
    {"ICON", SF_ICON},
    {"MASK", SF_MASK},
    {"TWOCOLOR", SF_TWOCOLOR},
    {"ONESTATE", SF_ONESTATE},
    {"NSTATE", SF_NSTATE},
    {"ADDS", SF_ADDS},
    {"MIDICC", SF_MIDICC},
    {"MIDINOTES", SF_MIDINOTES},
    {"MIDINOTERANGE", SF_MIDINOTERANGE},
    {"CLEARLAYOUTRULES", SF_CLEARLAYOUTRULES},
};

// The sizes must be compared first: the character comparison covers only a.size() characters, so
// "ICON" would otherwise equal "ICONS".
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCaseN(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// ReadLabel reports this width for text that carries no label mark. It is assigned and compared
// unchanged, so the exact float comparison holds.
constexpr float kNoLabel = -3.0f;

// Reads one descriptor into a record. Every reader moves the one cursor forward, so the parse ends after at
// most one pass over the text whatever the text holds; nested brackets are followed with an explicit stack
// rather than recursion, so no input can exhaust the call stack.
class SpecParser
{
public:
    // The parser keeps a view of the text and a reference to the record, so both must outlive it.
    SpecParser(std::string_view text, bool realMode, UIspec& spec) : fText(text), fReal(realMode), fSpec(spec)
    {
    }

    // Each branch must move the cursor at least one character, or the loop would not end.
    // ReadLabel does so because it is entered only on a character that is neither a blank nor an
    // opening '[' or '{'.
    void Parse()
    {
        fSpec.labelWidth = -1;
        while (fAt < fText.size())
        {
            const char c = fText[fAt];
            if (IsSpecBlank(c))
                ++fAt;
            else if (c == '[')
                ReadBracket();
            else if (c == '(')
                ReadOptionGroup();
            else if (c == '{')
                ReadNumberGroup();
            else if (c == '<')
                ++fAt; // starts nothing: stepping over it is all it can do
            else
            {
                // Only text ending in ':' or holding the auto marker becomes the label; other text
                // is consumed and dropped. When several labels occur, the last one stays.
                float width = kNoLabel;
                std::string text = ReadLabel(&width);
                if (width != kNoLabel)
                {
                    fSpec.label = Owned(text);
                    fSpec.labelWidth = width;
                }
            }
        }
    }

private:
    bool AtEnd() const { return fAt >= fText.size(); }
    // Gives a zero byte at the end, which equals none of the characters the readers test for, so
    // they can compare without a bounds check first.
    char Peek() const { return AtEnd() ? '\0' : fText[fAt]; }
    void SkipBlanks()
    {
        while (!AtEnd() && IsSpecBlank(fText[fAt]))
            ++fAt;
    }

    // The mode chosen in the UIspec constructor decides how a number is stored: "0.5" becomes 0.5
    // in real mode, but 0 in integer mode because reading stops at the dot.
    SpecNumber ByMode(std::string_view text) const
    {
        if (fReal) return SpecNumber(ReadReal(text));
        return SpecNumber(ReadInteger(text));
    }

    // Returns the label text and sets the width to -2 for the auto marker, -1 for a closing colon,
    // or kNoLabel. '(' does not stop it, so a parenthesis after a label needs two spaces before it
    // to be read as a group of its own.
    std::string ReadLabel(float* width)
    {
        *width = kNoLabel;
        const size_t start = fAt;
        while (!AtEnd())
        {
            const char c = fText[fAt];
            if (c == '[' || c == '{') break;
            if (c == ' ' && fAt + 1 < fText.size() && fText[fAt + 1] == ' ') break;
            ++fAt;
        }
        std::string text(fText.substr(start, fAt - start));
        if (ContainsNoCase(text, "<auto>"))
        {
            *width = -2;
            RemoveAll(text, "<auto>");
            RemoveAll(text, "<AUTO>");
        }
        // Has to follow the marker's removal: "Gain: <auto>" first becomes "Gain: " and then
        // "Gain:". The colon stays in the label, and the -2 already set wins over -1.
        while (!text.empty() && IsSpecBlank(text.back()))
            text.pop_back();
        if (!text.empty() && text.back() == ':' && *width == kNoLabel) *width = -1;
        return text;
    }

    // Copies up to the terminator at nesting level 0; an opened '[', '(' or '{' is copied with its contents
    // and its closer, which is added when the text ended first.
    std::string ReadNested(char terminator)
    {
        // The cursor must already be past the opening character. With terminator ']', the text "a
        // [b] c] d" gives "a [b] c" and leaves the cursor on the space before "d".
        std::string out;
        std::vector<char> closers;
        while (!AtEnd())
        {
            const char c = fText[fAt];
            if (closers.empty() && c == terminator)
            {
                ++fAt;
                return out;
            }
            // An escaped quote loses its backslash; a backslash before anything else is copied as
            // it is.
            if (c == '\\' && fAt + 1 < fText.size() && fText[fAt + 1] == '"')
            {
                out += '"';
                fAt += 2;
                continue;
            }
            out += c;
            ++fAt;
            // Only the innermost closer is matched. A different closer, such as ']' inside an open
            // '(', is copied as plain text.
            if (!closers.empty() && c == closers.back())
                closers.pop_back();
            else if (c == '[')
                closers.push_back(']');
            else if (c == '(')
                closers.push_back(')');
            else if (c == '{')
                closers.push_back('}');
        }
        // Runs only when the text ended early. Closers are added innermost first, so "a (b [c"
        // becomes "a (b [c])".
        while (!closers.empty())
        {
            out += closers.back();
            closers.pop_back();
        }
        return out;
    }

    // A '{...}' list directly after a bracket: its elements, untrimmed.
    std::vector<std::string> ReadList()
    {
        ++fAt;
        const std::string text = ReadNested('}');
        // The elements are copied into strings because the views from SplitAtCommas point into the
        // local text, which is gone after the return.
        std::vector<std::string> elements;
        for (std::string_view element : SplitAtCommas(text))
            elements.emplace_back(element);
        return elements;
    }

    // The cursor must be on the opening quote. Only the same quote character ends the text, so the
    // other kind can stand inside unescaped. If the text ends first, what was read is returned.
    std::string ReadQuoted()
    {
        const char quote = fText[fAt++];
        std::string out;
        while (!AtEnd() && fText[fAt] != quote)
        {
            if (fText[fAt] == '\\' && fAt + 1 < fText.size() && fText[fAt + 1] == quote)
            {
                out += quote;
                fAt += 2;
            }
            else
                out += fText[fAt++];
        }
        if (!AtEnd())
        {
            ++fAt;               // the closing quote
            if (!AtEnd()) ++fAt; // and the group's ')', whatever stands there
        }
        return out;
    }

    // The text up to the next closer (not nested), the cursor past the closer or at the end.
    std::string_view ReadUpTo(char closer)
    {
        const size_t close = fText.find(closer, fAt);
        const size_t end = close == std::string_view::npos ? fText.size() : close;
        const std::string_view text = fText.substr(fAt, end - fAt);
        fAt = close == std::string_view::npos ? fText.size() : close + 1;
        return text;
    }

    // Reads one "{label=value}" with the cursor on '{' and appends it to the choices. Blanks are
    // skipped only after the brace.
    void ReadChoice()
    {
        ++fAt;
        SkipBlanks();
        const std::string_view text = ReadUpTo('}');
        // The last '=' splits, so "a=b=2" has the label "a=b" and the value 2. Without '=' the
        // whole text serves as both, so "{440}" is labelled 440 and has the integer 440.
        const size_t equals = text.rfind('=');
        const std::string_view label = equals == std::string_view::npos ? text : text.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? text : text.substr(equals + 1);
        // The integer test must come first, since each text that passes it, apart from the empty
        // one, would also pass as a decimal. An empty value, as in "{None=}", counts as integer 0.
        // The parser's number mode plays no part here.
        if (IsIntegerText(value))
            fSpec.choices.Add(uispec_value::Integer(Owned(label), ReadInteger(value)));
        else if (IsDecimalText(value, false))
            fSpec.choices.Add(uispec_value::Real(Owned(label), static_cast<float>(ReadReal(value))));
        else
            fSpec.choices.Add(uispec_value::Text(Owned(label), Owned(value)));
    }

    // The result tells whether the bracket was understood. Parse ignores it and continues from
    // wherever the cursor stopped.
    bool ReadBracket()
    {
        ++fAt;
        SkipBlanks();
        if (Peek() == '{') return ReadChoiceBracket();
        // The ']' must follow the X directly. "[X ]" or "[Xy]" is read as a text bracket instead.
        if ((Peek() == 'X' || Peek() == 'x') && fAt + 1 < fText.size() && fText[fAt + 1] == ']')
        {
            ReadCheckBox();
            return true;
        }
        return ReadTextBracket();
    }

    // One choice in the bracket makes a button row, several make a menu: "[{A=0}] [{B=1}]" is a
    // row with two choices, "[{A=0}{B=1}]" a menu with the same two.
    bool ReadChoiceBracket()
    {
        ReadChoice();
        SkipBlanks();
        if (AtEnd()) return false;
        if (Peek() == ']')
        {
            // Only an unset kind is replaced, so the later brackets of a row just add their
            // choices.
            if (fSpec.kind == SPEC_NONE) fSpec.kind = SPEC_BUTTON_ROW;
            ++fAt;
            // A following bracket is read by the top level next, as if read here at once.
            return true;
        }
        // The choice read above stays in the record even when the bracket turns out to be
        // malformed.
        if (Peek() != '{') return false;
        fSpec.kind = SPEC_MENU;
        while (Peek() == '{')
        {
            ReadChoice();
            SkipBlanks();
        }
        if (AtEnd() || Peek() != ']') return false;
        ++fAt;
        return true;
    }

    // "Loop: [X]" gives a switch because the label is already stored; "[X] Loop" gives a checkbox
    // that takes the text behind it as its label. The cursor is on the X, and adding 2 passes
    // "X]".
    void ReadCheckBox()
    {
        fSpec.kind = SPEC_CHECKBOX;
        fAt += 2;
        if (!fSpec.label.IsEmpty())
        {
            fSpec.kind = SPEC_SWITCH;
            return;
        }
        SkipBlanks();
        float width = kNoLabel;
        // Any text is accepted here, with or without a colon. The width it reports is dropped, so
        // labelWidth keeps its value.
        fSpec.label = Owned(ReadLabel(&width));
    }

    // Sorts a bracket into button, text, slider or selector by its '%' format, its number of parts
    // and the number list behind it.
    bool ReadTextBracket()
    {
        const std::string text = ReadNested(']');
        const bool temperature = text.find("TEMPERATURE") != std::string::npos;
        // A '%' marks a format only at the start or after a space, so "[50% wet]" is still a
        // button.
        if (!temperature && text.find(" %") == std::string::npos && (text.empty() || text.front() != '%'))
        {
            fSpec.kind = SPEC_BUTTON;
            fSpec.label = Owned(text);
            fSpec.max = SpecNumber(int64_t{1});
            // For a button the list must follow the ']' directly. "[Play]{2,0.5}" stores step 2
            // and extra 0.5; without a list they become 0 and 1.0.
            if (Peek() == '{')
            {
                const std::vector<std::string> list = ReadList();
                if (!list.empty()) fSpec.step = SpecNumber(ReadInteger(list[0]));
                if (list.size() > 1) fSpec.extra = SpecNumber(ReadReal(list[1]));
            }
            else
            {
                fSpec.step = SpecNumber(int64_t{0});
                fSpec.extra = SpecNumber(1.0);
            }
            return true;
        }

        // Unlike a button, a format bracket may have blanks before its '{'. The list is consumed
        // here, so ReadNumberGroup does not see it again.
        SkipBlanks();
        const char follower = Peek();
        const std::vector<std::string_view> parts = SplitParts(text);
        std::vector<SpecNumber> numbers;
        if (follower == '{')
            for (const std::string& element : ReadList())
                numbers.push_back(ByMode(element));

        // A lone format such as "[%s]" without a list has no range to adjust, so it becomes plain
        // text.
        if (parts.size() == 1 && follower != '{' && !temperature)
        {
            fSpec.kind = SPEC_TEXT;
            fSpec.format = Owned(parts[0]);
            return true;
        }
        const size_t n = numbers.size();
        // Three parts make a slider, as in "[Low  %.2f  High]{0,1}". Two parts, or two to four
        // numbers, make a selector, as in "[%d  semitones]{4,24}". One part with a single number
        // fits neither and leaves the kind unchanged.
        if (temperature || parts.size() == 3)
        {
            StoreSlider(parts, numbers);
            return true;
        }
        if (parts.size() == 2 || (n >= 2 && n <= 4))
        {
            StoreSelector(parts, numbers);
            return true;
        }
        return false;
    }

    void StoreSlider(const std::vector<std::string_view>& parts, const std::vector<SpecNumber>& numbers)
    {
        fSpec.kind = SPEC_SLIDER;
        if (parts.size() == 3)
        {
            fSpec.leftText = Owned(parts[0]);
            fSpec.format = Owned(parts[1]);
            fSpec.rightText = Owned(parts[2]);
        }
        else if (parts.size() == 1)
        {
            // Reached for a temperature bracket without side texts. These are defaults, and
            // numbers from a list replace them below.
            fSpec.flags = SF_TEMPERATURE;
            fSpec.min = fReal ? SpecNumber(0.0) : SpecNumber(int64_t{0});
            fSpec.max = SpecNumber(2.0);
            fSpec.leftText = "0.0";
            fSpec.rightText = "2.0";
            fSpec.format = "Temp: %.2f";
        }
        const size_t n = numbers.size();
        // A single number is the step, and the range comes from the side texts: "[0  %d  10]{2}"
        // gives min 0, max 10 and step 2.
        if (n == 1)
        {
            fSpec.step = numbers[0];
            fSpec.min = ByMode(fSpec.leftText.View());
            fSpec.max = ByMode(fSpec.rightText.View());
        }
        // From two numbers on the order is min, max, step, extra. The fourth also turns the slider
        // into a range slider.
        if (n >= 2)
        {
            fSpec.min = numbers[0];
            fSpec.max = numbers[1];
        }
        if (n >= 3) fSpec.step = numbers[2];
        if (n >= 4)
        {
            fSpec.extra = numbers[3];
            fSpec.kind = SPEC_RANGE_SLIDER;
        }
    }

    // The third number is extra and the fourth is step, the reverse of StoreSlider. A single
    // number sets min and max alike.
    void StoreSelector(const std::vector<std::string_view>& parts, const std::vector<SpecNumber>& numbers)
    {
        fSpec.kind = SPEC_SELECTOR;
        if (!parts.empty()) fSpec.format = Owned(parts[0]);
        if (parts.size() >= 2) fSpec.leftText = Owned(parts[1]);
        const size_t n = numbers.size();
        if (n >= 1)
        {
            fSpec.min = numbers[0];
            fSpec.max = n >= 2 ? numbers[1] : numbers[0];
        }
        if (n >= 3) fSpec.extra = numbers[2];
        if (n == 4) fSpec.step = numbers[3];
    }

    void ReadOptionGroup()
    {
        ++fAt;
        if (Peek() == '\'' || Peek() == '"')
        {
            fSpec.help = Owned(ReadQuoted());
            return;
        }
        // The group ends at the first ')', nested or not. The first element, untrimmed, then
        // decides between sizes and option words for the whole group.
        const std::vector<std::string_view> elements = SplitAtCommas(ReadUpTo(')'));
        if (elements.empty()) return;
        if (elements[0] == "*" || IsDecimalText(elements[0], false))
            ReadSizeGroup(elements);
        else
            ReadOptionWords(elements);
    }

    // The count of elements gives their meaning, and "*" leaves a field as it is. "(100)" is a
    // minimum width, "(100,200)" a width range, and four elements are minimum and maximum width,
    // then minimum and maximum height.
    void ReadSizeGroup(const std::vector<std::string_view>& elements)
    {
        auto isKeep = [](std::string_view element) { return element == "*"; };
        auto number = [](std::string_view element) { return static_cast<float>(ReadReal(element)); };
        // Text beginning with "..." removes the upper limit. Text that is neither that nor a
        // number leaves the maximum untouched.
        auto maximum = [&](std::string_view element, float& into)
        {
            if (element.substr(0, 3) == "...")
                into = kSpecUnboundedSize;
            else if (IsDecimalText(element, false))
                into = number(element);
        };
        const size_t count = elements.size();
        if (count == 1)
        {
            if (elements[0] == "-")
            {
                fSpec.flags |= SF_WEIGHT;
                fSpec.weight = -2;
            }
            else if (!isKeep(elements[0]))
            {
                fSpec.flags |= SF_SIZE1;
                fSpec.minWidth = number(elements[0]);
            }
            return;
        }
        if (count == 2)
        {
            if (isKeep(elements[0]) || isKeep(elements[1])) return;
            fSpec.flags |= SF_SIZE2;
            fSpec.minWidth = number(elements[0]);
            maximum(elements[1], fSpec.maxWidth);
            return;
        }
        // Three elements set nothing. This return also guarantees that elements[3] exists below.
        if (count == 3) return;
        // One "*" among the first four skips all four, but weight and ortho are still read:
        // "(*,*,*,*,0.5)" sets only the weight.
        if (!isKeep(elements[0]) && !isKeep(elements[1]) && !isKeep(elements[2]) && !isKeep(elements[3]))
        {
            fSpec.flags |= SF_SIZE4;
            fSpec.minWidth = number(elements[0]);
            maximum(elements[1], fSpec.maxWidth);
            if (IsDecimalText(elements[2], false)) fSpec.minHeight = number(elements[2]);
            maximum(elements[3], fSpec.maxHeight);
        }
        if (count >= 5 && !isKeep(elements[4]))
        {
            fSpec.flags |= SF_WEIGHT;
            fSpec.weight = number(elements[4]);
        }
        if (count >= 6 && !isKeep(elements[5]))
        {
            fSpec.flags |= SF_ORTHO;
            fSpec.ortho = number(elements[5]);
        }
    }

    // Words are trimmed and compared without case, so "(icon, Hover)" sets both flags. Flags add
    // up, the last style word wins, and unknown words are ignored.
    void ReadOptionWords(const std::vector<std::string_view>& elements)
    {
        for (std::string_view element : elements)
        {
            const std::string_view word = TrimBlanks(element);
            for (const OptionWord& option : kOptionWords)
                if (EqualsNoCase(word, option.word)) fSpec.flags |= option.flag;
            if (EqualsNoCase(word, "MENU")) fSpec.style = STYLE_MENU;
            if (EqualsNoCase(word, "BUTTONGROUP")) fSpec.style = STYLE_BUTTONGROUP;
        }
    }

    // Handles a '{' met at the top level, whose meaning depends on the kind stored so far. In
    // "Loop: [X]{Off=0}{On=1}" each group adds one choice to the switch.
    void ReadNumberGroup()
    {
        switch (fSpec.kind)
        {
        case SPEC_SWITCH:
        case SPEC_CHECKBOX:
            ReadChoice();
            return;
        case SPEC_SLIDER:
            ReadSliderNumbers();
            return;
        case SPEC_SELECTOR_MODERN:
        case SPEC_SELECTOR:
            ReadSelectorNumbers();
            return;
        default:
            // Means nothing under this kind: passed over whole, so its numbers are not read as a label.
            ++fAt;
            ReadUpTo('}');
            return;
        }
    }

    // Unlike ReadList, this ends at the first '}' and trims the elements, so an element of blanks
    // counts as empty in the callers.
    std::vector<std::string_view> ReadTrimmedGroup()
    {
        ++fAt;
        std::vector<std::string_view> elements = SplitAtCommas(ReadUpTo('}'));
        for (std::string_view& element : elements)
            element = TrimBlanks(element);
        return elements;
    }

    void ReadSliderNumbers()
    {
        const std::vector<std::string_view> elements = ReadTrimmedGroup();
        // The count decides where each number goes: one is the step, two are min and max, three
        // are min, max and step. Any other count changes nothing.
        SpecNumber* slots[3] = {nullptr, nullptr, nullptr};
        switch (elements.size())
        {
        case 1:
            slots[0] = &fSpec.step;
            break;
        case 2:
            slots[0] = &fSpec.min;
            slots[1] = &fSpec.max;
            break;
        case 3:
            slots[0] = &fSpec.min;
            slots[1] = &fSpec.max;
            slots[2] = &fSpec.step;
            break;
        default:
            return;
        }
        // An empty element keeps the stored value: "{0,,5}" sets min 0 and step 5 and leaves max
        // alone.
        for (size_t i = 0; i < elements.size(); ++i)
            if (!elements[i].empty()) *slots[i] = ByMode(elements[i]);
    }

    void ReadSelectorNumbers()
    {
        const std::vector<std::string_view> elements = ReadTrimmedGroup();
        // All four fields are reset before the elements are applied, so numbers from the bracket
        // do not survive. "{4,24}" gives min 4, max 24, extra 1 and step 1. Elements past the
        // fourth are ignored.
        fSpec.min = fReal ? SpecNumber(0.0) : SpecNumber(int64_t{0});
        fSpec.max = fReal ? SpecNumber(100.0) : SpecNumber(int64_t{100});
        fSpec.extra = fReal ? SpecNumber(1.0) : SpecNumber(int64_t{1});
        fSpec.step = fReal ? SpecNumber(1.0) : SpecNumber(int64_t{1});
        SpecNumber* slots[4] = {&fSpec.min, &fSpec.max, &fSpec.extra, &fSpec.step};
        for (size_t i = 0; i < elements.size() && i < 4; ++i)
            if (!elements[i].empty()) *slots[i] = ByMode(elements[i]);
    }

    std::string_view fText;
    // The shared cursor. It moves only forward and never passes fText.size(), which keeps the
    // substr calls valid.
    size_t fAt = 0;
    bool fReal;
    // Written as parsing goes and also read back: kind, label and the side texts steer later
    // steps.
    UIspec& fSpec;
};
} // namespace

// Any mode other than 0 reads numbers as reals. A null text is allowed and leaves labelWidth at
// -1, the same value Parse starts with.
UIspec::UIspec(const char* text, int mode)
{
    if (text == nullptr)
    {
        labelWidth = -1;
        return;
    }
    SpecParser(std::string_view(text, std::strlen(text)), mode != 0, *this).Parse();
}
