#include "platform/kit/TextBoundaries.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <dlfcn.h>
#include <memory>

namespace
{
#define VQ_ICU_TEXT(x) #x
#define VQ_ICU_NAME(x) VQ_ICU_TEXT(x) // the versioned name the ICU headers rename a function to

// ICU is opened on the first boundary asked for rather than linked: a start that never moves a caret by word
// or cluster would otherwise load and relocate the library, about half a megabyte of its pages.
struct IcuCalls
{
    decltype(&utext_openUTF8) openUTF8 = nullptr;
    decltype(&utext_close) closeText = nullptr;
    decltype(&ubrk_open) open = nullptr;
    decltype(&ubrk_setUText) setText = nullptr;
    decltype(&ubrk_close) close = nullptr;
    decltype(&ubrk_following) following = nullptr;
    decltype(&ubrk_preceding) preceding = nullptr;
    decltype(&ubrk_isBoundary) isBoundary = nullptr;
    decltype(&ubrk_getRuleStatus) ruleStatus = nullptr;
    bool ok = false;
};

template <typename Call> bool Find(void* library, const char* name, Call& call)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// Null members and ok false where the library or one of its functions is missing. The library stays open.
const IcuCalls& Icu()
{
    static const IcuCalls calls = []
    {
        IcuCalls found;
        void* library = dlopen("libicuuc.so." VQ_ICU_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return found;
        found.ok = Find(library, VQ_ICU_NAME(utext_openUTF8), found.openUTF8) &&
                   Find(library, VQ_ICU_NAME(utext_close), found.closeText) &&
                   Find(library, VQ_ICU_NAME(ubrk_open), found.open) &&
                   Find(library, VQ_ICU_NAME(ubrk_setUText), found.setText) &&
                   Find(library, VQ_ICU_NAME(ubrk_close), found.close) &&
                   Find(library, VQ_ICU_NAME(ubrk_following), found.following) &&
                   Find(library, VQ_ICU_NAME(ubrk_preceding), found.preceding) &&
                   Find(library, VQ_ICU_NAME(ubrk_isBoundary), found.isBoundary) &&
                   Find(library, VQ_ICU_NAME(ubrk_getRuleStatus), found.ruleStatus);
        return found;
    }();
    return calls;
}

// One break iterator over the text for the length of a call.
class Breaks
{
public:
    Breaks(std::string_view text, UBreakIteratorType type) : fIcu(Icu())
    {
        if (!fIcu.ok) return;
        UErrorCode status = U_ZERO_ERROR;
        fText = fIcu.openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        fIterator = fIcu.open(type, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) fIcu.setText(fIterator, fText, &status);
        fOk = U_SUCCESS(status);
    }
    ~Breaks()
    {
        if (fIterator != nullptr) fIcu.close(fIterator);
        if (fText != nullptr) fIcu.closeText(fText);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    bool Ok() const { return fOk; }
    int32_t Following(int32_t offset) { return fIcu.following(fIterator, offset); }
    int32_t Preceding(int32_t offset) { return fIcu.preceding(fIterator, offset); }
    bool IsBoundary(int32_t offset) { return fIcu.isBoundary(fIterator, offset) != 0; }
    // Whether the segment that ends at the iterator's current position is a word.
    bool EndsWord() { return fIcu.ruleStatus(fIterator) >= UBRK_WORD_NONE_LIMIT; }

private:
    const IcuCalls& fIcu;
    UText* fText = nullptr;
    UBreakIterator* fIterator = nullptr;
    bool fOk = false;
};

int32_t Clamp(std::string_view text, int32_t offset)
{
    return std::clamp<int32_t>(offset, 0, static_cast<int32_t>(text.size()));
}

// Without ICU (it failed to open or is missing) the caret still moves by code point.
int32_t NextCodePoint(std::string_view text, int32_t offset)
{
    int32_t i = offset;
    if (i >= static_cast<int32_t>(text.size())) return i;
    ++i;
    while (i < static_cast<int32_t>(text.size()) && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}
} // namespace

namespace text_boundaries
{

int32_t NextCluster(std::string_view text, int32_t offset)
{
    offset = Clamp(text, offset);
    if (offset >= static_cast<int32_t>(text.size())) return offset;
    Breaks breaks(text, UBRK_CHARACTER);
    if (!breaks.Ok()) return NextCodePoint(text, offset);
    const int32_t next = breaks.Following(offset);
    return next == UBRK_DONE ? static_cast<int32_t>(text.size()) : next;
}

int32_t PreviousCluster(std::string_view text, int32_t offset)
{
    offset = Clamp(text, offset);
    if (offset == 0) return 0;
    Breaks breaks(text, UBRK_CHARACTER);
    if (!breaks.Ok()) return PreviousCodePoint(text, offset);
    const int32_t previous = breaks.Preceding(offset);
    return previous == UBRK_DONE ? 0 : previous;
}

int32_t PreviousCodePoint(std::string_view text, int32_t offset)
{
    int32_t i = Clamp(text, offset);
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

int32_t NextWordEnd(std::string_view text, int32_t offset)
{
    offset = Clamp(text, offset);
    Breaks breaks(text, UBRK_WORD);
    if (!breaks.Ok()) return static_cast<int32_t>(text.size());
    for (int32_t at = breaks.Following(offset); at != UBRK_DONE; at = breaks.Following(at))
        if (breaks.EndsWord()) return at;
    return static_cast<int32_t>(text.size());
}

int32_t PreviousWordStart(std::string_view text, int32_t offset)
{
    offset = Clamp(text, offset);
    Breaks breaks(text, UBRK_WORD);
    if (!breaks.Ok()) return 0;
    int32_t at = offset;
    while (at > 0)
    {
        const int32_t start = breaks.Preceding(at);
        if (start == UBRK_DONE) return 0;
        breaks.Following(start);
        if (breaks.EndsWord()) return start;
        at = start;
    }
    return 0;
}

void SegmentAt(std::string_view text, int32_t offset, int32_t* start, int32_t* end)
{
    offset = Clamp(text, offset);
    const auto size = static_cast<int32_t>(text.size());
    *start = *end = offset;
    if (size == 0) return;
    Breaks breaks(text, UBRK_WORD);
    if (!breaks.Ok()) return;
    if (offset == size) offset = breaks.Preceding(size);
    *start = breaks.IsBoundary(offset) ? offset : breaks.Preceding(offset);
    const int32_t next = breaks.Following(*start);
    *end = next == UBRK_DONE ? size : next;
}

std::string Sanitize(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length)
    {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.data() + start, static_cast<size_t>(i - start));
    }
    return out;
}

} // namespace text_boundaries
