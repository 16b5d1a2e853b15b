#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class PBuffer;

// One value of a KeyedValueTable. The alternatives follow the stored type codes (see KeyedValueTable), so a
// value read from a table is written back with the kind it came with.
using KeyedByteBlock = std::vector<uint8_t>;
using KeyedValue = std::variant<int32_t,        // 0
                                int64_t,        // 1
                                float,          // 2
                                double,         // 3
                                PString,        // 4 text
                                PPoint,         // 5
                                PRect,          // 6
                                KeyedByteBlock, // 7
                                bool,           // 8
                                int16_t,        // 9
                                uint8_t,        // 10
                                uint16_t,       // 11
                                uint32_t,       // 12
                                uint64_t>;      // 13

// A map from the FNV-1a hash of a key name to one tagged value: the song keeps its editor state in two of
// them so that readers carry keys they do not know and keys can be added without changing the file.
//
// Entries keep the order they were first stored in, so a table read and written again gives the same bytes.
// Stored form: int32 entry count, then per entry int32 key, uint8 type code (the KeyedValue index) and the
// payload (text with its zero byte; point and rectangle as 32-bit floats; byte block as int32 length and
// bytes).
class KeyedValueTable
{
public:
    using Key = uint32_t;

    // FNV-1a over the name's bytes, each taken as a signed character (the same as the usual FNV-1a for
    // ASCII names).
    static constexpr Key KeyOf(std::string_view name)
    {
        uint32_t hash = 0x811C9DC5u;
        for (char c : name)
        {
            hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
            hash *= 0x01000193u;
        }
        return hash;
    }

    int32_t CountEntries() const { return static_cast<int32_t>(fEntries.size()); }
    bool IsEmpty() const { return fEntries.empty(); }
    void MakeEmpty() { fEntries.clear(); }

    // The value under key (or name); null when absent.
    const KeyedValue* Find(Key key) const;
    const KeyedValue* Find(std::string_view name) const { return Find(KeyOf(name)); }

    // Stores value under key, replacing any earlier value of any kind.
    void Set(Key key, KeyedValue value);
    void Set(std::string_view name, KeyedValue value) { Set(KeyOf(name), std::move(value)); }
    // The text as a text value; null stores "".
    void SetText(std::string_view name, const char* text);
    void SetText(std::string_view name, const PString& text) { Set(name, KeyedValue(text)); }
    bool Remove(Key key);

    // The value under name when it has kind T; fallback otherwise.
    template <typename T> T Get(std::string_view name, T fallback) const
    {
        const KeyedValue* value = Find(name);
        if (value != nullptr)
            if (const T* typed = std::get_if<T>(value)) return *typed;
        return fallback;
    }

    // Entries in stored order.
    const std::vector<std::pair<Key, KeyedValue>>& Entries() const { return fEntries; }

    // Appends the stored form.
    void Write(PBuffer* out) const;
    // Empties the table and reads the stored form at the cursor. Reading cannot fail: data that ends early
    // reads as zeros (an entry cut off reads as key 0 with the int32 value 0), an unknown type code ends its
    // entry without a payload, and a byte block whose length does not fit the data is empty. Returns 0.
    int32_t Read(PBuffer* in);

    friend bool operator==(const KeyedValueTable& a, const KeyedValueTable& b);

private:
    std::vector<std::pair<Key, KeyedValue>> fEntries;
};

// The kind codes of the stored form.
namespace keyed_value_type
{
inline constexpr uint8_t kInt32 = 0;
inline constexpr uint8_t kInt64 = 1;
inline constexpr uint8_t kFloat32 = 2;
inline constexpr uint8_t kFloat64 = 3;
inline constexpr uint8_t kText = 4;
inline constexpr uint8_t kPoint = 5;
inline constexpr uint8_t kRect = 6;
inline constexpr uint8_t kByteBlock = 7;
inline constexpr uint8_t kBool = 8;
inline constexpr uint8_t kInt16 = 9;
inline constexpr uint8_t kUInt8 = 10;
inline constexpr uint8_t kUInt16 = 11;
inline constexpr uint8_t kUInt32 = 12;
inline constexpr uint8_t kUInt64 = 13;
} // namespace keyed_value_type
