// Any bytes as a "PhNo" chunk, on their own and behind a valid header. The reader must stay inside the bytes,
// and a note it accepted must write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void ReadAndRewriteEvent(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    PhraseNoteEvent note;
    if (note.Unflatten(&in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    note.Flatten(&first);
    PBuffer firstIn = first.ReadingView();
    PhraseNoteEvent again;
    if (again.Unflatten(&firstIn) != 0) std::abort();
    if (!firstIn.AtEnd()) std::abort();
    PBuffer second;
    again.Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();

    // Copies carry what is stored.
    const PhraseNoteEvent copy(again);
    PBuffer third;
    copy.Flatten(&third);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(third)) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ReadAndRewriteEvent(data, size);

    // Behind tag and version, so that most inputs reach the fields and the curve list.
    PBuffer header;
    chunk::WriteHeader(&header, chunk::kPhraseNote, chunk::VersionWidth::Int32,
                       PhraseNoteEvent::kChunkVersion);
    std::vector<uint8_t> tagged(static_cast<size_t>(header.Length()) + size);
    std::memcpy(tagged.data(), header.Data(), static_cast<size_t>(header.Length()));
    if (size > 0) std::memcpy(tagged.data() + header.Length(), data, size);
    ReadAndRewriteEvent(tagged.data(), tagged.size());
    return 0;
}
