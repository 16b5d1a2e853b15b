// Any bytes as a "chrd" chunk, a "scal" chunk and a chord text. Readers must stay inside the bytes, and what
// a reader accepted must write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

template <typename T> void CheckChunkRoundTrip(const T& value)
{
    PBuffer first;
    value.Flatten(&first);
    PBuffer in = first.ReadingView();
    T copy;
    if (copy.Unflatten(&in) != 0) std::abort();
    PBuffer second;
    copy.Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
}

// The tags, so that the readers get past them often.
void WithTag(const uint8_t* data, size_t size, uint32_t tag, std::vector<uint8_t>& out)
{
    out.resize(4 + size);
    std::memcpy(out.data(), &tag, 4);
    if (size > 0) std::memcpy(out.data() + 4, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> tagged;
    WithTag(data, size, kChordChunkTag, tagged);
    PBuffer chordIn = PBuffer::Borrow(tagged.data(), static_cast<int32_t>(tagged.size()));
    BasicChord chord;
    if (chord.Unflatten(&chordIn) == 0)
    {
        CheckChunkRoundTrip(chord);
        chord.CalculateNotes(nullptr);
    }

    WithTag(data, size, kScaleChunkTag, tagged);
    PBuffer scaleIn = PBuffer::Borrow(tagged.data(), static_cast<int32_t>(tagged.size()));
    Scale scale;
    if (scale.Unflatten(&scaleIn) == 0)
    {
        CheckChunkRoundTrip(scale);
        chord.CalculateNotes(&scale);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    BasicChord named(text.c_str());
    named.CalculateNotes(&scale);
    return 0;
}
