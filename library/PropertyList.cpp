#include "library/PropertyList.h"

#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"
#include "library/LibraryFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

using library_format::IsBlank;
using library_format::IsLineBreak;

namespace
{

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct LatinLetter
{
    unsigned char first, last;
    char letter;
};

constexpr LatinLetter kLatinLetters[] = {
    {0xC0, 0xC6, 'A'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD2, 0xD6, 'O'},
    {0xD9, 0xDC, 'U'}, {0xE0, 0xE6, 'a'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'},
    {0xF2, 0xF6, 'o'}, {0xF9, 0xFC, 'u'}, {0xB5, 0xB5, 'u'},
};

char SanitizedChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') return '\'';
    if (byte < 0x80) return c;
    for (const LatinLetter& range : kLatinLetters)
        if (byte >= range.first && byte <= range.last) return range.letter;
    return '?';
}

bool IsTypedKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A control byte inside a written value would break the line in the file.
std::string WithoutControlBytes(const char* text)
{
    std::string result(text != nullptr ? text : "");
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return result;
}

// atoi over [p, end): leading blanks, an optional sign, digits; anything else gives 0. Saturates instead of
// overflowing.
int32_t ParseDecimal(const char* p, const char* end)
{
    while (p < end && (IsBlank(*p) || *p == '\v' || *p == '\f'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9')
    {
        value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t(INT32_MAX) + 1);
        ++p;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void SanitizeListText(std::string& text)
{
    for (char& c : text)
        c = SanitizedChar(c);
}

const char* SkipBraces(const char* p, const char* end)
{
    int depth = 0;
    while (p < end && !IsLineBreak(*p))
    {
        if (*p == '"')
        {
            ++p;
            while (p < end && *p != '"' && !IsLineBreak(*p))
                p += (*p == '\\' && p + 1 < end && !IsLineBreak(p[1])) ? 2 : 1;
            if (p >= end || *p != '"') return p;
        }
        else if (*p == '{')
            ++depth;
        else if (*p == '}' && --depth <= 0)
            return p;
        ++p;
    }
    return p;
}

const char* SkipItem(const char* p, const char* end)
{
    while (p < end && IsTypedKeyChar(*p))
        ++p;
    if (p >= end || *p == ';') return p;
    while (p < end && IsBlank(*p))
        ++p;
    if (p >= end || *p != '=') return nullptr;
    ++p;
    if (p < end && *p == ';') return p;
    for (;;)
    {
        while (p < end && IsBlank(*p))
            ++p;
        if (p >= end) return p;
        if (*p == '"')
        {
            ++p;
            while (p < end && *p != '"' && !IsLineBreak(*p))
                p += (*p == '\\' && p + 1 < end && !IsLineBreak(p[1])) ? 2 : 1;
            if (p < end && *p == '"') ++p;
        }
        else if (*p == '{')
        {
            p = SkipBraces(p, end);
            if (p < end && *p == '}') ++p;
        }
        else
        {
            while (p < end && *p != ';' && !IsLineBreak(*p))
                ++p;
            return p;
        }
        while (p < end && IsBlank(*p))
            ++p;
        // The line's end closes the item too: the next line is another record.
        if (p >= end || *p == ';' || IsLineBreak(*p)) return p;
        ++p; // the ',' between elements
    }
}

// ---- construction
// -------------------------------------------------------------------------------------------------

PropertyList::PropertyList(const char* path, bool write, bool packed, int64_t maxSize)
{
    Reset();
    if (write)
    {
        fWriteMode = true;
        fPacked = packed;
        fPath = path != nullptr ? path : "";
        fOwnsText = true;
        AdoptOwnedText();
        return;
    }
    ReadFile(path, maxSize);
}

PropertyList::PropertyList()
{
    Reset();
    fOwnsText = true;
    AdoptOwnedText();
}

PropertyList::PropertyList(const char* begin, const char* end)
{
    Reset();
    SetText(begin, end);
}

PropertyList::~PropertyList()
{
    if (fWriteMode && !fWritten) WriteFile();
}

void PropertyList::Reset()
{
    fOwn.clear();
    fText = "";
    fEnd = fText;
    fCursor = 0;
    fPath.clear();
    fStatus = 0;
    fWriteMode = false;
    fPacked = false;
    fOwnsText = false;
    fWritten = false;
    fCache.MakeEmpty();
}

void PropertyList::AdoptOwnedText()
{
    fText = fOwn.c_str();
    fEnd = fText + fOwn.size();
}

std::string& PropertyList::OwnedText()
{
    if (!fOwnsText)
    {
        fOwn.assign(fText, fEnd);
        fOwnsText = true;
        AdoptOwnedText();
    }
    return fOwn;
}

void PropertyList::SkipLeadingLines()
{
    while (!AtEnd() && (*Cursor() == '#' || IsLineBreak(*Cursor())))
        if (NextLine() < 0) break;
}

void PropertyList::ReadFile(const char* path, int64_t maxSize)
{
    fPath = path != nullptr ? path : "";
    fOwnsText = true;
    AdoptOwnedText();
    PBuffer file;
    if (path == nullptr || file.ReadFile(path, false, maxSize) != 0)
    {
        fStatus = -1;
        return;
    }
    const uint8_t* data = file.Data();
    int32_t size = file.Capacity();
    PBuffer unpacked;
    if (size >= 4 && library_format::IsPackedMarker(data))
    {
        file.SetLength(0);
        if (unpacked.Decompress(file) != 0)
        {
            fStatus = -1;
            return;
        }
        data = unpacked.Data();
        size = unpacked.Capacity();
        // The packed text carries its terminating zero; a masked text is unmasked without it.
        if (size > 0 && data[size - 1] == 0) --size;
    }
    fOwn.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(size, 0)));
    // Editors that save UTF-8 with a byte-order mark would otherwise have the file taken for a masked one.
    if (fOwn.starts_with(kUtf8ByteOrderMark)) fOwn.erase(0, kUtf8ByteOrderMark.size());
    if (!fOwn.empty() && (static_cast<unsigned char>(fOwn[0]) & 0x80) != 0)
        library_format::Unmask(fOwn.data(), fOwn.size());
    fOwn.resize(strnlen(fOwn.c_str(), fOwn.size()));
    AdoptOwnedText();
    if (!library_format::LooksLikeText(fOwn))
    {
        fStatus = -1;
        fOwn.clear();
        AdoptOwnedText();
        return;
    }
    SkipLeadingLines();
}

void PropertyList::SetText(const char* begin, const char* end)
{
    Reset();
    if (begin == nullptr || end == nullptr || end < begin) return;
    if (std::string_view(begin, static_cast<size_t>(end - begin)).starts_with(kUtf8ByteOrderMark))
        begin += kUtf8ByteOrderMark.size();
    const size_t length = strnlen(begin, static_cast<size_t>(end - begin));
    if (length > 0 && (static_cast<unsigned char>(begin[0]) & 0x80) != 0)
    {
        fOwn.assign(begin, length);
        library_format::Unmask(fOwn.data(), fOwn.size());
        fOwn.resize(strnlen(fOwn.c_str(), fOwn.size()));
        fOwnsText = true;
        AdoptOwnedText();
    }
    else
    {
        fText = begin;
        fEnd = begin + length;
    }
    SkipLeadingLines();
}

void PropertyList::SetToLine(const PropertyList* other, bool copy)
{
    fCache.MakeEmpty();
    if (other == nullptr || other == this) return;
    if (copy)
    {
        fOwn.assign(other->Cursor(), other->LineEnd());
        fOwn.reserve(fOwn.size() + 128);
        fOwnsText = true;
        AdoptOwnedText();
        fCursor = 0;
        fWriteMode = false;
        return;
    }
    fOwn.clear();
    fOwnsText = false;
    fText = other->fText;
    fEnd = other->fEnd;
    fCursor = other->fCursor;
    fWriteMode = other->fWriteMode;
    fPath.clear();
}

// ---- reading
// -------------------------------------------------------------------------------------------------

const char* PropertyList::LineEnd() const
{
    const char* p = Cursor();
    while (p < fEnd && !IsLineBreak(*p))
        ++p;
    return p;
}

int PropertyList::NextLine()
{
    fCache.MakeEmpty();
    const char* p = LineEnd();
    if (p >= fEnd)
    {
        fCursor = static_cast<size_t>(fEnd - fText);
        return -1;
    }
    p += library_format::LineBreakLength(p, fEnd);
    while (p < fEnd && *p == '#')
    {
        while (p < fEnd && !IsLineBreak(*p))
            ++p;
        p += library_format::LineBreakLength(p, fEnd);
    }
    fCursor = static_cast<size_t>(p - fText);
    return p < fEnd ? 0 : -1;
}

const char* PropertyList::FindKey(const char* key, int offset) const
{
    if (key == nullptr || offset < 0) return nullptr;
    const size_t keyLength = std::strlen(key);
    const char* lineStart = Cursor();
    const char* lineEnd = LineEnd();
    const char* p =
        lineStart + std::min<size_t>(static_cast<size_t>(offset), static_cast<size_t>(lineEnd - lineStart));
    auto matchesAt = [&](const char* at)
    {
        if (at < lineEnd && *at == '_') ++at;
        return static_cast<size_t>(lineEnd - at) > keyLength && std::memcmp(at, key, keyLength) == 0 &&
               at[keyLength] == '=';
    };
    while (p < lineEnd)
    {
        while (p < lineEnd && IsBlank(*p))
            ++p;
        if (p >= lineEnd) break;
        const bool boundary =
            p == lineStart || p[-1] == ';' || p[-1] == '_' || static_cast<unsigned char>(p[-1]) < '!';
        if (boundary && matchesAt(p)) return p;
        p = SkipItem(p, lineEnd);
        if (p == nullptr) return nullptr;
        if (p < lineEnd && *p == ';') ++p;
    }
    return nullptr;
}

int PropertyList::GetString(const char* key, PString* out) const
{
    const char* p = FindKey(key, 0);
    if (p == nullptr) return -1;
    if (*p == '_') ++p;
    p += std::strlen(key) + 1;
    const char* lineEnd = LineEnd();
    const char* q;
    if (p < lineEnd && *p == '"')
    {
        q = ++p;
        while (q < lineEnd && *q != '"')
            ++q;
    }
    else
    {
        q = p;
        while (q < lineEnd && *q != ',' && *q != ';')
            ++q;
    }
    if (out != nullptr) out->SetTo(p, static_cast<int>(q - p));
    return 0;
}

int PropertyList::GetListString(const char* key, PString* out, int index) const
{
    if (index < 0) return -1;
    const char* lineEnd = LineEnd();
    int offset = 0;
    int remaining = index;
    while (const char* item = FindKey(key, offset))
    {
        const char* p = item + (*item == '_' ? 1 : 0) + std::strlen(key) + 1;
        for (;;)
        {
            while (p < lineEnd && IsBlank(*p))
                ++p;
            const char* start = p;
            const char* stop;
            if (p < lineEnd && *p == '"')
            {
                start = ++p;
                while (p < lineEnd && *p != '"')
                    ++p;
                stop = p;
            }
            else if (p < lineEnd && *p == '{')
            {
                p = SkipBraces(p, lineEnd);
                if (p < lineEnd && *p == '}') ++p;
                stop = p;
            }
            else
            {
                while (p < lineEnd && *p != ',' && *p != ';')
                    ++p;
                stop = p;
            }
            if (remaining == 0)
            {
                if (out != nullptr) out->SetTo(start, static_cast<int>(stop - start));
                return 0;
            }
            --remaining;
            while (p < lineEnd && *p != ',' && *p != ';')
                ++p;
            if (p < lineEnd && *p == ',')
            {
                ++p;
                continue;
            }
            break;
        }
        offset = static_cast<int>(p - Cursor());
    }
    return -1;
}

PropertyList::Int32Info* PropertyList::GetInt32List(const char* key)
{
    const char* item = FindKey(key, 0);
    if (item == nullptr) return nullptr;
    const char* lineEnd = LineEnd();
    const char* itemEnd = SkipItem(item, lineEnd);
    if (itemEnd == nullptr) itemEnd = lineEnd;
    auto* info = new Int32Info;
    info->name.SetTo(key);
    const char* p = item + (*item == '_' ? 1 : 0) + std::strlen(key) + 1;
    for (;;)
    {
        const char* comma = std::find(p, itemEnd, ',');
        info->values.Add(ParseDecimal(p, comma));
        if (comma >= itemEnd) break;
        p = comma + 1;
    }
    fCache.AddItem(info);
    return info;
}

int PropertyList::GetInt32(const char* key, int32_t* out, int index)
{
    if (key == nullptr) return -1;
    Int32Info* info = nullptr;
    for (Int32Info* cached : fCache)
        if (cached->name == key)
        {
            info = cached;
            break;
        }
    if (info == nullptr) info = GetInt32List(key);
    if (info == nullptr) return -1;
    index = std::max(index, 0);
    if (index >= info->values.CountItems()) return -1;
    if (out != nullptr) *out = *info->values.ItemAt(index);
    return 0;
}

// ---- writing
// -------------------------------------------------------------------------------------------------

void PropertyList::InsertAt(size_t offset, std::string_view text)
{
    std::string& own = OwnedText();
    own.insert(std::min(offset, own.size()), text);
    AdoptOwnedText();
}

void PropertyList::AppendText(std::string_view text)
{
    InsertAt(OwnedText().size(), text);
}

void PropertyList::AppendText(const char* text)
{
    if (text != nullptr) AppendText(std::string_view(text));
}

void PropertyList::AppendComment(const char* text)
{
    std::string line = "#";
    line += text != nullptr ? text : "";
    line += "\r\n";
    AppendText(line);
    fCursor = OwnedText().size();
}

void PropertyList::EndLine()
{
    AppendText("\r\n");
    fCursor = OwnedText().size();
}

void PropertyList::AddInt32(const char* key, int32_t value)
{
    if (key == nullptr) return;
    const std::string number = std::to_string(value);
    const char* item = FindKey(key, 0);
    const char* itemEnd = item != nullptr ? SkipItem(item, LineEnd()) : nullptr;
    if (itemEnd == nullptr)
    {
        AppendText(std::string(key) + "=" + number + "; ");
        return;
    }
    InsertAt(static_cast<size_t>(itemEnd - fText), "," + number);
}

void PropertyList::AddString(const char* key, const char* text)
{
    if (key == nullptr) return;
    std::string value = WithoutControlBytes(text);
    const char* item = FindKey(key, 0);
    const char* itemEnd = item != nullptr ? SkipItem(item, LineEnd()) : nullptr;
    if (itemEnd == nullptr)
    {
        // The reader ends a quoted text at its next double quote.
        std::replace(value.begin(), value.end(), '"', '\'');
        AppendText(std::string(key) + "=\"" + value + "\"; ");
        return;
    }
    SanitizeListText(value);
    if (value.size() > static_cast<size_t>(kMaxListElementLength)) value.resize(kMaxListElementLength);
    InsertAt(static_cast<size_t>(itemEnd - fText), ",\"" + value + "\"");
}

void PropertyList::Discard()
{
    fWriteMode = false;
    fOwn.clear();
    fOwnsText = true;
    AdoptOwnedText();
    fCursor = 0;
}

int32_t PropertyList::WriteFile()
{
    if (!fWriteMode || fWritten || fPath.empty()) return 0;
    fWritten = true;
    const size_t length = static_cast<size_t>(fEnd - fText);
    if (!fPacked) return WriteFileSafely(fPath.c_str(), fText, length);
    if (length >= static_cast<size_t>(INT32_MAX)) return -1;
    PBuffer raw;
    raw.AddBytes(fText, static_cast<int32_t>(length));
    raw.AddUInt8(0);
    PBuffer block;
    if (raw.Compress(&block, library_format::kPackedMarker) != 0) return -1;
    return block.WriteFile(fPath.c_str());
}
