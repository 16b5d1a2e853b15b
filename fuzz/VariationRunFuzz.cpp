// Every built-in variation run with hostile parameter values on hostile note lists: the first byte picks the
// variation (in registration order), the second the kind of note list (empty, one note, 1,000 notes,
// overlapping chords, notes of no length, or notes made from the input), the third how it runs (on a phrase
// or over a track range of two phrases, with envelopes, which time signature, which track id), the next four
// the phrase length (up to the phrase inspector's longest, either sign), then four bytes per parameter as its
// value (NaN, infinities, far outside the range); what is left seeds the notes. Nothing may crash, and the
// notes each run leaves must stay in start order and within what a stored note list may hold.
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The phrase inspector's longest phrase: a longer one only repeats the same slicing and copying, a thousand
// times over for a note held to the end of the tick range.
constexpr int32_t kMaxFuzzLength = 255'744;
// A dense phrase of many notes, as the variations' benchmark runs them on; what a million notes do is the
// unit tests' to check.
constexpr int kManyNotes = 1'000;

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Has(size_t count) const { return size - at >= count; }
    uint8_t Byte() { return Has(1) ? data[at++] : 0; }
    float Float(float fallback)
    {
        if (!Has(4)) return fallback;
        float value = 0;
        std::memcpy(&value, data + at, 4);
        at += 4;
        return value;
    }
    int32_t Int(int32_t fallback)
    {
        if (!Has(4)) return fallback;
        int32_t value = 0;
        std::memcpy(&value, data + at, 4);
        at += 4;
        return value;
    }
};

// A small generator for the notes, seeded from the input's rest.
struct Noise
{
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int32_t Below(int32_t n) { return n > 0 ? static_cast<int32_t>(Next() % static_cast<uint32_t>(n)) : 0; }
};

PhraseNoteEvent NoteOfKind(int32_t start, int32_t length, uint32_t kind, int index, int level)
{
    PhraseNoteEvent note(start, length, 60 + index % 24, level);
    static constexpr uint32_t kKinds[] = {PhraseNoteEvent::kAbsoluteNote, PhraseNoteEvent::kChordTone,
                                          PhraseNoteEvent::kScaleDegree, PhraseNoteEvent::kBass,
                                          PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFromTop};
    note.flags = kKinds[kind % std::size(kKinds)];
    if (note.flags != PhraseNoteEvent::kAbsoluteNote) note.note_index = static_cast<int8_t>(index % 9 - 2);
    note.semi = static_cast<int8_t>(index % 3 - 1);
    return note;
}

void FillNotes(PhraseNoteList& list, uint8_t shape, int32_t length, Noise& noise)
{
    const int32_t span = std::max(length, 1);
    switch (shape % 6)
    {
    case 0:
        break;
    case 1:
        list.AddEvent(NoteOfKind(noise.Below(span), noise.Below(2048), noise.Next(), noise.Below(40), 90));
        break;
    case 2:
        // Room for them all at once: the list would otherwise move its notes at every doubling.
        list.events.SetCapacity(kManyNotes);
        for (int i = 0; i < kManyNotes; ++i)
            list.AddEvent(NoteOfKind(static_cast<int32_t>(int64_t{span} * i / kManyNotes),
                                     1 + noise.Below(600), noise.Next(), noise.Below(40),
                                     noise.Below(130) - 3));
        break;
    case 3:
        list.events.SetCapacity(60 * 4);
        for (int i = 0; i < 60; ++i)
            for (int voice = 0; voice < 4; ++voice)
                list.AddEvent(NoteOfKind(i * 40, 900 + voice * 50, voice, voice * 2, 100));
        break;
    case 4:
        for (int i = 0; i < 40; ++i)
            list.AddEvent(NoteOfKind(i * 64, 0, noise.Next(), i, -1 - i % 3));
        break;
    default:
    {
        const int count = noise.Below(300);
        list.events.SetCapacity(count);
        int32_t start = noise.Below(512) - 256;
        bool held = false;
        for (int i = 0; i < count; ++i)
        {
            start += noise.Below(400) - (i % 7 == 0 ? 0 : 40);
            // Now and then a note that lasts to the end of the 32-bit range, one a list: it is sliced up to
            // the phrase's end, and many of them only multiply that work. In a phrase of no length, where
            // slicing follows the note and not the phrase, it lasts as long as the longest phrase (a million
            // slices of it are the unit tests' bound to check, not every input's).
            const int64_t reach =
                length > 0 ? int64_t{std::numeric_limits<int32_t>::max()} - start : int64_t{kMaxFuzzLength};
            const bool holds = noise.Below(8) == 0 && !held;
            held = held || holds;
            const auto noteLength =
                static_cast<int32_t>(holds ? std::min<int64_t>(reach, std::numeric_limits<int32_t>::max())
                                           : noise.Below(3000) - 100);
            list.AddEvent(NoteOfKind(start, std::max(noteLength, 0), noise.Next(), noise.Below(60),
                                     noise.Below(260) - 128));
        }
        break;
    }
    }
    list.SortEvents();
}

// What every run must leave: no more events than a stored list holds, no deleted slot, start order, no
// negative length and no end past the 32-bit range.
void CheckNotes(const PhraseNoteList& list)
{
    if (list.CountEvents() > PhraseNoteList::kMaxStoredEvents) std::abort();
    int64_t previous = std::numeric_limits<int64_t>::min();
    for (const PhraseNoteEvent& note : list.events)
    {
        if (note.IsDeleted()) std::abort();
        if (note.start < previous) std::abort();
        if (note.length < 0) std::abort();
        if (PhraseNoteList::EndOf(note) > std::numeric_limits<int32_t>::max()) std::abort();
        previous = note.start;
    }
}

// Values a damaged file or an envelope may hold, for the parameters the input leaves without one.
float HostileValue(const PhraseParameter& parameter, int index)
{
    switch (index % 5)
    {
    case 0:
        return parameter.max * 1000.0f + 1.0f;
    case 1:
        return parameter.min - 1000.0f;
    case 2:
        return std::numeric_limits<float>::quiet_NaN();
    case 3:
        return std::numeric_limits<float>::infinity();
    default:
        return -1.0e30f;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size < 7 || size > (1u << 16)) return 0;
    Input in{data, size};
    const std::span<const VariationSpec> specs = BuiltInVariationSpecs();
    const VariationSpec& spec = specs[in.Byte() % specs.size()];
    const uint8_t shape = in.Byte();
    const uint8_t mode = in.Byte();
    const int32_t length = std::clamp(in.Int(1024), -kMaxFuzzLength, kMaxFuzzLength);

    std::unique_ptr<PhraseController> variation = BuildVariation(spec);
    if (!variation) std::abort();
    for (int i = 0; i < variation->CountParameters(); ++i)
    {
        PhraseParameter& parameter = *variation->ParameterAt(i);
        parameter.value = in.Float(HostileValue(parameter, i + mode));
        if ((mode & 0x2) != 0)
        {
            parameter.flags &= ~PhraseParameter::kSingleValue;
            parameter.curve.AddPoint(0, parameter.value);
            parameter.curve.AddPoint(std::max(length, 1), HostileValue(parameter, i));
        }
        if ((mode & 0x20) != 0) parameter.int_value = in.Int(-3);
    }

    uint64_t seed = 0x9E3779B97F4A7C15ull;
    while (in.Has(1))
        seed = seed * 131 + in.Byte();
    Noise noise{seed};

    RenderContext context;
    context.Reset();
    static constexpr RenderContext::TimeSignature kSignatures[] = {{4, 4},  {3, 4}, {7, 8}, {0, 4},
                                                                   {17, 4}, {4, 3}, {1, 1}, {16, 16}};
    context.signature = kSignatures[(mode >> 2) % std::size(kSignatures)];
    context.signature_start = (mode & 0x40) != 0 ? -700 : 0;

    PhraseInstance first;
    first.length = length;
    first.start = (mode & 0x80) != 0 ? std::numeric_limits<int32_t>::max() - 100 : 3000;
    first.rendered_notes.length = length;
    FillNotes(first.rendered_notes, shape, length, noise);
    if ((mode & 0x1) == 0)
    {
        variation->Run(&first, context);
        CheckNotes(first.rendered_notes);
        // Again from what the first run left, for the notes it makes that no input holds; on a list it has
        // multiplied (sixteen echoes, chord voices), the second run would only multiply the count once more.
        if (first.rendered_notes.CountEvents() > kManyNotes) return 0;
        variation->Run(&first, context);
        CheckNotes(first.rendered_notes);
        return 0;
    }

    PhraseInstance second;
    second.length = length;
    second.start =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{first.start} + length, INT32_MIN, INT32_MAX));
    second.rendered_notes.length = length;
    FillNotes(second.rendered_notes, static_cast<uint8_t>(shape + 1), length, noise);
    first.UpdateDisplayRange();
    second.UpdateDisplayRange();
    const std::vector<RangePhrase> phrases{
        {&first, first.start, first.first_note_start, first.GetLinkedLength()},
        {&second, second.start, second.first_note_start, second.GetLinkedLength()}};
    const TrackRange range{phrases, nullptr, first.start, std::numeric_limits<int32_t>::max(),
                           nullptr, nullptr};
    variation->flags |= PhraseControllerFlags::kRunningOnRange;
    variation->Run(range, context);
    CheckNotes(first.rendered_notes);
    CheckNotes(second.rendered_notes);
    return 0;
}
