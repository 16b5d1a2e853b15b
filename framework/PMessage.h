#pragma once

#include "framework/FourCC.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Context;
class PMessage;
class PString;

// Entry type codes. A message stores, copies and flattens any code; codes not listed here are raw bytes.
namespace message_type
{
constexpr uint32_t Any = FourCC("ANYT"); // only in searches: matches every type
constexpr uint32_t Message = FourCC("MSGG");
constexpr uint32_t String = FourCC("CSTR"); // text and its zero
constexpr uint32_t Int32 = FourCC("LONG");
constexpr uint32_t UInt32 = FourCC("ULNG");
constexpr uint32_t Int64 = FourCC("LLNG");
constexpr uint32_t UInt64 = FourCC("ULLG");
constexpr uint32_t Int16 = FourCC("SHRT");
constexpr uint32_t UInt16 = FourCC("USHT");
constexpr uint32_t Int8 = FourCC("BYTE");
constexpr uint32_t UInt8 = FourCC("UBYT");
constexpr uint32_t Bool = FourCC("BOOL");
constexpr uint32_t Float = FourCC("FLOT");
constexpr uint32_t Double = FourCC("DBLE");
constexpr uint32_t Pointer = FourCC("PNTR"); // a process address: meaningless outside this process
constexpr uint32_t Rect = FourCC("RECT");
constexpr uint32_t Point = FourCC("BPNT");
constexpr uint32_t Offset = FourCC("OFFT");
constexpr uint32_t Raw = FourCC("RAWT");
} // namespace message_type

constexpr uint32_t kFlatMessageMagic = FourCC("PMSG");

// Deepest nesting of messages that a flat block may hold; the reader refuses deeper blocks and the writer
// will not produce them.
constexpr int kMaxFlatMessageDepth = 64;

// Whether 'PNTR' entries take part in flattening and unflattening. Addresses mean something only inside
// the process that wrote them: keep them only for blocks that never leave the process (a looper's
// queue); files, host state and anything read from outside use Drop, the default.
enum class PointerEntries
{
    Drop,
    Keep
};

// One named, typed value. Names hold at most 31 characters.
struct message_entry
{
    uint32_t type = 0;
    uint32_t size = 0; // bytes of data; for 'MSGG' not used
    char name[32] = {};

    // The value's bytes; for 'MSGG' the nested PMessage itself.
    const void* Data() const;
    // The nested message of an 'MSGG' entry, else null.
    PMessage* Message() const { return fMessage.get(); }

    message_entry();
    message_entry(const message_entry& other); // deep copy
    message_entry(message_entry&& other) noexcept;
    message_entry& operator=(const message_entry& other);
    message_entry& operator=(message_entry&& other) noexcept;
    ~message_entry();

private:
    friend class PMessage;
    void SetData(uint32_t type, uint32_t size, const void* data);

    // Texts and raw bytes always get a block of their own, so the pointers that FindString, GetString and
    // FindData hand out survive other entries being added or removed.
    std::unique_ptr<uint8_t[]> fHeap;
    std::unique_ptr<PMessage> fMessage;
    alignas(8) uint8_t fInline[16] = {};
};

// The system's message and property bag: a code and any number of named, typed values. Several entries
// may share a name (also with one type): they form an ordered list read by index. A null name in a search
// matches the empty name. Names are cut to 31 characters when stored, so a search with a longer name
// finds nothing.
class PMessage
{
public:
    uint32_t what = 0;
    std::function<bool(PMessage*, void*)> handler;
    bool (*callback)(void* callbackData, PMessage* message) = nullptr;
    void* callback_data = nullptr;
    Context* target = nullptr; // not owned

    PMessage() = default;
    explicit PMessage(uint32_t what_) : what(what_) {}
    PMessage(const PMessage& other) = default; // deep: entries copy their data and nested messages
    PMessage(PMessage&& other) noexcept = default;
    PMessage& operator=(const PMessage& other);
    PMessage& operator=(PMessage&& other) noexcept = default;
    ~PMessage() = default;

    // Frees every entry; what, handler, callbacks and target stay.
    void MakeEmpty() { fEntries.clear(); }
    int CountEntries() const { return int(fEntries.size()); }
    const message_entry* EntryAt(int position) const;

    // Appends an entry with a copy of the data (never replaces). For 'MSGG', data is a heap-allocated
    // PMessage* and the message takes ownership of it; AddMessage is the type-safe way. Returns -1 and
    // adds nothing for null data with a size, or a null 'MSGG'.
    int AddData(const char* name, uint32_t type, uint32_t size, const void* data);
    int AddData(const char* name, uint32_t type, const void* data, int size);
    // The first entry of this name and type gets the new data (as AddData); without one, AddData.
    int ReplaceData(const char* name, uint32_t type, uint32_t size, const void* data);
    // Removes the index-th entry of this name and type ('ANYT': any type); 0, or -1 when there is none.
    int RemoveData(const char* name, uint32_t type, int index = 0);
    // Removes every entry of this name; 0, or -1 when there was none.
    int RemoveName(const char* name);
    // Whether this message's entries of the name equal other's, in number, order, type and data (nested
    // messages by content).
    bool SameEntries(const char* name, const PMessage& other) const;
    // Gives the name exactly other's entries of it (deep copies, in their order), where this message's first
    // entry of the name stood, or at the end when it had none; other having none removes the name.
    void CopyEntries(const char* name, const PMessage& other);

    int AddString(const char* name, const char* text); // null adds the empty text
    int AddString(const char* name, const PString& text);
    int AddInt8(const char* name, int8_t value) { return AddData(name, message_type::Int8, 1, &value); }
    int AddInt16(const char* name, int16_t value) { return AddData(name, message_type::Int16, 2, &value); }
    int AddInt32(const char* name, int32_t value) { return AddData(name, message_type::Int32, 4, &value); }
    int AddInt64(const char* name, int64_t value) { return AddData(name, message_type::Int64, 8, &value); }
    int AddBool(const char* name, bool value);
    int AddFloat(const char* name, float value) { return AddData(name, message_type::Float, 4, &value); }
    int AddDouble(const char* name, double value) { return AddData(name, message_type::Double, 8, &value); }
    int AddPointer(const char* name, const void* pointer);
    int AddRect(const char* name, const PRect& rect) { return AddData(name, message_type::Rect, 16, &rect); }
    int AddPoint(const char* name, const PPoint& point)
    {
        return AddData(name, message_type::Point, 8, &point);
    }
    int AddMessage(const char* name, const PMessage& message); // adds a deep copy
    int AddMessage(const char* name, std::unique_ptr<PMessage> message);

    int SetString(const char* name, const char* text);
    int SetInt8(const char* name, int8_t value) { return ReplaceData(name, message_type::Int8, 1, &value); }
    int SetInt32(const char* name, int32_t value)
    {
        return ReplaceData(name, message_type::Int32, 4, &value);
    }
    int SetFloat(const char* name, float value) { return ReplaceData(name, message_type::Float, 4, &value); }
    int SetMessage(const char* name, const PMessage* message); // a deep copy; null does nothing (-1)

    // Searches walk the entries in order and stop at the first match.
    int IndexOf(const char* name, uint32_t type, int index = 0) const;
    const message_entry* FindEntry(const char* name, uint32_t type, int index = 0) const;
    int FindData(const char* name, const void** data, uint32_t* size) const; // the first 'RAWT'
    int FindString(const char* name, const char** text, int index = 0) const;
    // These copy the stored value into *value and return 0, or return -1 and leave *value alone. A stored
    // value narrower than the variable fills its low bytes and zeroes the rest; a wider one is cut.
    int FindInt8(const char* name, int8_t* value) const;
    int FindInt16(const char* name, int16_t* value) const;
    int FindInt32(const char* name, int32_t* value, int index = 0) const;
    int FindInt64(const char* name, int64_t* value, int index = 0) const;
    int FindFloat(const char* name, float* value) const;
    int FindPointer(const char* name, void** pointer, int index = 0) const;
    int FindRect(const char* name, PRect* rect) const;
    int FindPoint(const char* name, PPoint* point) const;
    int FindMessage(const char* name, PMessage* message) const; // assigns a deep copy

    // The first value of this name and type, or the type's zero.
    const char* GetString(const char* name, int index = 0) const;
    void* GetPointer(const char* name) const;
    int8_t GetInt8(const char* name) const;
    int16_t GetInt16(const char* name) const;
    int32_t GetInt32(const char* name) const;
    int64_t GetInt64(const char* name) const;
    bool GetBool(const char* name) const;
    float GetFloat(const char* name) const;
    PPoint GetPoint(const char* name) const;

    // With a default: the stored value when there is one of this type; otherwise every entry of the name
    // is removed, the default is added and returned. A null default text adds nothing and returns null.
    const char* GetString(const char* name, const char* defaultText);
    // Keeps GetString (name, 0) on a non-const message from reading as a null default text.
    const char* GetString(const char* name, int index) { return std::as_const(*this).GetString(name, index); }
    int32_t GetInt32(const char* name, int32_t defaultValue);
    float GetFloat(const char* name, float defaultValue);

    // The flat 'PMSG' block, in this machine's byte order. Entries with no data are not written (a data
    // size of 0 would read as the end of the block); 'PNTR' entries only with PointerEntries::Keep.
    size_t FlattenedSize(PointerEntries pointers = PointerEntries::Drop) const;
    // Writes the block into buffer; 0, or -1 when it does not fit in size bytes (nothing is written past
    // size) or the nesting is deeper than kMaxFlatMessageDepth. The total-size word holds the block's
    // own size.
    int Flatten(void* buffer, size_t size, PointerEntries pointers = PointerEntries::Drop) const;
    // The flat block as bytes; empty when the message cannot be flattened.
    std::vector<uint8_t> Flattened(PointerEntries pointers = PointerEntries::Drop) const;

    // Empties the message and reads a flat block of either byte order into it, never reading outside
    // [block, block + size) nor past the block's own total-size word. Returns 0, or -1 for a null or
    // malformed block; on failure the message is left empty. A nested block that is malformed within its
    // own bounds is skipped; nesting deeper than kMaxFlatMessageDepth fails the whole read.
    int Unflatten(const void* block, size_t size, PointerEntries pointers = PointerEntries::Drop);

private:
    template <typename T> int FindValue(const char* name, uint32_t type, T* value, int index = 0) const;
    template <typename T> T GetValue(const char* name, uint32_t type) const;
    message_entry* FindMutable(const char* name, uint32_t type, int index = 0);

    std::vector<message_entry> fEntries;
};

// The text read as consecutive little-endian 32-bit words, the last one filled up with zeros, summed
// modulo 2^32: a stable integer key for a name. "abc" gives 0x00636261; null and "" give 0.
int32_t HashString(const char* text);
