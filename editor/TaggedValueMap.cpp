#include "editor/TaggedValueMap.h"

#include <cmath>

uint8_t TaggedValue::Kind() const
{
    // The storage's alternatives are in kind order, with no alternative for kind 11.
    static constexpr uint8_t kKinds[] = {kNothing, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
    return kKinds[fValue.index()];
}

uint32_t NameHash(std::string_view text, uint32_t seed)
{
    uint32_t hash = seed;
    for (char c : text)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool HashedMapContains(const HashedValueMap& map, std::string_view name)
{
    return map.count(NameHash(name)) != 0;
}

TaggedValue& HashedMapSlot(HashedValueMap& map, std::string_view name)
{
    return map[NameHash(name)];
}

namespace
{
// The integer conversions share one rule: integers keep their low bits (small signed kinds sign-extended,
// small unsigned ones zero-extended), floats are cut towards zero, everything else is 0.
template <typename Result> Result ConvertTaggedInteger(const TaggedValue* value)
{
    if (value == nullptr) return 0;
    if (value->HoldsNothing()) throw std::bad_variant_access();
    return std::visit(
        [](const auto& held) -> Result
        {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_integral_v<Held>)
                return static_cast<Result>(held);
            else if constexpr (std::is_floating_point_v<Held>)
            {
                // Out of range and not-a-number give 0 rather than undefined behaviour.
                if (!(std::fabs(held) < 9.2e18)) return 0;
                return static_cast<Result>(static_cast<int64_t>(std::trunc(held)));
            }
            else
                return 0;
        },
        value->Value());
}
} // namespace

int32_t TaggedValueToInt32(const TaggedValue* value)
{
    return ConvertTaggedInteger<int32_t>(value);
}

int16_t TaggedValueToInt16(const TaggedValue* value)
{
    return ConvertTaggedInteger<int16_t>(value);
}

int8_t TaggedValueToInt8(const TaggedValue* value)
{
    return ConvertTaggedInteger<int8_t>(value);
}

PString TaggedValueToString(const TaggedValue* value)
{
    if (value == nullptr) return PString();
    const PString* text = value->Get<PString>();
    return text != nullptr ? *text : PString();
}

namespace
{
TaggedValue ReadNamedMapValue(uint8_t type, PBuffer& buffer)
{
    switch (type)
    {
    case 0:
    {
        int32_t v = 0;
        buffer.ReadInt32(&v);
        return TaggedValue(v);
    }
    case 1:
    {
        int64_t v = 0;
        buffer.ReadInt64(&v);
        return TaggedValue(v);
    }
    case 2:
    {
        float v = 0;
        buffer.ReadFloat(&v);
        return TaggedValue(v);
    }
    case 3:
    {
        double v = 0;
        buffer.ReadDouble(&v);
        return TaggedValue(v);
    }
    case 4:
    {
        PString text;
        buffer.ReadString(text);
        return TaggedValue(std::move(text));
    }
    case 5:
    {
        TaggedValue::Words2 words{};
        for (uint32_t& word : words)
            buffer.ReadUInt32(&word);
        return TaggedValue(words);
    }
    case 6:
    {
        TaggedValue::Words4 words{};
        for (uint32_t& word : words)
            buffer.ReadUInt32(&word);
        return TaggedValue(words);
    }
    default:
    {
        uint32_t length = 0;
        buffer.ReadUInt32(&length);
        PBuffer block;
        // A length that runs past the data is no block: nothing is taken, and the reading ends there.
        if (length > static_cast<uint32_t>(buffer.Remaining()))
            buffer.Skip(buffer.Remaining());
        else if (length > 0)
        {
            block.AddBytes(buffer.Data() + buffer.Length(), static_cast<int32_t>(length));
            buffer.Skip(static_cast<int32_t>(length));
        }
        return TaggedValue(std::move(block));
    }
    }
}
} // namespace

void ReadNamedMap(NamedValueMap& map, PBuffer& buffer)
{
    map.clear();
    uint32_t count = 0;
    buffer.ReadUInt32(&count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Every entry past the end reads as the empty name with a 32-bit zero, each replacing the one
        // before, so one such entry gives the whole rest of the count.
        const bool pastEnd = buffer.AtEnd();
        PString name;
        buffer.ReadString(name);
        uint8_t type = 0;
        buffer.ReadUInt8(&type);
        if (type > 7) continue;
        TaggedValue value = ReadNamedMapValue(type, buffer);
        map[std::string(name.String())] = std::move(value);
        if (pastEnd) break;
    }
}
