#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

template <typename T> class TArray;
template <typename P> class TObjectList;

// Case-insensitive comparison for ASCII letters: -1, 0 or 1. Bytes compare as signed values, so bytes
// 0x80-0xFF (UTF-8 lead and continuation bytes) sort below every ASCII character; a text that ends first is
// the smaller. A null text counts as empty.
int CompareNoCase(const char* a, const char* b) noexcept;
// As CompareNoCase over at most n bytes; n <= 0 gives 0.
int CompareNoCaseN(const char* a, const char* b, int n) noexcept;

// The text value of the whole program: UTF-8 bytes, handled as plain bytes except by the UTF-16 conversions
// and the file-name mapping.
//
// Storage: a text shorter than the inline room (15 bytes, more for PString31/63/127) lives inside the value
// and needs no allocation; a longer one lives in an owned heap block. Constructing from a bare C text borrows
// it: String() then returns that very pointer, nothing is copied and the outside text must outlive the
// string. No operation ever writes into a borrowed text: appending and RemoveLast first copy it into storage
// of the string's own. Copies own their text; a move hands the borrow on (TArray<PString>::Add copies it
// instead).
//
// ToUTF16() keeps a UTF-16 rendering beside the text until ToUTF8() turns it back into the string's text or
// any change discards it; while it exists the UTF-8 text stays readable as before.
class PString
{
public:
    PString() noexcept;
    PString(std::nullptr_t) noexcept : PString() {}
    PString(const char* text) noexcept; // borrows text; null gives the empty string
    PString(const char* text, int len);
    explicit PString(const char16_t* utf16);
    explicit PString(const wchar_t* utf32);
    PString(const PString& other);
    PString(PString&& other) noexcept;
    ~PString();

    PString& operator=(const PString& other);
    PString& operator=(PString&& other) noexcept;
    PString& operator=(std::nullptr_t);
    PString& operator=(const char* text);
    // UTF-16 units, a leading 0xFEFF or 0xFFFE unit skipped (never byte-swapped); ill-formed units become
    // U+FFFD.
    PString& operator=(const char16_t* utf16);
    // wchar_t is UTF-32 here; same rules as the UTF-16 form.
    PString& operator=(const wchar_t* utf32);

    // printf rules. A format the C library cannot render (an encoding error, or a null format) gives the
    // empty string: a partial text could pass for a complete one.
    [[gnu::format(printf, 1, 2)]] static PString Format(const char* format, ...);
    static PString FormatV(const char* format, va_list args);

    // Sets the text to the first len bytes of text, stopping early at a terminator (len < 0: the whole C
    // text; null: the empty text). text may point into this string's own text: its own text pointer keeps the
    // text (shortened to len when len is shorter) and a pointer into it gives that tail.
    void SetTo(const char* text, int len = -1);

    const char* String() const noexcept;
    int Length() const noexcept;
    bool IsEmpty() const noexcept { return String()[0] == 0; }
    std::string_view View() const noexcept { return {String(), static_cast<size_t>(Length())}; }
    // Whether String() is an outside text this string does not own.
    bool IsBorrowed() const noexcept { return fStorage == Storage::Borrowed; }

    PString& operator+=(const PString& other);
    PString& operator+=(const char* text); // null is ignored
    PString& operator+=(char c);           // a zero byte is ignored
    // Appends at most n bytes of text (n < 0: all of it).
    void Append(const char* text, int n = -1);
    // Each item followed by the separator when it is not empty, so a non-empty separator also ends the
    // result.
    void Join(const TArray<PString>& items, PString separator);

    bool operator==(const PString& other) const noexcept { return View() == other.View(); }
    bool operator!=(const PString& other) const noexcept { return !(*this == other); }
    // A null text asks whether this string is empty (resp. not empty).
    bool operator==(const char* text) const noexcept;
    bool operator!=(const char* text) const noexcept { return !(*this == text); }

    // Case-sensitive; false for a null or empty text.
    bool StartsWith(const char* text) const noexcept;
    bool EndsWith(const char* text) const noexcept;
    // An empty other is always contained; the case-insensitive form folds ASCII letters only.
    bool Contains(const PString& other, bool caseSensitive = true) const noexcept;
    // The leftmost match of a pattern: '#' a digit, 'a' a lower-case letter, 'A' an upper-case letter, '$' an
    // ASCII letter, '?' any character, '+' a '+' or '-', 'n' one or more digits, 'N' an optional sign and one
    // or more digits, 'W' any run of spaces and tabs (possibly none), a backslash takes the next pattern
    // character literally (a trailing backslash matches a backslash); every other character matches itself.
    // Start positions run from 0 to length - pattern bytes (escapes and 'W' included), so a pattern longer
    // than the text gives the empty text, as does no match.
    PString MatchesPattern(const PString& pattern) const;

    // The character at index, clamped: a negative index gives the first, one past the length the last; the
    // length itself gives the terminator (so an empty string always gives its terminator).
    const char* CharPointerAt(int index) const noexcept;
    // The text after the first needle; when absent the whole text or, with wholeIfMissing false, the empty
    // text.
    PString After(const PString& needle, bool wholeIfMissing = true) const;
    PString BeforeLast(char c, bool includeChar = false, bool emptyIfMissing = false) const;
    PString AfterLast(char c, bool includeChar = false, bool emptyIfMissing = false) const;
    // Path halves split at the last '/' or, when there is none, at the last backslash. A drive such as "C:"
    // and the bare "\\" root are all folder and no leaf; any other text without a separator is all leaf.
    PString GetFolder() const;
    PString GetLeaf() const;
    // "..." and the last n bytes when the text is longer than n.
    PString ShortenLeft(int n) const;
    // Removes the last n bytes in place (all of them when n >= length; nothing when n < 0).
    void RemoveLast(int n);

    // Splitting: a part that starts with a double quote is searched for separators only after its closing
    // quote (a backslash-quote inside does not close it; an unclosed quote protects the rest). A run of
    // separators counts as one, except for ',' where empty parts are kept; a separator at the start gives an
    // empty first part; a separator at the end gives no empty last part. Quotes and backslashes stay in the
    // parts.
    void Split(TArray<PString>* out, char separator) const;
    TArray<PString> Split(char separator) const;
    void Split(char separator, TObjectList<PString*>* out) const;
    // Any character of the set separates, and a run of them counts as one; an empty set gives the whole text.
    TArray<PString> SplitAny(TArray<char> separators) const;
    TArray<PString> SplitAny(const char* separators) const;
    // Appends the text of each tag opened by open and closed by '>' (for '<') or ']' (for anything else); an
    // unclosed tag gives the rest of the text and ends the walk.
    void ExtractTags(TArray<PString>* out, char open) const;

    // Every occurrence of find, left to right; inserted text is never searched again. An empty find does
    // nothing; a null with removes.
    void Replace(const char* find, const char* with);
    PString Replaced(const PString& find, const PString& with) const;
    // Characters a file name may not hold become look-alike characters (control bytes become '_'); the
    // inverse maps the look-alikes back but cannot restore control bytes.
    PString ToSafeFileName() const;
    PString FromSafeFileName() const;
    // Appends ".mid" unless the text already ends with it in any letter case.
    void EnsureMidExtension();

    // The text as UTF-16; the same pointer until the string changes or ToUTF8() is called.
    const char16_t* ToUTF16();
    // Turns a UTF-16 rendering back into the string's text (ill-formed UTF-8 is then replaced by U+FFFD) and
    // returns the text; without one, just returns the text.
    const char* ToUTF8();

protected:
    // For the wider types: room is inline storage of the derived object, not yet initialised here.
    PString(char* room, int roomSize) noexcept;

private:
    enum class Storage : std::uint8_t
    {
        Inline,
        Heap,
        Borrowed
    };

    static constexpr int kRoom = 15;

    int Capacity() const noexcept { return fStorage == Storage::Heap ? fHeapSize : fRoomSize; }
    char* OwnText() noexcept { return fStorage == Storage::Heap ? fHeap : fRoom; }
    bool OwnsPointer(const char* p) const noexcept;

    void MakeOwned();
    void BecomeEmpty() noexcept;
    void StoreCopy(const char* text, int n);
    char* PrepareOwned(int n);
    void AppendBytes(const char* bytes, int n, int slack);
    void TakeFrom(PString& other) noexcept;
    void ClearStorage() noexcept;

    friend PString operator+(const PString& a, const PString& b);
    friend PString operator+(const PString& a, const char* b);
    friend PString operator+(const char* a, const PString& b);

    char* fRoom;
    char* fHeap = nullptr;
    const char* fBorrowed = nullptr;
    std::unique_ptr<char16_t[]> fUtf16;
    int fLength = 0;   // not kept for a borrowed text, which may change behind our back
    int fHeapSize = 0; // bytes of the heap block, terminator included
    std::uint8_t fRoomSize;
    Storage fStorage = Storage::Inline;
    char fInline[kRoom] = {};
};

PString operator+(const PString& a, const PString& b);
PString operator+(const PString& a, const char* b);
PString operator+(const char* a, const PString& b);

// A PString with a wider inline room, for records that keep many names of up to Room - 1 bytes without
// allocating. It copies the texts it is given instead of borrowing them.
template <int Room> class PStringN : public PString
{
    static_assert(Room > 15 && Room < 256,
                  "PString itself has 15 bytes of room; the room size is kept in a byte");

public:
    PStringN() noexcept : PString(fRoom, Room) {}
    PStringN(const char* text) : PStringN() { SetTo(text); }
    PStringN(const char* text, int len) : PStringN() { SetTo(text, len); }
    PStringN(const PString& other) : PStringN() { SetTo(other.String(), other.Length()); }
    PStringN(const PStringN& other) : PStringN() { SetTo(other.String(), other.Length()); }
    PStringN(PString&& other) noexcept : PStringN() { PString::operator=(std::move(other)); }
    PStringN(PStringN&& other) noexcept : PStringN() { PString::operator=(std::move(other)); }

    PStringN& operator=(const char* text)
    {
        SetTo(text);
        return *this;
    }
    PStringN& operator=(const PString& other)
    {
        PString::operator=(other);
        return *this;
    }
    PStringN& operator=(const PStringN& other)
    {
        PString::operator=(other);
        return *this;
    }
    PStringN& operator=(PString&& other) noexcept
    {
        PString::operator=(std::move(other));
        return *this;
    }
    PStringN& operator=(PStringN&& other) noexcept
    {
        PString::operator=(std::move(other));
        return *this;
    }
    using PString::operator=;

private:
    char fRoom[Room] = {};
};

using PString31 = PStringN<31>;
using PString63 = PStringN<63>;
using PString127 = PStringN<127>;
