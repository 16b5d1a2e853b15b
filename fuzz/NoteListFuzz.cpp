// Any bytes as an "NLst" chunk. The reader must stay inside the bytes, and a list it accepted must write and
// read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/melody/NoteList.h"
#include "model/phrase/Chunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void CheckNoteList(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    NoteList list;
    if (list.Unflatten(in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    list.Flatten(first);
    PBuffer again = first.ReadingView();
    NoteList copy;
    if (copy.Unflatten(again) != 0) std::abort();
    PBuffer second;
    copy.Flatten(second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CheckNoteList(data, size);
    // Behind a valid tag, so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(4 + size);
    const uint32_t tag = chunk::kNoteList;
    std::memcpy(tagged.data(), &tag, 4);
    if (size > 0) std::memcpy(tagged.data() + 4, data, size);
    CheckNoteList(tagged.data(), tagged.size());
    return 0;
}
