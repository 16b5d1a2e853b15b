// Any bytes as the state a host hands the plug-in, from position 0 and from a position the first byte names:
// the chunk reader must keep every answer inside the bytes it was given, and the state bytes it accepts go
// through the song reader as the editor's restore does.
#include "model/song/Song.h"
#include "plugin/PluginStateChunk.h"

#include "framework/PBuffer.h"

#include <cstdlib>
#include <span>

namespace
{
void CheckParse(std::span<const uint8_t> bytes, int32_t start)
{
    const ParsedStateChunk parsed = ParseStateChunk(bytes, start);
    if (parsed.result < -1) std::abort();
    if (parsed.result <= 0) return;
    if (parsed.stateLength < 0 || parsed.stateStart < start ||
        static_cast<int64_t>(parsed.stateStart) + parsed.stateLength != parsed.result ||
        static_cast<size_t>(parsed.result) > bytes.size())
        std::abort();
    if (parsed.stateLength < 2) return;
    PBuffer body = PBuffer::Borrow(bytes.data() + parsed.stateStart, parsed.stateLength);
    Song song;
    song.Unflatten(&body);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    CheckParse(bytes, 0);
    if (size > 0) CheckParse(bytes, static_cast<int32_t>(data[0]) - 8);
    return 0;
}
