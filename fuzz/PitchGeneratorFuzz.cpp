// A stored pitch generator, run over a short progression. The first byte picks the generator (one of the
// registered pitch generators), the next four give the phrase length, the sixth the time signature and the
// rhythm it plays; the rest is read as the generator's "ctrl" chunk over a copy of its template: values out
// of range, NaN, envelopes, note-set texts and strum steps as a damaged file holds them. An accepted
// controller must write and read back to the same bytes, before and after its runs, and the runs must make
// notes of no negative length and no more than a list may store. Brought to the values its controls can set,
// as the phrase reader brings it, it must stay there when brought again, and run alike.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Long phrases only make the runs slower, not different: the generators cap what they make.
constexpr int32_t kMaxPitchTicks = 1 << 16;

std::vector<uint8_t> ControllerBytes(const PhraseController& controller)
{
    PBuffer out;
    controller.Flatten(&out);
    return fuzz_buffer::Bytes(out);
}

std::vector<const BuiltInGenerator*> PitchGenerators()
{
    std::vector<const BuiltInGenerator*> pitch;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (!generator.rhythm) pitch.push_back(&generator);
    return pitch;
}

// C, Am, F and G7, a bar each, under C major.
void FillContext(RenderContext& context, uint8_t signature)
{
    struct Chord
    {
        int root;
        std::vector<short> intervals;
    };
    const Chord chords[] = {{0, {0, 4, 7}}, {9, {0, 3, 7}}, {5, {0, 4, 7}}, {7, {0, 4, 7, 10}}};
    auto scale = std::make_unique<Scale>("Major", 0, nullptr);
    for (int bar = 0; bar < 4; ++bar)
    {
        const Chord& c = chords[bar];
        auto chord =
            std::make_unique<BasicChord>("x", static_cast<int>(c.intervals.size()), c.intervals.data());
        chord->SetRoot(c.root);
        chord->start = bar * 1024;
        chord->length = 1024;
        chord->CalculateNotes(scale.get());
        context.AddChord(std::move(chord));
    }
    context.AddScale(std::move(scale));
    context.signature = {static_cast<uint8_t>(signature % 18), static_cast<uint8_t>(1u << (signature % 6))};
}

// One of a few rhythms: quarters and eighths, notes that start together, zero and odd lengths, hits past the
// phrase, or none.
PhraseNoteList RhythmFor(uint8_t kind, int32_t length)
{
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    rhythm.length = length;
    switch (kind % 4)
    {
    case 0:
        for (int32_t i = 0; i < 16; ++i)
            rhythm.AddEvent(
                PhraseNoteEvent(i * 256 + (i % 2) * 64, i % 3 == 0 ? 192 : 64, 60, i % 2 ? 100 : -1));
        break;
    case 1:
        for (int32_t i = 0; i < 8; ++i)
        {
            rhythm.AddEvent(PhraseNoteEvent(i * 128, 0, 60, -3));
            rhythm.AddEvent(PhraseNoteEvent(i * 128, 300, 60, 127));
        }
        break;
    case 2:
        for (int32_t i = 0; i < 40; ++i)
            rhythm.AddEvent(PhraseNoteEvent(i * 97, 1 + i * 13, 60, static_cast<int>(i % 5) - 3));
        break;
    default:
        break;
    }
    return rhythm;
}

void RunPitchGenerator(PhraseDef& def, int32_t length, uint8_t pick, uint8_t setup)
{
    PhraseInstance instance(&def);
    instance.start = pick * 97;
    instance.SetLengthOnly(length);
    RenderContext context;
    FillContext(context, setup);
    instance.definition.flags |= PhraseDef::kRegenerate;
    instance.Regenerate(&context);
    const PhraseNoteList& notes = instance.definition.notes;
    if (notes.CountEvents() > PhraseNoteList::kMaxStoredEvents) std::abort();
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted() && note.length < 0) std::abort();
    def.note_generator = std::make_unique<PhraseController>(*instance.definition.note_generator);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    static const std::vector<const BuiltInGenerator*> generators = PitchGenerators();
    (void)registered;
    if (size < 6 || size > (1u << 20) || generators.empty()) return 0;
    const uint8_t pick = data[0];
    int32_t length = 0;
    std::memcpy(&length, data + 1, 4);
    length = std::clamp(length, -kMaxPitchTicks, kMaxPitchTicks);
    const uint8_t setup = data[5];
    const BuiltInGenerator& generator = *generators[pick % generators.size()];

    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
    PBuffer in = PBuffer::Borrow(data + 6, static_cast<int32_t>(size - 6));
    const bool accepted = def->note_generator->Unflatten(&in) == 0;
    if (in.Length() > static_cast<int32_t>(size - 6)) std::abort();
    const auto roundTrip = [&](const PhraseController& controller)
    {
        const std::vector<uint8_t> first = ControllerBytes(controller);
        std::unique_ptr<PhraseDef> fresh = BuildGeneratorDef(generator);
        PBuffer again = PBuffer::Borrow(first.data(), static_cast<int32_t>(first.size()));
        if (fresh->note_generator->Unflatten(&again) != 0) std::abort();
        if (ControllerBytes(*fresh->note_generator) != first) std::abort();
    };
    if (accepted) roundTrip(*def->note_generator);
    if (accepted)
    {
        // Read with a phrase, the values are brought to what the controls and the pattern panels can set;
        // once there, they stay, and they run.
        std::unique_ptr<PhraseDef> held = BuildGeneratorDef(generator);
        *held->note_generator = *def->note_generator;
        held->note_generator->ConstrainGeneratorValues();
        const std::vector<uint8_t> once = ControllerBytes(*held->note_generator);
        held->note_generator->ConstrainGeneratorValues();
        if (ControllerBytes(*held->note_generator) != once) std::abort();
        held->rhythm_generator.reset();
        held->rhythm = RhythmFor(setup >> 4, length);
        held->note_generator->rhythm_length =
            std::clamp(held->note_generator->rhythm_length, -64, kMaxPitchTicks);
        RunPitchGenerator(*held, length, pick, setup);
    }

    // A refused chunk may leave the copy partly read; it runs all the same, as a damaged file would.
    def->rhythm_generator.reset();
    def->rhythm = RhythmFor(setup >> 4, length);
    def->note_generator->rhythm_length = std::clamp(def->note_generator->rhythm_length, -64, kMaxPitchTicks);
    RunPitchGenerator(*def, length, pick, setup);
    RunPitchGenerator(*def, length, pick, setup);
    if (accepted) roundTrip(*def->note_generator);
    return 0;
}
