// Any bytes as the "SupR" chunk a Rhythm Lab controller stores its accent model in. A model it accepted must
// write and read back to the same bytes, and then combine, render, re-fit and fill a phrase's rhythm as the
// generator does with it. A damaged pattern of many hits in a short cycle fills each layer up to the
// program's bound of a hundred thousand hits within a bar, and each such input then took tens of milliseconds
// under the fuzz build's checks; the work is that of the hits, and the fuzzer kept and mutated such inputs
// for the features they reach. So a model is fitted to no longer a span than tiles a layer with about
// kFuzzLayerHits hits: every path of the combination and the draw is reached on fewer hits, the storage for
// many notes among them. Only an input whose last byte is 0xA5 fills four bars up to the program's own bound,
// so that the bound stays reached; the dense bar itself is the model's tests' and benchmarks'
// (RhythmLabBench).
#include "fuzz/FuzzBuffer.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int64_t kFuzzLayerHits = 7168;

// length, or less where a layer's preset or pattern tiled over it would make more than about kFuzzLayerHits
// hits (each cycle of the pattern adds its hits); unbounded keeps it.
int32_t FittedLength(const SuperRhythm& model, int32_t length, bool unbounded)
{
    if (unbounded || length <= 1) return length;
    int64_t fitted = length;
    for (int i = 0; i < SuperRhythm::kLayerCount; ++i)
    {
        const auto layer = static_cast<size_t>(i);
        const RhythmLabPreset* preset = model.presets[layer];
        const PhraseNoteList& pattern = model.custom_patterns[layer];
        const int64_t count =
            preset != nullptr ? static_cast<int64_t>(preset->Steps().size()) : pattern.CountEvents();
        const int64_t cycle = preset != nullptr ? preset->length : pattern.length;
        if (count > 0 && cycle > 0) fitted = std::min(fitted, kFuzzLayerHits / count * cycle);
    }
    return static_cast<int32_t>(std::max<int64_t>(fitted, 1));
}

void CheckRhythmLabModel(const uint8_t* data, size_t size, int32_t phraseLength, bool unbounded)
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
    copy.SetLength(FittedLength(copy, copy.length / 2 + 256, unbounded));
    copy.Render(out);

    const int32_t fill = FittedLength(*model, phraseLength, unbounded);
    PhraseController controller;
    SetupRhythmLab(&controller);
    controller.accent_model = std::move(model);
    PhraseNoteList rhythm{PhraseNoteList::kEmpty};
    FillRhythmLab(controller, rhythm, fill, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size > (1u << 20)) return 0;
    const bool unbounded = size > 0 && data[size - 1] == 0xA5;
    const int32_t phraseLength = unbounded ? 4 * 1024 : 1024;
    CheckRhythmLabModel(data, size, phraseLength, unbounded);
    // Behind a valid tag and version, so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(5 + size);
    const uint32_t tag = FourCC("SupR"); // stored little-endian, as every chunk tag
    std::memcpy(tagged.data(), &tag, 4);
    tagged[4] = SuperRhythm::kChunkVersion;
    if (size > 0) std::memcpy(tagged.data() + 5, data, size);
    CheckRhythmLabModel(tagged.data(), tagged.size(), phraseLength, unbounded);
    return 0;
}
