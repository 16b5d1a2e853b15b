#include "framework/PString.h"

#include "framework/TArray.h"
#include "framework/TObjectList.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

// Text operations of PString that only read the text and build new strings: searching, pattern matching,
// parts, splitting and rewriting.

namespace
{

constexpr size_t npos = std::string_view::npos;

PString FromView(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLetter(char c)
{
    return IsLower(c) || IsUpper(c);
}
bool IsSign(char c)
{
    return c == '+' || c == '-';
}
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Walks the pattern from text position pos without backtracking; the end of the match, or nothing.
std::optional<size_t> MatchAt(std::string_view text, size_t pos, std::string_view pattern)
{
    const auto at = [&](auto accepts) { return pos < text.size() && accepts(text[pos]); };
    const auto one = [&](auto accepts)
    {
        if (!at(accepts)) return false;
        ++pos;
        return true;
    };
    for (size_t p = 0; p < pattern.size(); ++p)
    {
        const char pc = pattern[p];
        bool ok = true;
        switch (pc)
        {
        case '#':
            ok = one(IsDigit);
            break;
        case 'a':
            ok = one(IsLower);
            break;
        case 'A':
            ok = one(IsUpper);
            break;
        case '$':
            ok = one(IsLetter);
            break;
        case '?':
            ok = one([](char) { return true; });
            break;
        case '+':
            ok = one(IsSign);
            break;
        case 'N':
            one(IsSign);
            [[fallthrough]];
        case 'n':
            ok = one(IsDigit);
            while (at(IsDigit))
                ++pos;
            break;
        case 'W':
            while (at(IsBlank))
                ++pos;
            break;
        case '\\':
        {
            const char literal = p + 1 < pattern.size() ? pattern[++p] : '\\';
            ok = one([literal](char c) { return c == literal; });
            break;
        }
        default:
            ok = one([pc](char c) { return c == pc; });
            break;
        }
        if (!ok) return std::nullopt;
    }
    return pos;
}

// The splitting rule shared by Split and SplitAny; see PString.h.
template <typename IsSeparator, typename Emit>
void SplitText(std::string_view text, IsSeparator isSeparator, bool mergeRuns, Emit emit)
{
    const size_t len = text.size();
    size_t start = 0;
    while (start < len)
    {
        size_t scan = start;
        if (text[start] == '"')
        {
            for (scan = start + 1; scan < len; ++scan)
            {
                if (text[scan] == '\\' && scan + 1 < len && text[scan + 1] == '"')
                {
                    ++scan;
                }
                else if (text[scan] == '"')
                {
                    ++scan;
                    break;
                }
            }
        }
        while (scan < len && !isSeparator(text[scan]))
            ++scan;
        if (scan == len)
        {
            emit(text.substr(start));
            return;
        }
        emit(text.substr(start, scan - start));
        start = scan + 1;
        if (mergeRuns)
            while (start < len && isSeparator(text[start]))
                ++start;
    }
}

struct SafeFileChar
{
    char plain;
    std::string_view lookAlike; // UTF-8
};

// In the order FromSafeFileName tests them.
constexpr SafeFileChar kSafeFileChars[] = {
    {'/', "\xE2\xA7\xB8"},  // U+29F8
    {'\\', "\xE2\xA7\xB9"}, // U+29F9
    {'*', "\xE2\x81\x8E"},  // U+204E
    {':', "\xEA\x9E\x89"},  // U+A789
    {'"', "\xE2\x80\x9D"},  // U+201D
    {'|', "\xC7\x80"},      // U+01C0
    {'?', "\xE2\x81\x87"},  // U+2047
    {'<', "\xEF\xBC\x9C"},  // U+FF1C
    {'>', "\xEF\xBC\x9E"},  // U+FF1E
    {'`', "\xEF\xBD\x80"},  // U+FF40
};

} // namespace

// ---- searching
// -------------------------------------------------------------------------------------------------

bool PString::StartsWith(const char* text) const noexcept
{
    return text && *text && View().starts_with(text);
}

bool PString::EndsWith(const char* text) const noexcept
{
    return text && *text && View().ends_with(text);
}

bool PString::Contains(const PString& other, bool caseSensitive) const noexcept
{
    const std::string_view text = View(), part = other.View();
    if (part.empty()) return true;
    if (caseSensitive) return text.find(part) != npos;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (CompareNoCaseN(text.data() + i, part.data(), static_cast<int>(part.size())) == 0) return true;
    return false;
}

PString PString::MatchesPattern(const PString& pattern) const
{
    const std::string_view text = View(), pat = pattern.View();
    if (pat.size() > text.size()) return {};
    for (size_t start = 0; start + pat.size() <= text.size(); ++start)
        if (const auto end = MatchAt(text, start, pat)) return FromView(text.substr(start, *end - start));
    return {};
}

// ---- parts
// -----------------------------------------------------------------------------------------------------

const char* PString::CharPointerAt(int index) const noexcept
{
    const int len = Length();
    if (index < 0)
        index = 0;
    else if (index > len)
        index = std::max(len - 1, 0);
    return String() + index;
}

PString PString::After(const PString& needle, bool wholeIfMissing) const
{
    const std::string_view text = View();
    const size_t at = text.find(needle.View());
    if (at == npos) return wholeIfMissing ? *this : PString();
    return FromView(text.substr(at + static_cast<size_t>(needle.Length())));
}

PString PString::BeforeLast(char c, bool includeChar, bool emptyIfMissing) const
{
    const std::string_view text = View();
    const size_t at = text.rfind(c);
    if (at == npos) return emptyIfMissing ? PString() : *this;
    return FromView(text.substr(0, includeChar ? at + 1 : at));
}

PString PString::AfterLast(char c, bool includeChar, bool emptyIfMissing) const
{
    const std::string_view text = View();
    const size_t at = text.rfind(c);
    if (at == npos) return emptyIfMissing ? PString() : *this;
    return FromView(text.substr(includeChar ? at : at + 1));
}

PString PString::GetFolder() const
{
    const std::string_view text = View();
    size_t at = text.rfind('/');
    if (at == npos)
    {
        if (text == "\\\\") return *this;
        at = text.rfind('\\');
    }
    if (at == npos) return text.size() == 2 && text[1] == ':' ? *this : PString();
    return FromView(text.substr(0, at));
}

PString PString::GetLeaf() const
{
    const std::string_view text = View();
    size_t at = text.rfind('/');
    if (at == npos) at = text.rfind('\\');
    if (at == npos) return text.size() == 2 && text[1] == ':' ? PString() : *this;
    return FromView(text.substr(at + 1));
}

PString PString::ShortenLeft(int n) const
{
    const std::string_view text = View();
    if (static_cast<int>(text.size()) <= n) return *this;
    PString result("...");
    result += FromView(text.substr(text.size() - static_cast<size_t>(std::max(n, 0))));
    return result;
}

// ---- lists
// -----------------------------------------------------------------------------------------------------

void PString::Split(TArray<PString>* out, char separator) const
{
    if (!out) return;
    SplitText(
        View(), [separator](char c) { return c == separator; }, separator != ',',
        [out](std::string_view part) { out->Add(FromView(part)); });
}

TArray<PString> PString::Split(char separator) const
{
    TArray<PString> parts;
    Split(&parts, separator);
    return parts;
}

void PString::Split(char separator, TObjectList<PString*>* out) const
{
    if (!out) return;
    SplitText(
        View(), [separator](char c) { return c == separator; }, separator != ',',
        [out](std::string_view part) { out->AddItem(new PString(FromView(part))); });
}

TArray<PString> PString::SplitAny(TArray<char> separators) const
{
    TArray<PString> parts;
    SplitText(
        View(), [&separators](char c) { return separators.Contains(c); }, true,
        [&parts](std::string_view part) { parts.Add(FromView(part)); });
    return parts;
}

TArray<PString> PString::SplitAny(const char* separators) const
{
    const std::string_view set = separators ? separators : "";
    return SplitAny(TArray<char>(set.begin(), set.end()));
}

void PString::ExtractTags(TArray<PString>* out, char open) const
{
    if (!out) return;
    const char close = open == '<' ? '>' : ']';
    const std::string_view text = View();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != open) continue;
        const size_t end = text.find(close, i + 1);
        if (end == npos)
        {
            out->Add(FromView(text.substr(i + 1)));
            return;
        }
        out->Add(FromView(text.substr(i + 1, end - i - 1)));
        i = end;
    }
}

void PString::Join(const TArray<PString>& items, PString separator)
{
    // Built apart: this string may be one of the items or the separator's text.
    PString result;
    for (const PString& item : items)
    {
        result += item;
        result += separator;
    }
    *this = std::move(result);
}

// ---- rewriting
// -------------------------------------------------------------------------------------------------

void PString::Replace(const char* find, const char* with)
{
    if (!find || !*find) return;
    const std::string_view text = View(), target = find, replacement = with ? with : "";
    size_t hit = text.find(target);
    if (hit == npos) return;
    // find and with may point into this text: the result is built before the text changes.
    std::string result;
    size_t pos = 0;
    do
    {
        result.append(text.substr(pos, hit - pos));
        result.append(replacement);
        pos = hit + target.size();
        hit = text.find(target, pos);
    } while (hit != npos);
    result.append(text.substr(pos));
    SetTo(result.data(), static_cast<int>(result.size()));
}

PString PString::Replaced(const PString& find, const PString& with) const
{
    PString result(*this);
    result.Replace(find.String(), with.String());
    return result;
}

PString PString::ToSafeFileName() const
{
    std::string result;
    for (const char c : View())
    {
        if (static_cast<unsigned char>(c) < 0x20)
        {
            result += '_';
            continue;
        }
        const auto* mapped = std::find_if(std::begin(kSafeFileChars), std::end(kSafeFileChars),
                                          [c](const SafeFileChar& entry) { return entry.plain == c; });
        if (mapped != std::end(kSafeFileChars))
            result += mapped->lookAlike;
        else
            result += c;
    }
    return FromView(result);
}

PString PString::FromSafeFileName() const
{
    std::string result;
    std::string_view rest = View();
    while (!rest.empty())
    {
        const auto* mapped =
            std::find_if(std::begin(kSafeFileChars), std::end(kSafeFileChars),
                         [rest](const SafeFileChar& entry) { return rest.starts_with(entry.lookAlike); });
        if (mapped != std::end(kSafeFileChars))
        {
            result += mapped->plain;
            rest.remove_prefix(mapped->lookAlike.size());
        }
        else
        {
            result += rest.front();
            rest.remove_prefix(1);
        }
    }
    return FromView(result);
}
