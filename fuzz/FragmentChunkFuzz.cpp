// Any bytes as a "frag" chunk (a composition's structure tree). The reader must stay inside the bytes, refuse
// counts and nesting the data cannot hold, and free what it built on failure; a tree it accepted must write
// and read back. Attaching renames lines by position and recalculates chords, so the bytes are compared from
// the second write on.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/song/SongFragment.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<uint8_t> ReadAttachWrite(const std::vector<uint8_t>& bytes)
{
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    SongFragment root;
    if (root.Unflatten(&in) != 0) std::abort();
    root.AttachToSong(nullptr, nullptr, 0);
    PBuffer out;
    root.Flatten(&out);
    return fuzz_buffer::Bytes(out);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;

    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    SongFragment root;
    if (root.Unflatten(&in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    root.AttachToSong(nullptr, nullptr, 0);

    PBuffer first;
    root.Flatten(&first);
    const std::vector<uint8_t> second = ReadAttachWrite(fuzz_buffer::Bytes(first));
    if (ReadAttachWrite(second) != second) std::abort();
    return 0;
}
