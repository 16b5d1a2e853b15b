#include "model/phrase/Chunk.h"

#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <cstring>
#include <type_traits>

namespace chunk
{
namespace
{
template <typename T> T ReadValue(PBuffer* in)
{
    if (in == nullptr) return T{};
    if (in->Remaining() < static_cast<int32_t>(sizeof(T)))
    {
        in->NoteShortRead();
        return T{};
    }
    uint64_t bits = 0;
    const uint8_t* at = in->Data() + in->Length();
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    in->SetLength(in->Length() + static_cast<int32_t>(sizeof(T)));
    if constexpr (std::is_same_v<T, float>)
    {
        const uint32_t narrow = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &narrow, sizeof value);
        return value;
    }
    else
    {
        return static_cast<T>(bits);
    }
}
} // namespace

void WriteHeader(PBuffer* out, uint32_t tag, VersionWidth width, int32_t version)
{
    out->AddUInt32(tag);
    switch (width)
    {
    case VersionWidth::Byte:
        out->AddUInt8(static_cast<uint8_t>(version));
        break;
    case VersionWidth::Int16:
        out->AddInt16(static_cast<int16_t>(version));
        break;
    case VersionWidth::Int32:
        out->AddInt32(version);
        break;
    }
}

bool ReadHeader(PBuffer* in, uint32_t tag, VersionWidth width, int32_t* version)
{
    *version = 0;
    if (in == nullptr) return false;
    // A chunk expected where the data end (or inside its tag) is one cut short.
    if (in->Remaining() < 4)
    {
        in->NoteShortRead();
        return false;
    }
    if (ReadUInt32(in) != tag) return false;
    if (in->AtEnd())
    {
        in->NoteShortRead();
        return false;
    }
    switch (width)
    {
    case VersionWidth::Byte:
        *version = ReadUInt8(in);
        break;
    case VersionWidth::Int16:
        *version = ReadInt16(in);
        break;
    case VersionWidth::Int32:
        *version = ReadInt32(in);
        break;
    }
    return true;
}

int32_t ReadInt32(PBuffer* in)
{
    return ReadValue<int32_t>(in);
}
uint32_t ReadUInt32(PBuffer* in)
{
    return ReadValue<uint32_t>(in);
}
int16_t ReadInt16(PBuffer* in)
{
    return ReadValue<int16_t>(in);
}
uint16_t ReadUInt16(PBuffer* in)
{
    return ReadValue<uint16_t>(in);
}
uint8_t ReadUInt8(PBuffer* in)
{
    return ReadValue<uint8_t>(in);
}
int8_t ReadInt8(PBuffer* in)
{
    return ReadValue<int8_t>(in);
}
float ReadFloat(PBuffer* in)
{
    return ReadValue<float>(in);
}
int64_t ReadInt64(PBuffer* in)
{
    return ReadValue<int64_t>(in);
}
uint64_t ReadUInt64(PBuffer* in)
{
    return ReadValue<uint64_t>(in);
}

void ReadString(PBuffer* in, PString& out)
{
    if (in == nullptr || in->AtEnd())
    {
        if (in != nullptr) in->NoteShortRead();
        out.SetTo("");
        return;
    }
    in->ReadString(out);
}

bool PeekInt32(const PBuffer* in, int32_t* out)
{
    *out = 0;
    if (in == nullptr || in->Remaining() < 4) return false;
    const uint8_t* at = in->Data() + in->Length();
    *out = static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                                uint32_t(at[3]) << 24);
    return true;
}

bool NextTagIs(const PBuffer* in, uint32_t tag)
{
    int32_t next = 0;
    return PeekInt32(in, &next) && static_cast<uint32_t>(next) == tag;
}

void PeekNameBehindHeader(const PBuffer* in, PString& out)
{
    out.SetTo("");
    if (in == nullptr || in->Remaining() <= 5) return;
    const char* start = reinterpret_cast<const char*>(in->Data() + in->Length() + 5);
    const int32_t room = in->Remaining() - 5;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(room));
    const int32_t length =
        zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - start) : room;
    out.SetTo(start, length);
}
} // namespace chunk
