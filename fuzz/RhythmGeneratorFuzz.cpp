// A stored rhythm generator, then a run of it on a small phrase. The first byte picks the generator (one of
// the registered rhythm generators, or the Rhythm Mapper), the next four give the phrase length, and the rest
// is read as the generator's "ctrl" chunk over a copy of its template: values out of range, NaN, envelopes
// and length settings as a damaged file holds them. An accepted controller must write and read back to the
// same bytes, and its runs must stay inside the phrase's lists.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Long phrases only make the runs slower, not different: the generators cap what they make.
constexpr int32_t kMaxRhythmTicks = 1 << 16;

std::unique_ptr<PhraseController> RhythmGeneratorTemplate(uint8_t pick)
{
    const int32_t count = CountGeneratorList();
    if (pick % (count + 1) == count)
    {
        auto mapper = std::make_unique<PhraseController>();
        InitializeRhythmMapper(*mapper);
        return mapper;
    }
    return CreateRhythmController(GeneratorListAt(pick % (count + 1))->name.String());
}

void RunRhythmGenerator(PhraseController& controller, int32_t length, uint8_t pick)
{
    PhraseInstance instance;
    instance.length = length;
    instance.start = pick * 97;
    // Something for the Rhythm Mapper to map: a rhythm and source notes in and past the phrase.
    for (int32_t i = 0; i < 6; ++i)
    {
        instance.definition.rhythm.AddEvent(PhraseNoteEvent(i * 160, 120, 60, 100));
        instance.rhythm_map.AddEvent(PhraseNoteEvent(i * 300 - 40, 200, 60 + i, 90));
    }
    instance.rhythm_map.length = length;
    RenderContext context;
    context.signature = {static_cast<uint8_t>(pick % 17), static_cast<uint8_t>(1u << (pick % 6))};
    controller.Run(&instance, context);
    for (const PhraseNoteEvent& event : instance.definition.rhythm.events)
        if (event.length < 0) std::abort();
    if (instance.definition.rhythm.CountEvents() > PhraseNoteList::kMaxStoredEvents) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size < 5 || size > (1u << 20)) return 0;
    const uint8_t pick = data[0];
    int32_t length = 0;
    std::memcpy(&length, data + 1, 4);
    length = std::clamp(length, -kMaxRhythmTicks, kMaxRhythmTicks);

    std::unique_ptr<PhraseController> controller = RhythmGeneratorTemplate(pick);
    PBuffer in = PBuffer::Borrow(data + 5, static_cast<int32_t>(size - 5));
    const bool accepted = controller->Unflatten(&in) == 0;
    if (in.Length() > static_cast<int32_t>(size - 5)) std::abort();
    if (accepted)
    {
        PBuffer first;
        controller->Flatten(&first);
        PBuffer again = first.ReadingView();
        std::unique_ptr<PhraseController> back = RhythmGeneratorTemplate(pick);
        if (back->Unflatten(&again) != 0) std::abort();
        PBuffer second;
        back->Flatten(&second);
        if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    }
    // A refused chunk may leave the copy partly read; it runs all the same, as a damaged file would.
    controller->rhythm_length = std::clamp(controller->rhythm_length, -64, kMaxRhythmTicks);
    RunRhythmGenerator(*controller, length, pick);
    RunRhythmGenerator(*controller, length, pick);
    return 0;
}
