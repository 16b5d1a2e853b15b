// Any bytes as an "nlst" chunk (tagged events, untagged older records, or a mix). The reader must stay inside
// the bytes and bound what it allocates; a list it accepted must write, read back whole, and write again to
// the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    PhraseNoteList list(PhraseNoteList::kEmpty);
    if (list.Unflatten(in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    list.Flatten(first);
    PBuffer view = first.ReadingView();
    PhraseNoteList copy(PhraseNoteList::kEmpty);
    if (copy.Unflatten(view) != 0) std::abort();
    if (view.Length() != first.Length()) std::abort(); // read exactly what was written
    if (copy.CountEvents() != list.CountEvents() || copy.length != list.length) std::abort();
    PBuffer second;
    copy.Flatten(second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    return 0;
}
