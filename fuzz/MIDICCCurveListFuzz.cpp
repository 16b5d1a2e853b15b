// Any bytes as an "MCCs" chunk, on their own and behind a valid header. The reader must stay inside the
// bytes, and a list it accepted must write and read back to the same bytes, and so must a copy of it.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/Chunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void ReadAndRewriteCurves(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    MIDICCCurveList list;
    const int32_t result = list.Unflatten(&in);
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    if (result != 0) return;

    PBuffer first;
    list.Flatten(&first);
    PBuffer firstIn = first.ReadingView();
    MIDICCCurveList again;
    if (again.Unflatten(&firstIn) != 0) std::abort();
    if (!firstIn.AtEnd()) std::abort();
    PBuffer second;
    again.Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();

    const MIDICCCurveList copy(again);
    PBuffer third;
    copy.Flatten(&third);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(third)) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ReadAndRewriteCurves(data, size);

    PBuffer header;
    chunk::WriteHeader(&header, chunk::kCurveList, chunk::VersionWidth::Int32,
                       MIDICCCurveList::kChunkVersion);
    std::vector<uint8_t> tagged(static_cast<size_t>(header.Length()) + size);
    std::memcpy(tagged.data(), header.Data(), static_cast<size_t>(header.Length()));
    if (size > 0) std::memcpy(tagged.data() + header.Length(), data, size);
    ReadAndRewriteCurves(tagged.data(), tagged.size());
    return 0;
}
