// Any bytes as the two records a track stores for its instrument: a "drm0" drum map chunk and a plug-in
// instance record. The readers must stay inside the bytes, and a drum map they accepted must write and read
// back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "library/DrumMap.h"
#include "library/InstrumentManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void CheckDrumMap(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    drummap map;
    if (map.Unflatten(&in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    map.Flatten(&first);
    PBuffer again = first.ReadingView();
    drummap copy;
    if (copy.Unflatten(&again) != 0 || !again.AtEnd()) std::abort();
    PBuffer second;
    copy.Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
}

void CheckInstanceRecord(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    instrument_id id = 1;
    InstrumentManager::Get()->UnflattenContext(&id, &in);
    if (id != 0 || in.Length() > static_cast<int32_t>(size)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CheckDrumMap(data, size);
    CheckInstanceRecord(data, size);
    // Behind a valid tag (and version), so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(5 + size);
    const uint32_t drumTag = drummap::kChunkTag;
    std::memcpy(tagged.data(), &drumTag, 4);
    if (size > 0) std::memcpy(tagged.data() + 4, data, size);
    CheckDrumMap(tagged.data(), 4 + size);
    const uint32_t instanceTag = InstrumentManager::kInstanceTag;
    std::memcpy(tagged.data(), &instanceTag, 4);
    tagged[4] = InstrumentManager::kVersion;
    if (size > 0) std::memcpy(tagged.data() + 5, data, size);
    CheckInstanceRecord(tagged.data(), tagged.size());
    return 0;
}
