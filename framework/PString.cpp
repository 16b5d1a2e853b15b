#include "framework/PString.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/UnicodeConvert.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

// Storage, assignment, appending, comparison and the UTF-16 conversions. The text operations built on them
// (searching, parts, splitting, rewriting) are in PStringText.cpp.

namespace
{

constexpr char16_t kEmptyUTF16[1] = {0};

int ToInt(size_t n)
{
    return static_cast<int>(n);
} // texts stay far below 2 GB

int FoldCase(char c)
{
    const int value = static_cast<signed char>(c);
    return value >= 'a' && value <= 'z' ? value - ('a' - 'A') : value;
}

} // namespace

int CompareNoCaseN(const char* a, const char* b, int n) noexcept
{
    if (n <= 0) return 0;
    a = a ? a : "";
    b = b ? b : "";
    for (int i = 0; i < n; ++i)
    {
        // The terminator is checked apart from the signed comparison: a text that ends first is the smaller
        // even when the other goes on with a byte above 0x7F.
        if (a[i] == 0 || b[i] == 0) return a[i] == b[i] ? 0 : (a[i] == 0 ? -1 : 1);
        const int fa = FoldCase(a[i]);
        const int fb = FoldCase(b[i]);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return 0;
}

int CompareNoCase(const char* a, const char* b) noexcept
{
    return CompareNoCaseN(a, b, INT_MAX);
}

// ---- storage
// ---------------------------------------------------------------------------------------------------

PString::PString() noexcept : fRoom(fInline), fRoomSize(kRoom) {}

PString::PString(char* room, int roomSize) noexcept
    : fRoom(room), fRoomSize(static_cast<std::uint8_t>(roomSize))
{
}

PString::PString(const char* text) noexcept : PString()
{
    if (text)
    {
        fBorrowed = text;
        fStorage = Storage::Borrowed;
    }
}

PString::PString(const char* text, int len) : PString()
{
    SetTo(text, len);
}

PString::PString(const char16_t* utf16) : PString()
{
    *this = utf16;
}

PString::PString(const wchar_t* utf32) : PString()
{
    *this = utf32;
}

PString::PString(const PString& other) : PString()
{
    StoreCopy(other.String(), other.Length());
}

PString::PString(PString&& other) noexcept : PString()
{
    TakeFrom(other);
}

PString::~PString()
{
    // Only the block is given back: a song holds tens of thousands of strings, and resetting the fields of
    // each one that goes away showed in closing and loading compositions.
    delete[] fHeap;
}

const char* PString::String() const noexcept
{
    switch (fStorage)
    {
    case Storage::Heap:
        return fHeap;
    case Storage::Borrowed:
        return fBorrowed;
    case Storage::Inline:
        break;
    }
    return fRoom;
}

int PString::Length() const noexcept
{
    return fStorage == Storage::Borrowed ? ToInt(std::strlen(fBorrowed)) : fLength;
}

bool PString::OwnsPointer(const char* p) const noexcept
{
    if (fStorage == Storage::Borrowed) return false;
    const char* own = fStorage == Storage::Heap ? fHeap : fRoom;
    return std::greater_equal<const char*>()(p, own) && std::less<const char*>()(p, own + Capacity());
}

void PString::ClearStorage() noexcept
{
    delete[] fHeap;
    fHeap = nullptr;
    fHeapSize = 0;
    fBorrowed = nullptr;
    fStorage = Storage::Inline;
    fRoom[0] = 0;
    fLength = 0;
}

void PString::BecomeEmpty() noexcept
{
    ClearStorage();
    fUtf16.reset();
}

// Makes writable storage for n bytes plus the terminator, forgetting the current text (the caller's bytes
// must not lie in this string's own storage). Short texts go inline; a heap block is reused only when it is
// not wastefully large.
char* PString::PrepareOwned(int n)
{
    fUtf16.reset();
    const bool reuseHeap = fStorage == Storage::Heap && fHeapSize > n && fHeapSize / 2 <= n + 1;
    if (n < fRoomSize)
    {
        ClearStorage();
    }
    else if (!reuseHeap)
    {
        char* block = new char[static_cast<size_t>(n) + 1];
        ClearStorage();
        fHeap = block;
        fHeapSize = n + 1;
        fStorage = Storage::Heap;
    }
    char* out = OwnText();
    out[n] = 0;
    fLength = n;
    return out;
}

void PString::StoreCopy(const char* text, int n)
{
    char* out = PrepareOwned(n);
    std::memcpy(out, text, static_cast<size_t>(n));
}

void PString::MakeOwned()
{
    if (fStorage == Storage::Borrowed)
    {
        const char* outside = fBorrowed;
        StoreCopy(outside, ToInt(std::strlen(outside)));
    }
}

// Takes other's text, leaving other empty. This string must be empty and own no heap block.
void PString::TakeFrom(PString& other) noexcept
{
    fUtf16 = std::move(other.fUtf16);
    switch (other.fStorage)
    {
    case Storage::Borrowed:
        fBorrowed = other.fBorrowed;
        fStorage = Storage::Borrowed;
        break;
    case Storage::Heap:
        fHeap = std::exchange(other.fHeap, nullptr);
        fHeapSize = other.fHeapSize;
        fLength = other.fLength;
        fStorage = Storage::Heap;
        break;
    case Storage::Inline:
    {
        // A wider room than ours may hold a text that needs a heap block here.
        auto keep = std::move(fUtf16);
        StoreCopy(other.fRoom, other.fLength);
        fUtf16 = std::move(keep);
        break;
    }
    }
    other.ClearStorage();
}

void PString::SetTo(const char* text, int len)
{
    if (!text)
    {
        BecomeEmpty();
        return;
    }
    if (OwnsPointer(text))
    {
        // A pointer into our own text: keep the storage and move that tail (or prefix) to the front. The scan
        // for the terminator never leaves the storage, even for a pointer past the live text.
        char* own = OwnText();
        size_t n = strnlen(text, static_cast<size_t>(own + Capacity() - text));
        if (len >= 0) n = std::min(n, static_cast<size_t>(len));
        if (text == own && ToInt(n) == fLength) return;
        fUtf16.reset();
        std::memmove(own, text, n);
        own[n] = 0;
        fLength = ToInt(n);
        return;
    }
    const size_t n = len < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(len));
    StoreCopy(text, ToInt(n));
}

PString& PString::operator=(const PString& other)
{
    if (this != &other) SetTo(other.String(), other.Length());
    return *this;
}

PString& PString::operator=(PString&& other) noexcept
{
    if (this == &other) return *this;
    if (other.fStorage == Storage::Borrowed && OwnsPointer(other.fBorrowed))
    {
        // other borrows our own text: releasing our storage first would leave it dangling.
        SetTo(other.fBorrowed);
        other.BecomeEmpty();
        return *this;
    }
    BecomeEmpty();
    TakeFrom(other);
    return *this;
}

PString& PString::operator=(std::nullptr_t)
{
    BecomeEmpty();
    return *this;
}

PString& PString::operator=(const char* text)
{
    SetTo(text);
    return *this;
}

PString& PString::operator=(const char16_t* utf16)
{
    if (!utf16)
    {
        BecomeEmpty();
        return *this;
    }
    if (*utf16 == 0xFEFF || *utf16 == 0xFFFE) ++utf16;
    // Converted before anything is released: the units may be this string's own UTF-16 rendering.
    const std::string utf8 = UTF16ToUTF8(utf16);
    StoreCopy(utf8.data(), ToInt(utf8.size()));
    return *this;
}

PString& PString::operator=(const wchar_t* utf32)
{
    if (!utf32)
    {
        BecomeEmpty();
        return *this;
    }
    if (*utf32 == 0xFEFF || *utf32 == 0xFFFE) ++utf32;
    std::string utf8;
    for (; *utf32; ++utf32)
        AppendUTF8(utf8, static_cast<char32_t>(*utf32));
    StoreCopy(utf8.data(), ToInt(utf8.size()));
    return *this;
}

PString PString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PString result = FormatV(format, args);
    va_end(args);
    return result;
}

PString PString::FormatV(const char* format, va_list args)
{
    PString result;
    if (!format) return result;
    // Numbers come out with a dot whatever the process's numeric locale: formatted texts go into files,
    // records and messages that are read back in the C locale.
    const locale_free::NumericScope numbers;
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) return result;
    char* out = result.PrepareOwned(n);
    if (std::vsnprintf(out, static_cast<size_t>(n) + 1, format, args) != n) result.BecomeEmpty();
    return result;
}

// ---- appending
// ---------------------------------------------------------------------------------------------------

// bytes may lie inside this string's own text (s += s): they are read before the old storage goes.
void PString::AppendBytes(const char* bytes, int n, int slack)
{
    if (n <= 0) return;
    MakeOwned();
    fUtf16.reset();
    const int len = fLength;
    const int needed = len + n;
    if (needed < Capacity())
    {
        char* own = OwnText();
        std::memmove(own + len, bytes, static_cast<size_t>(n));
        own[needed] = 0;
        fLength = needed;
        return;
    }
    const int grown = fStorage == Storage::Heap ? fHeapSize + fHeapSize / 2 : 0;
    const int size = std::max(needed + 1 + slack, grown);
    char* block = new char[static_cast<size_t>(size)];
    std::memcpy(block, OwnText(), static_cast<size_t>(len));
    std::memcpy(block + len, bytes, static_cast<size_t>(n));
    block[needed] = 0;
    delete[] fHeap;
    fHeap = block;
    fHeapSize = size;
    fStorage = Storage::Heap;
    fLength = needed;
}

PString& PString::operator+=(const PString& other)
{
    AppendBytes(other.String(), other.Length(), 0);
    return *this;
}

PString& PString::operator+=(const char* text)
{
    if (text) AppendBytes(text, ToInt(std::strlen(text)), 0);
    return *this;
}

PString& PString::operator+=(char c)
{
    // Parsers build words a character at a time: leave room for more.
    if (c != 0) AppendBytes(&c, 1, 128);
    return *this;
}

void PString::Append(const char* text, int n)
{
    if (!text || n == 0) return;
    const size_t len = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    AppendBytes(text, ToInt(len), 0);
}

void PString::RemoveLast(int n)
{
    if (n <= 0) return;
    MakeOwned();
    fUtf16.reset();
    fLength = std::max(fLength - n, 0);
    OwnText()[fLength] = 0;
}

void PString::EnsureMidExtension()
{
    const int len = Length();
    if (len >= 4 && CompareNoCase(String() + len - 4, ".mid") == 0) return;
    *this += ".mid";
}

PString operator+(const PString& a, const PString& b)
{
    PString result;
    const int la = a.Length(), lb = b.Length();
    if (la + lb > 0)
    {
        char* out = result.PrepareOwned(la + lb);
        std::memcpy(out, a.String(), static_cast<size_t>(la));
        std::memcpy(out + la, b.String(), static_cast<size_t>(lb));
    }
    return result;
}

PString operator+(const PString& a, const char* b)
{
    return a + PString(b);
}

PString operator+(const char* a, const PString& b)
{
    return PString(a) + b;
}

// ---- comparing
// -----------------------------------------------------------------------------------------------

bool PString::operator==(const char* text) const noexcept
{
    return text ? std::strcmp(String(), text) == 0 : IsEmpty();
}

// ---- UTF-16
// ----------------------------------------------------------------------------------------------------

const char16_t* PString::ToUTF16()
{
    if (fUtf16) return fUtf16.get();
    if (IsEmpty()) return kEmptyUTF16;
    const std::u16string units = UTF8ToUTF16(View());
    fUtf16 = std::make_unique<char16_t[]>(units.size() + 1);
    std::copy(units.begin(), units.end(), fUtf16.get());
    return fUtf16.get();
}

const char* PString::ToUTF8()
{
    if (fUtf16)
    {
        const std::string utf8 = UTF16ToUTF8(fUtf16.get());
        StoreCopy(utf8.data(), ToInt(utf8.size()));
    }
    return String();
}
