#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// One value of the editor's name/value maps: a tagged union whose kind byte is what readers of the maps
// switch on. A value that holds nothing has the kind 255.
class TaggedValue
{
public:
    using Words2 = std::array<uint32_t, 2>;
    using Words4 = std::array<uint32_t, 4>;
    using Vector = std::vector<uint32_t>;

    static constexpr uint8_t kNothing = 0xFF;

    TaggedValue() = default;
    template <typename T> explicit TaggedValue(T value) : fValue(std::move(value)) {}

    // 0 to 9 the integers and floats (int8, int16, int32, int64, uint8 … uint64, float, double), 10 text,
    // 12 two 32-bit words, 13 four, 14 byte block, 15 vector; kNothing when empty.
    uint8_t Kind() const;
    bool HoldsNothing() const { return fValue.index() == 0; }
    // Frees what the value owns; it then holds nothing.
    void Destroy() { fValue = std::monostate{}; }

    template <typename T> const T* Get() const { return std::get_if<T>(&fValue); }

    using Storage = std::variant<std::monostate, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                                 uint32_t, uint64_t, float, double, PString, Words2, Words4, PBuffer, Vector>;
    const Storage& Value() const { return fValue; }

private:
    Storage fValue;
};

// FNV-1a over the text's bytes (taken unsigned) from seed. The song's KeyedValueTable hashes each byte as a
// signed character, which differs for bytes above 127, so the two are kept apart.
uint32_t NameHash(std::string_view text, uint32_t seed = 0x811C9DC5u);

// Map from the hash of a name; two names of one hash share an entry, and the names are not kept.
using HashedValueMap = std::unordered_map<uint32_t, TaggedValue>;
// Map from the name itself (a scene's properties).
using NamedValueMap = std::map<std::string, TaggedValue>;

bool HashedMapContains(const HashedValueMap& map, std::string_view name);
// The slot for name, inserted holding nothing when missing.
TaggedValue& HashedMapSlot(HashedValueMap& map, std::string_view name);

// The readers' conversions. A null slot gives 0 (or the empty text); a value that holds nothing throws
// std::bad_variant_access from the integer conversions, as the caller should have checked.
int32_t TaggedValueToInt32(const TaggedValue* value);
int16_t TaggedValueToInt16(const TaggedValue* value);
int8_t TaggedValueToInt8(const TaggedValue* value);
PString TaggedValueToString(const TaggedValue* value);

// Empties map and reads its flat form from the buffer's cursor: a uint32 count, then per entry a
// NUL-terminated name, a type byte 0 to 7 and the value. Short data reads as zeros and empty texts; an entry
// of an unknown type is dropped; a repeated name replaces the earlier value.
void ReadNamedMap(NamedValueMap& map, PBuffer& buffer);
