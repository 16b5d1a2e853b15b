// A stored note-selection, join or velocity-shaping variation, run on a small phrase, then the controller's
// own rhythm taken from what the run left. The first byte picks the variation, the next four give the phrase
// length, and the rest is read as the variation's "ctrl" chunk over a copy of its template: values out of
// range, NaN, envelopes and an attached rhythm list as a damaged file holds them. An accepted controller must
// write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kMaxVariationTicks = 1 << 16;
constexpr std::array<const char*, 5> kVariationNames = {"Remove Note", "Double Note", "Remove Short Notes",
                                                        "Join Notes", "Velocity Generator"};

std::unique_ptr<PhraseController> RhythmVariationTemplate(uint8_t pick)
{
    return BuildVariation(kVariationNames[pick % kVariationNames.size()]);
}

void RunRhythmVariation(PhraseController& controller, int32_t length, uint8_t pick, PhraseNoteList& result)
{
    PhraseInstance instance;
    instance.length = length;
    instance.start = pick * 131;
    instance.rendered_notes.length = length;
    // Chords, repeats close together, short and overlapping notes, one past the end.
    const int32_t notes[][3] = {{0, 200, 60}, {0, 180, 64},  {190, 60, 60},   {250, 10, 67},   {400, 900, 62},
                                {410, 5, 62}, {1024, 0, 60}, {1500, 300, 72}, {length, 64, 60}};
    for (const auto& note : notes)
        instance.rendered_notes.AddEvent(PhraseNoteEvent(note[0], note[1], note[2], 90));
    RenderContext context;
    context.Reset();
    controller.Run(&instance, context);
    if (instance.rendered_notes.CountEvents() > PhraseNoteList::kMaxStoredEvents) std::abort();
    result = instance.rendered_notes;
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
    length = std::clamp(length, -kMaxVariationTicks, kMaxVariationTicks);

    std::unique_ptr<PhraseController> controller = RhythmVariationTemplate(pick);
    if (!controller) std::abort();
    PBuffer in = PBuffer::Borrow(data + 5, static_cast<int32_t>(size - 5));
    const bool accepted = controller->Unflatten(&in) == 0;
    if (in.Length() > static_cast<int32_t>(size - 5)) std::abort();
    if (accepted)
    {
        PBuffer first;
        controller->Flatten(&first);
        PBuffer again = first.ReadingView();
        std::unique_ptr<PhraseController> back = RhythmVariationTemplate(pick);
        if (back->Unflatten(&again) != 0) std::abort();
        PBuffer second;
        back->Flatten(&second);
        if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    }

    PhraseNoteList result(PhraseNoteList::kEmpty);
    RunRhythmVariation(*controller, length, pick, result);
    RunRhythmVariation(*controller, length, pick, result);

    // The controller's rhythm: whatever list the chunk attached, then the run's notes repeated over the
    // phrase.
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    controller->GetRhythm(rhythm);
    controller->SetRhythm(result, length);
    controller->GetRhythm(rhythm);
    for (const PhraseNoteEvent& hit : rhythm.events)
        if (hit.flags != PhraseNoteEvent::kAbsoluteNote || hit.note_index != 0) std::abort();
    controller->SetRhythmFromPitch(result, static_cast<int16_t>(60 + pick % 13));
    return 0;
}
