#include "library/TagList.h"

#include "library/LibraryFormat.h"

#include <algorithm>
#include <cstring>

using library_format::EndsItems;
using library_format::IsBlank;
using library_format::IsKeyChar;

namespace
{

bool EqualBytes(std::string_view a, std::string_view b, bool caseSensitive)
{
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20;
}

struct Scan
{
    const char* stop; // the value's end
    int depth;        // braced blocks left open there
    bool quoted;      // inside double quotes there
};

// Where a value that starts at p ends: at the first ';' outside double quotes (a backslash steps over a
// quote inside them) or at a control byte. With trackBraces, a ';' inside a braced block does not end the
// value; the parser falls back to the plain scan when a block is left open.
Scan ScanValue(const char* p, const char* end, bool trackBraces)
{
    bool quoted = false;
    int depth = 0;
    while (p < end && !IsControl(*p))
    {
        const char c = *p;
        if (quoted)
        {
            if (c == '\\' && p + 1 < end && p[1] == '"')
            {
                p += 2;
                continue;
            }
            if (c == '"') quoted = false;
        }
        else if (c == '"')
            quoted = true;
        else if (trackBraces && c == '{')
            ++depth;
        else if (trackBraces && c == '}' && depth > 0)
            --depth;
        else if (c == ';' && depth == 0)
            break;
        ++p;
    }
    return {p, depth, quoted};
}

// Whether a written value ends exactly where it does whatever follows it on the line: the scan runs through
// all of it and leaves no quote and no braced block open to reach into the next items.
bool ClosesItself(std::string_view written)
{
    const Scan scan = ScanValue(written.data(), written.data() + written.size(), true);
    return scan.stop == written.data() + written.size() && scan.depth == 0 && !scan.quoted;
}

} // namespace

TagList::TagList(std::string_view line)
{
    Parse(line);
}

bool TagList::Parse(std::string_view line)
{
    fItems.clear();
    fTextBytes = 0;
    if (line.size() > static_cast<size_t>(library_format::kMaxRecordLineLength)) return false;
    ParseInto(line, &fItems);
    for (const Item& item : fItems)
        fTextBytes += item.key.size() + item.value.size();
    return true;
}

void TagList::ParseInto(std::string_view line, std::vector<Item>* items)
{
    // An empty view may carry no pointer at all, and strnlen must not see it.
    if (line.empty()) return;
    const char* p = line.data();
    // A zero byte ends the text as the line's end does.
    const char* end = p + strnlen(p, line.size());
    for (;;)
    {
        while (p < end && IsBlank(*p))
            ++p;
        if (p >= end || EndsItems(*p)) return;

        Item item;
        const char* keyStart = p;
        while (p < end && IsKeyChar(*p))
            ++p;
        item.key.assign(keyStart, p);
        while (p < end && IsBlank(*p))
            ++p;
        // A key that ends the line without its ';' is dropped.
        if (p >= end || EndsItems(*p)) return;

        if (*p == '=')
        {
            ++p;
            while (p < end && IsBlank(*p))
                ++p;
            if (p >= end) return;
            const char* valueStart = p;
            Scan scan = ScanValue(p, end, true);
            if (scan.depth > 0) scan = ScanValue(p, end, false);
            const char* scanEnd = scan.stop;
            const char* valueEnd = scanEnd;
            if (*valueStart == '"')
            {
                ++valueStart;
                if (valueEnd > valueStart && valueEnd[-1] == '"') --valueEnd;
            }
            item.value.assign(valueStart, valueEnd);
            item.bare = false;
            p = scanEnd;
        }
        items->push_back(std::move(item));

        while (p < end && IsBlank(*p))
            ++p;
        if (p >= end || *p != ';') return;
        while (p < end && (*p == ';' || IsBlank(*p)))
            ++p;
        if (p >= end) return;
    }
}

bool TagList::ParsesBackTo(const std::string& written, std::string_view value)
{
    if (!ClosesItself(written)) return false;
    std::vector<Item> items;
    ParseInto("k=" + written + "; ", &items);
    return items.size() == 1 && !items[0].bare && items[0].value == value;
}

std::string TagList::EncodeValue(std::string_view stored)
{
    // A control byte would end the line in the file.
    std::string value(stored);
    for (char& c : value)
        if (IsControl(c)) c = ' ';

    const bool special = value.find_first_of(";\"") != std::string::npos ||
                         (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) ||
                         !ClosesItself(value);
    if (!special) return value;
    // A braced block keeps its own form when it reads back whole.
    if (value.front() == '{' && ParsesBackTo(value, value)) return value;
    std::string quoted = '"' + value + '"';
    if (ParsesBackTo(quoted, value)) return quoted;
    if (ParsesBackTo(value, value)) return value;
    // No form reads back exactly (quotes that cannot be balanced): the escaped form, which is stable from the
    // next writing on, as long as it ends where it should and leaves the items after it alone.
    std::string escaped = "\"";
    char previous = 0;
    for (const char c : value)
    {
        if (c == '"' && previous != '\\') escaped += '\\';
        escaped += c;
        previous = c;
    }
    escaped += '"';
    if (ClosesItself(escaped)) return escaped;
    // Last resort, never needed for a value that came from a line: a quoted text without quotes, whose
    // closing quote no backslash can hide.
    std::string plain = value;
    std::replace(plain.begin(), plain.end(), '"', '\'');
    while (!plain.empty() && plain.back() == '\\')
        plain.back() = '/';
    return '"' + plain + '"';
}

void TagList::AppendItem(const Item& item, std::string* out)
{
    // What a stray character leaves (no key, no value) carries nothing to write.
    if (item.key.empty() && item.bare) return;
    // Keys added by editors may hold characters the reader would stop at.
    for (const char c : item.key)
        *out += IsKeyChar(c) ? c : '_';
    if (!item.bare)
    {
        *out += '=';
        *out += EncodeValue(item.value);
    }
    *out += "; ";
}

void TagList::Write(PString* out, Filter filter) const
{
    std::string text;
    for (const Item& item : fItems)
    {
        if (filter == Filter::UserTags && (item.key.empty() || item.key[0] != '@')) continue;
        if (filter == Filter::Shown &&
            ((!item.key.empty() && item.key[0] == '_') || EqualBytes(item.key, "name", false) ||
             EqualBytes(item.key, "group", false)))
            continue;
        AppendItem(item, &text);
    }
    out->Append(text.data(), static_cast<int>(text.size()));
}

PString TagList::ToText() const
{
    PString text;
    WriteItems(&text);
    return text;
}

void TagList::WriteItems(PString* out) const
{
    Write(out, Filter::All);
}

void TagList::WriteUserTags(PString* out) const
{
    Write(out, Filter::UserTags);
}

void TagList::WriteShownTags(PString* out) const
{
    Write(out, Filter::Shown);
}

int TagList::Find(const char* key) const
{
    if (key == nullptr) return -1;
    const std::string_view wanted(key);
    const bool wantUserTag = !wanted.empty() && wanted[0] == '@';
    for (size_t i = 0; i < fItems.size(); ++i)
    {
        std::string_view stored = fItems[i].key;
        if (!wantUserTag && !stored.empty() && stored[0] == '@') stored.remove_prefix(1);
        if (stored.size() >= wanted.size() &&
            EqualBytes(stored.substr(0, wanted.size()), wanted, fCaseSensitive))
            return static_cast<int>(i);
    }
    return -1;
}

PString TagList::Get(const char* key) const
{
    const int index = Find(key);
    if (index < 0 || fItems[index].bare) return PString();
    const std::string& value = fItems[index].value;
    return PString(value.data(), static_cast<int>(value.size()));
}

bool TagList::GetItem(int index, PString* key, PString* value) const
{
    if (index < 0 || index >= CountItems()) return false;
    const Item& item = fItems[index];
    if (key != nullptr) key->SetTo(item.key.data(), static_cast<int>(item.key.size()));
    if (value != nullptr)
    {
        if (item.bare)
            value->SetTo("");
        else
            value->SetTo(item.value.data(), static_cast<int>(item.value.size()));
    }
    return true;
}

bool TagList::IsBare(int index) const
{
    return index >= 0 && index < CountItems() && fItems[index].bare;
}

bool TagList::Fits(long delta) const
{
    return static_cast<long>(fTextBytes) + delta <= library_format::kMaxRecordLineLength;
}

bool TagList::Add(const char* key, const char* value)
{
    if (key == nullptr) return false;
    if (Find(key) >= 0) return Set(key, key, value != nullptr ? value : "");
    Item item;
    item.key = key;
    if (value != nullptr && *value != 0)
    {
        item.value = value;
        item.bare = false;
    }
    const long added = static_cast<long>(item.key.size() + item.value.size());
    if (!Fits(added)) return false;
    fTextBytes += static_cast<size_t>(added);
    fItems.push_back(std::move(item));
    return true;
}

bool TagList::Set(const char* key, const char* newKey, const char* value)
{
    if (key == nullptr) return false;
    if (newKey == nullptr) newKey = key;
    if (value == nullptr) value = "";
    const int index = Find(key);
    if (index < 0)
    {
        if (*value == 0) return false;
        return Add(newKey, value);
    }
    Item& item = fItems[index];
    const long delta = static_cast<long>(std::strlen(newKey)) - static_cast<long>(item.key.size()) +
                       static_cast<long>(std::strlen(value)) - static_cast<long>(item.value.size());
    if (!Fits(delta)) return false; // refused: the item stays as it was
    fTextBytes = static_cast<size_t>(static_cast<long>(fTextBytes) + delta);
    item.key = newKey;
    item.value = value;
    item.bare = false;
    return true;
}

int TagList::Remove(const char* key)
{
    const int index = Find(key);
    if (index < 0) return -1;
    fTextBytes -= fItems[index].key.size() + fItems[index].value.size();
    fItems.erase(fItems.begin() + index);
    return index;
}

bool TagList::EditExact(const char* key, const char* value)
{
    if (key == nullptr) return false;
    const std::string_view wanted(key);
    auto matches = [&](const Item& item) { return EqualBytes(item.key, wanted, fCaseSensitive); };
    long delta = 0;
    int first = -1;
    for (size_t i = 0; i < fItems.size(); ++i)
    {
        if (!matches(fItems[i])) continue;
        if (first < 0 && value != nullptr)
        {
            first = static_cast<int>(i);
            delta += static_cast<long>(std::strlen(value)) - static_cast<long>(fItems[i].value.size());
        }
        else
        {
            delta -= static_cast<long>(fItems[i].key.size() + fItems[i].value.size());
        }
    }
    if (value != nullptr && first < 0) delta += static_cast<long>(wanted.size() + std::strlen(value));
    if (delta > 0 && !Fits(delta)) return false;

    if (first >= 0)
    {
        fItems[static_cast<size_t>(first)].value = value;
        fItems[static_cast<size_t>(first)].bare = false;
    }
    for (size_t i = fItems.size(); i-- > 0;)
        if (static_cast<int>(i) != first && matches(fItems[i]))
            fItems.erase(fItems.begin() + static_cast<long>(i));
    if (value != nullptr && first < 0) fItems.push_back(Item{std::string(wanted), value, false});
    fTextBytes = static_cast<size_t>(static_cast<long>(fTextBytes) + delta);
    return true;
}

void TagList::RemoveUserTags()
{
    std::erase_if(fItems,
                  [this](const Item& item)
                  {
                      const bool user = !item.key.empty() && item.key[0] == '@';
                      if (user) fTextBytes -= item.key.size() + item.value.size();
                      return user;
                  });
}
