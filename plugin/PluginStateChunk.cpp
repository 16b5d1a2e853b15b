#include "plugin/PluginStateChunk.h"

#include "platform/vst/PlugByteChunk.h"

#include <cstring>

namespace
{
bool ReadChunkInt32(std::span<const uint8_t> chunk, int64_t at, int32_t* out)
{
    if (at < 0 || at + 4 > static_cast<int64_t>(chunk.size())) return false;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | chunk[static_cast<size_t>(at + i)];
    *out = static_cast<int32_t>(value);
    return true;
}

void PutChunkInt32(IByteChunk& chunk, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    chunk.PutBytes(bytes, 4);
}
} // namespace

ParsedStateChunk ParseStateChunk(std::span<const uint8_t> chunk, int32_t start)
{
    ParsedStateChunk parsed;
    int32_t magic = 0;
    if (start < 0 || !ReadChunkInt32(chunk, start, &magic)) return parsed;
    int64_t at = static_cast<int64_t>(start) + 4;
    bool missing = false;
    if (static_cast<uint32_t>(magic) == state_chunk::kMagic)
    {
        parsed.hasGeometry = true;
        int32_t* fields[4] = {&parsed.geometry.width, &parsed.geometry.height, &parsed.geometry.left,
                              &parsed.geometry.top};
        for (int32_t* field : fields)
        {
            // A missing field keeps its default, and so does every field after it.
            if (!missing && ReadChunkInt32(chunk, at, field))
                at += 4;
            else
                missing = true;
        }
    }
    else if (static_cast<uint32_t>(magic) != state_chunk::kOlderMagic)
        return parsed;

    int32_t length = 0;
    if (missing || !ReadChunkInt32(chunk, at, &length))
    {
        parsed.result = -1;
        return parsed;
    }
    at += 4;
    // The length comes from outside: it is checked in 64 bits before anything trusts it.
    if (length < 0 || at + length > static_cast<int64_t>(chunk.size()))
    {
        parsed.result = -1;
        return parsed;
    }
    parsed.stateStart = static_cast<int32_t>(at);
    parsed.stateLength = length;
    parsed.result = static_cast<int32_t>(at + length);
    return parsed;
}

void AppendStateChunk(IByteChunk& chunk, const StateGeometry& geometry, std::span<const uint8_t> state)
{
    PutChunkInt32(chunk, static_cast<int32_t>(state_chunk::kMagic));
    PutChunkInt32(chunk, geometry.width);
    PutChunkInt32(chunk, geometry.height);
    PutChunkInt32(chunk, geometry.left);
    PutChunkInt32(chunk, geometry.top);
    PutChunkInt32(chunk, static_cast<int32_t>(state.size()));
    chunk.PutBytes(state.data(), static_cast<int32_t>(state.size()));
}
