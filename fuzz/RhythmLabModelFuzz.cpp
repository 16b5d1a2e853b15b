// Any bytes as the "SupR" chunk a Rhythm Lab controller stores its accent model in. A model it accepted must
// write and read back to the same bytes, and then combine, render, re-fit and fill a phrase's rhythm as the
// generator does with it. The phrase is one bar, four when the last byte is 0xA5: a damaged pattern of many
// hits in a short cycle fills each layer over the phrase up to the bound of hits, and a bar still reaches it
// while four bars make every such input take four times as long.
#include "fuzz/FuzzBuffer.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckRhythmLabModel(const uint8_t* data, size_t size, int32_t phraseLength)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    auto model = std::make_unique<SuperRhythm>();
    if (model->Unflatten(&in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    model->Flatten(&first);
    PBuffer again = first.ReadingView();
    SuperRhythm copy;
    if (copy.Unflatten(&again) != 0 || !again.AtEnd()) std::abort();
    PBuffer second;
    copy.Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();

    PhraseNoteList out{PhraseNoteList::kEmpty};
    // Rendering combines the layers first.
    copy.Render(out);
    copy.SetLength(copy.length / 2 + 256);
    copy.Render(out);

    PhraseController controller;
    SetupRhythmLab(&controller);
    controller.accent_model = std::move(model);
    PhraseNoteList rhythm{PhraseNoteList::kEmpty};
    FillRhythmLab(controller, rhythm, phraseLength, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size > (1u << 20)) return 0;
    const int32_t phraseLength = size > 0 && data[size - 1] == 0xA5 ? 4 * 1024 : 1024;
    CheckRhythmLabModel(data, size, phraseLength);
    // Behind a valid tag and version, so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(5 + size);
    const uint32_t tag = FourCC("SupR"); // stored little-endian, as every chunk tag
    std::memcpy(tagged.data(), &tag, 4);
    tagged[4] = SuperRhythm::kChunkVersion;
    if (size > 0) std::memcpy(tagged.data() + 5, data, size);
    CheckRhythmLabModel(tagged.data(), tagged.size(), phraseLength);
    return 0;
}
