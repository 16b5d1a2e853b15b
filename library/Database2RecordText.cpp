#include "library/Database2.h"
#include "library/FilterExpression.h"
#include "library/LibraryPaths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace
{
constexpr std::string_view kTemplateTooLong = "<error: too long>";

// The expansion of one template level. Values come from files, and a value may hold the placeholder of a
// longer value: the text grows only up to the limit, and a text cut there is finished with the error text
// rather than handed on half-expanded.
class CappedRecordText
{
public:
    CappedRecordText() = default;
    // Room for a level that grows a long template about twofold (a value that names itself twice doubles it
    // at every level), up to the limit: one allocation of the text instead of one per doubling. A short one
    // may well stay within the string's own room.
    explicit CappedRecordText(size_t templateSize)
    {
        if (templateSize >= 64)
            fText.reserve(std::min(templateSize * 2, static_cast<size_t>(Database2::kMaxRecordTextLength)));
    }
    bool Full() const { return fFull; }
    bool EndsWith(char c) const { return !fText.empty() && fText.back() == c; }

    void Append(std::string_view part)
    {
        if (fFull) return;
        if (fText.size() + part.size() > static_cast<size_t>(Database2::kMaxRecordTextLength))
        {
            fFull = true;
            return;
        }
        fText.append(part);
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Literal template text goes in up to the limit, as if a character at a time; a value goes in whole or
    // not at all.
    void AppendLiteral(std::string_view part)
    {
        if (fFull) return;
        const size_t room = static_cast<size_t>(Database2::kMaxRecordTextLength) - fText.size();
        fText.append(part.data(), std::min(room, part.size()));
        if (part.size() > room) fFull = true;
    }

    std::string& Text() { return fText; }

private:
    std::string fText;
    bool fFull = false;
};

// text cut so that the error text fits within the limit, and the error text; the cut backs off to the start
// of a UTF-8 sequence so the display never shows half a character.
void TemplateFinishTooLong(std::string* text)
{
    size_t keep = static_cast<size_t>(Database2::kMaxRecordTextLength) - kTemplateTooLong.size();
    if (text->size() < keep) keep = text->size();
    while (keep > 0 && (static_cast<unsigned char>((*text)[keep]) & 0xC0) == 0x80)
        --keep;
    text->resize(keep);
    text->append(kTemplateTooLong);
}

enum class TemplateFixedKind
{
    Group,
    Name,
    Flags,
    Position,
    AllTags,
    Tags,
    FullPath,
    FileName,
    FileNameNoExt
};

// The record's own placeholder of this name (without its braces), if it is one. A walk meets thousands of
// placeholders, most of them tags: the first letter and the length pick the few names to compare, and those
// are compared in place (a memcmp is a call, and an intercepted one under the sanitizers).
std::optional<TemplateFixedKind> TemplateFixedPlaceholder(std::string_view name)
{
    using Kind = TemplateFixedKind;
    struct Fixed
    {
        std::string_view name;
        Kind kind;
    };
    const auto is = [name](const Fixed& fixed)
    {
        if (fixed.name.size() != name.size()) return false;
        for (size_t k = 1; k < name.size(); ++k)
            if (fixed.name[k] != name[k]) return false;
        return true;
    };
    static constexpr Fixed kA[] = {{"alltags", Kind::AllTags}};
    static constexpr Fixed kF[] = {{"flags", Kind::Flags},
                                   {"fullpath", Kind::FullPath},
                                   {"filename", Kind::FileName},
                                   {"filenamenoext", Kind::FileNameNoExt}};
    static constexpr Fixed kG[] = {{"group", Kind::Group}};
    static constexpr Fixed kN[] = {{"name", Kind::Name}};
    static constexpr Fixed kP[] = {{"position", Kind::Position}};
    static constexpr Fixed kT[] = {{"tags", Kind::Tags}};
    std::span<const Fixed> options;
    switch (name.empty() ? '\0' : name[0])
    {
    case 'a':
        options = kA;
        break;
    case 'f':
        options = kF;
        break;
    case 'g':
        options = kG;
        break;
    case 'n':
        options = kN;
        break;
    case 'p':
        options = kP;
        break;
    case 't':
        options = kT;
        break;
    default:
        return std::nullopt;
    }
    for (const Fixed& fixed : options)
        if (is(fixed)) return fixed.kind;
    return std::nullopt;
}

std::string_view TemplateGroupOf(const Database2& database, const DatabaseRecord* record)
{
    const char* group = database.GetRecordGroup(record);
    return group != nullptr ? group : "";
}

// What a character can be in a template: a walk classifies every one, and a table answers in one look.
enum TemplateCharClass : uint8_t
{
    kTemplateLiteral = 0,
    kTemplateNameStart = 1, // a letter or '_'
    kTemplateNameChar = 2,  // those and the digits
    kTemplateStop = 4,      // '{', '\\' and NUL, where a literal run ends
};

constexpr std::array<uint8_t, 256> kTemplateCharClasses = []
{
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        classes[static_cast<size_t>(c)] = static_cast<uint8_t>(
            (letter ? kTemplateNameStart : 0) | (letter || digit ? kTemplateNameChar : 0) |
            (c == '{' || c == '\\' || c == 0 ? kTemplateStop : 0));
    }
    return classes;
}();

bool TemplateCharIs(char c, TemplateCharClass what)
{
    return (kTemplateCharClasses[static_cast<unsigned char>(c)] & what) != 0;
}

// Placeholder names are short: compared in place, lengths first (a walk meets thousands of them).
bool TemplateSameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

void TemplateAppendFixed(Database2& database, DatabaseRecord* record, TemplateFixedKind kind,
                         CappedRecordText* out)
{
    using Kind = TemplateFixedKind;
    PString text;
    switch (kind)
    {
    case Kind::Group:
        out->Append(TemplateGroupOf(database, record));
        return;
    case Kind::Name:
        out->Append(record->name.View());
        return;
    case Kind::Flags:
        out->Append(std::to_string(record->flags));
        return;
    case Kind::Position:
        out->Append(PString::Format("%04d", record->position < 0 ? 0 : record->position).View());
        return;
    case Kind::AllTags:
        if (record->tags) record->tags->WriteShownTags(&text);
        out->Append(text.View());
        return;
    case Kind::Tags:
        if (record->tags) record->tags->WriteUserTags(&text);
        out->Append(text.View());
        return;
    case Kind::FullPath:
    case Kind::FileName:
    case Kind::FileNameNoExt:
    {
        const char* source = database.GetSourceFile(record->file);
        std::string_view path = source != nullptr ? source : "";
        if (kind != Kind::FullPath) path = library_paths::FileNameOf(path);
        if (kind == Kind::FileNameNoExt)
            if (const size_t dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
        out->Append(path);
        return;
    }
    }
}

// One walk over the template: fixed placeholders, computed fields and tags written, literal text copied.
// The template is a C string or a std::string's text, so a NUL lies just past its end: the scans over a
// literal run and a name stop there without a bound to check at each character.
void TemplateExpandTemplateOnce(Database2& database, DatabaseRecord* record, std::string_view templ,
                                bool evaluate, CappedRecordText* out)
{
    const char* const text = templ.data();
    PString value;
    // A value that names itself comes back thousands of times on the next level: the tag last looked up is
    // kept for the walk (tags do not change during it; computed fields are asked each time).
    std::string lastName;
    std::string lastTagText;
    bool haveLast = false;
    // The name asked for, kept from placeholder to placeholder with its room, and whether it is lastName.
    std::string name;
    bool haveName = false;
    bool lastIsName = false;
    size_t i = 0;
    while (i < templ.size() && !out->Full())
    {
        const char c = templ[i];
        if (c != '{')
        {
            // Group paths join with '\', and a template that puts one after "{group}" would double it.
            if (c == '\\')
            {
                if (!out->EndsWith('\\')) out->Append(c);
                ++i;
                continue;
            }
            // The literal run up to the next brace or backslash, in one piece.
            size_t end = i + 1;
            while (!TemplateCharIs(text[end], kTemplateStop))
                ++end;
            out->AppendLiteral(std::string_view(text + i, end - i));
            i = end;
            continue;
        }
        // The name first, then whether it is one of the record's own: fixed placeholders are names in braces.
        size_t end = i + 1;
        if (TemplateCharIs(text[end], kTemplateNameStart))
            while (TemplateCharIs(text[end], kTemplateNameChar))
                ++end;
        if (end == i + 1 || end >= templ.size() || templ[end] != '}')
        {
            // Not a placeholder. A blank in the evaluating form keeps a stray brace out of the operands.
            out->Append(evaluate ? ' ' : '{');
            ++i;
            continue;
        }
        const std::string_view nameView(text + i + 1, end - i - 1);
        if (const std::optional<TemplateFixedKind> fixed = TemplateFixedPlaceholder(nameView))
        {
            TemplateAppendFixed(database, record, *fixed, out);
            i = end + 1;
            continue;
        }
        // Most often the last placeholder's name again (a value that names itself, expanded).
        if (!haveName || !TemplateSameName(name, nameView))
        {
            name.assign(nameView);
            haveName = true;
            lastIsName = haveLast && TemplateSameName(lastName, nameView);
        }
        if (!value.IsEmpty()) value.SetTo("");
        if (database.GetComputedField(record, name.c_str(), &value))
            out->Append(value.View());
        else if (record->tags)
        {
            if (!lastIsName)
            {
                const int index = record->tags->Find(name.c_str());
                if (index < 0)
                    lastTagText.assign(evaluate ? std::string_view("\"\"") : std::string_view());
                else if (record->tags->IsBare(index))
                    lastTagText.assign(name);
                else
                {
                    record->tags->GetItem(index, nullptr, &value);
                    lastTagText.assign(value.View());
                }
                lastName.assign(name);
                haveLast = true;
                lastIsName = true;
            }
            out->Append(lastTagText);
        }
        else
        {
            // Without tags the brace stays, and the name after it is copied as text.
            out->Append('{');
            ++i;
            continue;
        }
        i = end + 1;
    }
}

// templ ends in a NUL just past its size (the caller's C string, or the level before's std::string).
void TemplateFormatLevel(Database2& database, DatabaseRecord* record, std::string_view templ, PString* out,
                         bool evaluate, int32_t depth)
{
    // The group and display templates of most browsers: one value, which stands as it is unless it brings in
    // a placeholder or a parenthesis of its own (the full walk below reads those).
    if (templ == "{group}" || templ == "{name}")
    {
        const std::string_view value =
            templ == "{group}" ? TemplateGroupOf(database, record) : record->name.View();
        if (value.size() <= static_cast<size_t>(Database2::kMaxRecordTextLength) &&
            value.find_first_of("{(") == std::string_view::npos)
        {
            out->SetTo(value.data(), static_cast<int>(value.size()));
            return;
        }
    }
    if (templ == "{group}/{name}")
    {
        CappedRecordText text;
        text.Append(TemplateGroupOf(database, record));
        text.Append('/');
        text.Append(record->name.View());
        if (text.Full()) TemplateFinishTooLong(&text.Text());
        out->SetTo(text.Text().data(), static_cast<int>(text.Text().size()));
        return;
    }

    CappedRecordText text(templ.size());
    TemplateExpandTemplateOnce(database, record, templ, evaluate, &text);
    std::string& result = text.Text();
    if (text.Full())
    {
        TemplateFinishTooLong(&result);
        out->SetTo(result.data(), static_cast<int>(result.size()));
        return;
    }
    if (const size_t brace = result.find('{'); brace != std::string::npos)
    {
        if (depth < Database2::kMaxTemplateDepth)
        {
            TemplateFormatLevel(database, record, result, out, evaluate, depth + 1);
            return;
        }
        // A value that keeps bringing in placeholders (one that names itself) stops here, marked.
        result[brace] = '!';
    }
    if (result.empty())
    {
        out->SetTo("");
        return;
    }
    if (!evaluate && result.find('(') == std::string::npos)
    {
        // Shown text without parentheses has nothing to reduce: it stands as it is (group and sort paths of
        // every record at each rebuild).
        out->SetTo(result.data(), static_cast<int>(result.size()));
        return;
    }
    EvaluateParentheses(result, out, evaluate);
    if (out->Length() > Database2::kMaxRecordTextLength)
    {
        // Only the error text of an unmatched parenthesis can push a text at the limit past it.
        std::string cut(out->View());
        TemplateFinishTooLong(&cut);
        out->SetTo(cut.data(), static_cast<int>(cut.size()));
    }
}
} // namespace

void Database2::FormatRecordText(DatabaseRecord* record, const char* templ, PString* out, bool evaluate,
                                 int32_t depth)
{
    if (out == nullptr) return;
    out->SetTo("");
    if (record == nullptr || templ == nullptr) return;
    TemplateFormatLevel(*this, record, templ, out, evaluate, depth);
}
