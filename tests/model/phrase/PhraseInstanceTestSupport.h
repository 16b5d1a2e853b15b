#pragma once

#include "framework/PBuffer.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// Pushes def as the newest history state; the instance's own definition stays as it was.
inline void PushDefinition(PhraseInstance& p, const PhraseDef& def)
{
    PhraseDef own;
    own.CopyFrom(p.definition, true);
    p.definition.CopyFrom(def, true);
    p.PushHistory();
    p.definition.CopyFrom(own, true);
}

// Byte builders for hand-written chunks: integers little-endian, texts zero-terminated, tags as the
// four characters read as a big-endian number and stored little-endian.
namespace instance_test
{
using ::View;
using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Tag(const char (&text)[5])
{
    return {uint8_t(text[3]), uint8_t(text[2]), uint8_t(text[1]), uint8_t(text[0])};
}

inline Bytes U8(uint8_t value)
{
    return {value};
}

inline Bytes I16(int32_t value)
{
    const auto v = static_cast<uint16_t>(value);
    return {uint8_t(v), uint8_t(v >> 8)};
}

inline Bytes I32(int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline Bytes Str(std::string_view text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes FlattenOf(const PhraseInstance& instance)
{
    PBuffer out;
    instance.Flatten(&out);
    return WrittenBytes(out);
}
} // namespace instance_test
