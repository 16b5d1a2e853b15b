#pragma once

#include "framework/FourCC.h"

#include <cstdint>
#include <span>

class IByteChunk;

// The plug-in's state in the host's project: a magic, the editor window's geometry, the length L of the
// state bytes and the bytes (the flattened song). Integers are little-endian int32; the magic is the
// four-character code as such an integer.
namespace state_chunk
{
constexpr uint32_t kMagic = FourCC("VQ50");
// The older form: no geometry, L follows the magic.
constexpr uint32_t kOlderMagic = FourCC("VelQ");
} // namespace state_chunk

struct StateGeometry
{
    int32_t width = 600;
    int32_t height = 400;
    int32_t left = 0;
    int32_t top = 0;
};

// What a chunk holds from a start position. result: the position after the state; 0 for a chunk that is not
// ours; -1 for a truncated one (or a length that is negative or passes the end).
struct ParsedStateChunk
{
    int32_t result = 0;
    // A 'VQ50' chunk's geometry, defaults from the first field missing on.
    bool hasGeometry = false;
    StateGeometry geometry;
    // The state bytes (within the chunk) when result > 0.
    int32_t stateStart = 0;
    int32_t stateLength = 0;
};

ParsedStateChunk ParseStateChunk(std::span<const uint8_t> chunk, int32_t start);
void AppendStateChunk(IByteChunk& chunk, const StateGeometry& geometry, std::span<const uint8_t> state);
