/*
 * Keeps a list of unique keys with typed values and moves it to and from a byte buffer. Write
 * stores a count and then key, type byte and payload for each entry; Read rebuilds the table from
 * the same layout through Set. The type byte is the index of the value's alternative in
 * KeyedValue, so WritePayload, ReadPayload and the order of those alternatives have to agree.
 * Lookups search the entries one by one.
 */
#include "model/song/KeyedValueTable.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace
{
// Floats travel as their bits: a stored NaN or negative zero comes back as it went.
void AddFloatBits(PBuffer* out, float value)
{
    out->AddUInt32(std::bit_cast<uint32_t>(value));
}
float ReadFloatBits(PBuffer* in)
{
    return std::bit_cast<float>(chunk::ReadUInt32(in));
}

// The static type each case returns selects the alternative in KeyedValue, so it has to be the
// exact type belonging to the type number. Otherwise the entry would be written back under another
// type.
KeyedValue ReadPayload(PBuffer* in, uint8_t type)
{
    using namespace keyed_value_type;
    switch (type)
    {
    case kInt32:
        return chunk::ReadInt32(in);
    case kInt64:
        return chunk::ReadInt64(in);
    case kFloat32:
        return ReadFloatBits(in);
    case kFloat64:
        return std::bit_cast<double>(chunk::ReadUInt64(in));
    case kText:
    {
        PString text;
        chunk::ReadString(in, text);
        return text;
    }
    case kPoint:
    {
        PPoint point;
        // Separate statements fix the order of the reads; x comes before y as in WritePayload.
        point.x = ReadFloatBits(in);
        point.y = ReadFloatBits(in);
        return point;
    }
    case kRect:
    {
        PRect rect;
        rect.left = ReadFloatBits(in);
        rect.top = ReadFloatBits(in);
        rect.right = ReadFloatBits(in);
        rect.bottom = ReadFloatBits(in);
        return rect;
    }
    case kByteBlock:
    {
        PBuffer block;
        KeyedByteBlock bytes;
        // A block that is empty or fails to read gives an empty byte block, and the entry itself
        // is still kept.
        if (in->ReadSizedBlock(block) == 0 && block.Length() > 0)
            bytes.assign(block.Data(), block.Data() + block.Length());
        return bytes;
    }
    case kBool:
        // Any byte other than 0 reads as true and is written back as 1.
        return chunk::ReadUInt8(in) != 0;
    case kInt16:
        return chunk::ReadInt16(in);
    case kUInt8:
        return chunk::ReadUInt8(in);
    case kUInt16:
        return chunk::ReadUInt16(in);
    case kUInt32:
        return chunk::ReadUInt32(in);
    // Stands for uint64 alone, because Read lets no higher type number through.
    default:
        return chunk::ReadUInt64(in);
    }
}

// Writes the bare payload; key and type byte come from Write. The branches test exact types, so an
// int16 is not widened to int32. The final else is meant for uint64, so a new alternative needs a
// branch of its own here and a case in ReadPayload.
void WritePayload(PBuffer* out, const KeyedValue& value)
{
    std::visit(
        [out](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>)
                out->AddInt32(v);
            else if constexpr (std::is_same_v<T, int64_t>)
                out->AddInt64(v);
            else if constexpr (std::is_same_v<T, float>)
                AddFloatBits(out, v);
            else if constexpr (std::is_same_v<T, double>)
                out->AddUInt64(std::bit_cast<uint64_t>(v));
            else if constexpr (std::is_same_v<T, PString>)
                out->AppendString(v);
            else if constexpr (std::is_same_v<T, PPoint>)
            {
                AddFloatBits(out, v.x);
                AddFloatBits(out, v.y);
            }
            else if constexpr (std::is_same_v<T, PRect>)
            {
                AddFloatBits(out, v.left);
                AddFloatBits(out, v.top);
                AddFloatBits(out, v.right);
                AddFloatBits(out, v.bottom);
            }
            else if constexpr (std::is_same_v<T, KeyedByteBlock>)
            {
                // The size goes first so that the reader knows where the block ends; an empty
                // block is just a size of 0.
                out->AddInt32(static_cast<int32_t>(v.size()));
                if (!v.empty()) out->AddBytes(v.data(), static_cast<int32_t>(v.size()));
            }
            else if constexpr (std::is_same_v<T, bool>)
                out->AddUInt8(v ? 1 : 0);
            else if constexpr (std::is_same_v<T, int16_t>)
                out->AddInt16(v);
            else if constexpr (std::is_same_v<T, uint8_t>)
                out->AddUInt8(v);
            else if constexpr (std::is_same_v<T, uint16_t>)
                out->AddUInt16(v);
            else if constexpr (std::is_same_v<T, uint32_t>)
                out->AddUInt32(v);
            else
                out->AddUInt64(v);
        },
        value);
}

// Bitwise for floats, so that a table equals its own read-back even when it holds a NaN.
bool SameValue(const KeyedValue& a, const KeyedValue& b)
{
    // Values of different types are never equal, even int32 5 and int64 5. The check also protects
    // std::get below, which throws when b holds another alternative.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            const T& w = std::get<T>(b);
            // Comparing bits also tells 0.0 from -0.0, which == would call equal.
            if constexpr (std::is_same_v<T, float>)
                return std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(w);
            else if constexpr (std::is_same_v<T, double>)
                return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(w);
            else if constexpr (std::is_same_v<T, PPoint>)
                return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(w);
            else if constexpr (std::is_same_v<T, PRect>)
                return std::bit_cast<uint32_t>(v.left) == std::bit_cast<uint32_t>(w.left) &&
                       std::bit_cast<uint32_t>(v.top) == std::bit_cast<uint32_t>(w.top) &&
                       std::bit_cast<uint32_t>(v.right) == std::bit_cast<uint32_t>(w.right) &&
                       std::bit_cast<uint32_t>(v.bottom) == std::bit_cast<uint32_t>(w.bottom);
            else
                return v == w;
        },
        a);
}
} // namespace

// Returns null for an unknown key. The pointer leads into the table's own storage, so it should
// not be held across a Set, Remove or Read.
const KeyedValue* KeyedValueTable::Find(Key key) const
{
    for (const auto& [k, value] : fEntries)
        if (k == key) return &value;
    return nullptr;
}

// An existing key keeps its place in the list and may change its type; a new one goes to the end.
// This is what keeps keys unique.
void KeyedValueTable::Set(Key key, KeyedValue value)
{
    for (auto& [k, stored] : fEntries)
        if (k == key)
        {
            stored = std::move(value);
            return;
        }
    fEntries.emplace_back(key, std::move(value));
}

void KeyedValueTable::SetText(std::string_view name, const char* text)
{
    PString copy; // a PString made from a bare pointer would only borrow it
    // Null text is stored as an empty string, so the key exists afterwards in either case.
    copy.SetTo(text != nullptr ? text : "");
    Set(name, KeyedValue(std::move(copy)));
}

// Returns whether the key was there. Erasing one entry is enough, as Set never adds a key twice.
bool KeyedValueTable::Remove(Key key)
{
    auto it = std::find_if(fEntries.begin(), fEntries.end(), [key](const auto& e) { return e.first == key; });
    if (it == fEntries.end()) return false;
    fEntries.erase(it);
    return true;
}

void KeyedValueTable::Write(PBuffer* out) const
{
    out->AddInt32(static_cast<int32_t>(fEntries.size()));
    for (const auto& [key, value] : fEntries)
    {
        out->AddUInt32(key);
        // Stored data depends on this index: reordering the alternatives of KeyedValue would
        // change the meaning of tables already written.
        out->AddUInt8(static_cast<uint8_t>(value.index()));
        WritePayload(out, value);
    }
}

int32_t KeyedValueTable::Read(PBuffer* in)
{
    // Old entries go first, so a buffer already at its end leaves an empty table. A count of 0 or
    // below does the same.
    fEntries.clear();
    if (in->AtEnd()) return 0;
    const int32_t count = chunk::ReadInt32(in);
    for (int32_t i = 0; i < count; ++i)
    {
        if (in->AtEnd())
        {
            // Every entry past the end reads as key 0 with the int32 value 0, each replacing the one before:
            // one is as good as all of them, and a huge stored count costs nothing.
            Set(0, KeyedValue(int32_t{0}));
            break;
        }
        const Key key = chunk::ReadUInt32(in);
        const uint8_t type = chunk::ReadUInt8(in);
        if (type > keyed_value_type::kUInt64) continue;
        // Going through Set means a repeated key keeps its last value, so the table can end up
        // smaller than the stored count.
        Set(key, ReadPayload(in, type));
    }
    return 0;
}

// The order of entries does not matter. With equal sizes and unique keys, finding every entry of a
// in b is enough; b needs no search of its own.
bool operator==(const KeyedValueTable& a, const KeyedValueTable& b)
{
    if (a.fEntries.size() != b.fEntries.size()) return false;
    for (const auto& [key, value] : a.fEntries)
    {
        const KeyedValue* other = b.Find(key);
        if (other == nullptr || !SameValue(value, *other)) return false;
    }
    return true;
}
