#include "framework/WaveListGuard.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Entry sizes from here up step back or stand still where libsndfile adds them to its place.
constexpr uint32_t kStallingSizes = 0xFFFFFFF0u;
// A walk stops after this many chunks or entries: a real file has a few dozen.
constexpr int32_t kMaxSteps = 100000;

uint32_t Word(const uint8_t* bytes, bool bigEndian)
{
    if (bigEndian)
        return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

bool Is(const uint8_t* bytes, const char (&code)[5])
{
    return std::memcmp(bytes, code, 4) == 0;
}

} // namespace

bool WaveListStallsLibsndfile(const std::function<bool(int64_t at, uint8_t* into, size_t size)>& readAt,
                              int64_t length)
{
    std::array<uint8_t, 12> head{};
    if (length < 12 || !readAt(0, head.data(), head.size())) return false;
    const bool bigEndian = Is(head.data(), "RIFX");
    if (!(Is(head.data(), "RIFF") || Is(head.data(), "RF64") || bigEndian) || !Is(head.data() + 8, "WAVE"))
        return false;
    int32_t steps = 0;
    int64_t at = 12;
    std::array<uint8_t, 8> chunk{};
    while (at + 8 <= length && ++steps < kMaxSteps && readAt(at, chunk.data(), chunk.size()))
    {
        const uint32_t size = Word(chunk.data() + 4, bigEndian);
        const int64_t next = at + 8 + int64_t{size} + (size & 1);
        if (Is(chunk.data(), "LIST"))
        {
            // libsndfile reads the list's type as an entry of four bytes where it knows it ("INFO",
            // "adtl"), and as an entry with a size where it does not; so does this walk.
            const int64_t end = std::min(next, length);
            int64_t entry = at + 8;
            while (entry + 4 <= end && ++steps < kMaxSteps && readAt(entry, chunk.data(), 4))
            {
                if (Is(chunk.data(), "INFO") || Is(chunk.data(), "adtl"))
                {
                    entry += 4;
                    continue;
                }
                if (entry + 8 > end || !readAt(entry + 4, chunk.data() + 4, 4)) break;
                const uint32_t entrySize = Word(chunk.data() + 4, bigEndian);
                if (entrySize >= kStallingSizes) return true;
                entry += 8 + int64_t{entrySize} + (entrySize & 1);
            }
        }
        at = next;
    }
    return false;
}
