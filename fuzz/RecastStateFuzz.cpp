// Any bytes as the recaster's state chunk "MRcs". A state it accepted must write and read back to the same
// bytes, and the restored notes must stand a recast.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckRecastState(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    RecastEngine engine;
    RecastRestoredState restored;
    if (UnflattenRecastState(engine, in, restored) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    ApplyRecastState(engine, restored);

    PBuffer first;
    FlattenRecastState(engine, first);
    PBuffer again = first.ReadingView();
    RecastEngine copy;
    RecastRestoredState copied;
    if (UnflattenRecastState(copy, again, copied) != 0) std::abort();
    ApplyRecastState(copy, copied);
    PBuffer second;
    FlattenRecastState(copy, second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    // A hostile chunk may hold many notes: keep the recast short. The reader has brought the stored rhythm
    // choices into their range, as the page offers them.
    if (copy.GetNotes().CountEvents() <= 512)
    {
        copy.RemoveShortNotes(false);
        copy.DisplaceRhythm(false, false);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CheckRecastState(data, size);
    // Behind a valid tag and version, so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(8 + size);
    PBuffer head;
    head.AddUInt32(kRecastStateTag);
    head.AddInt32(kRecastStateVersion);
    std::memcpy(tagged.data(), head.Data(), 8);
    if (size > 0) std::memcpy(tagged.data() + 8, data, size);
    CheckRecastState(tagged.data(), tagged.size());
    return 0;
}
