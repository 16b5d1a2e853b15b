/*
 * Turns the live events of a phrase's rhythm into chord tones, bass notes, both or neither, and
 * writes them to the phrase's note list. The settings are read once at the phrase's position, then
 * a single pass over the hits classes each one, stretches earlier held notes up to it and appends
 * its own. Held notes are remembered by index into def.notes, so the list may only be appended to
 * during the pass and is sorted after the last length is set. One random state serves the bass
 * tone first and the single-tone chords after it, so the order of draws is part of the result.
 */
#include "generate/generators/ModernChordPatternGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <bit>

namespace modern_chord_detail
{
namespace
{
constexpr int32_t kChordPlacement = 0;
constexpr int32_t kChordNotes = 1;
constexpr int32_t kChordPolyphony = 2;
constexpr int32_t kChordLength = 3;
constexpr int32_t kBassPlacement = 4;
constexpr int32_t kBassNote = 5;
constexpr int32_t kBassOctaves = 6;
constexpr int32_t kBassLength = 7;

// Placements.
constexpr int32_t kAuto = 1;
constexpr int32_t kAll = 2;
// Length choices.
constexpr int32_t kUntilNext = 1;
constexpr int32_t kUntilNextLessSixteenth = 2;
constexpr int32_t kSixteenth = 3;

// Ticks run 256 to a quarter note, which makes the 128 of kLongEvent an eighth.
constexpr int32_t kSixteenthTicks = 64;
// Events this long or longer are chords under "Auto", shorter ones bass notes.
constexpr int32_t kLongEvent = 128;
// Five tones in each of two octaves.
constexpr int kChordToneBits = 10;

constexpr uint32_t kChordFlags =
    PhraseNoteEvent::kGenerated | PhraseNoteEvent::kNonExistent | PhraseNoteEvent::kChordTone;
constexpr uint32_t kBassFlags = PhraseNoteEvent::kGenerated | PhraseNoteEvent::kChordTone;

// Length that makes a note from start last to until, optionally stopping a sixteenth early. From 0
// to 256 that is 256, or 192 with lessSixteenth. The early stop keeps at least 64 ticks, so a note
// whose successor is only 64 ticks away still gets 64 and not 0.
int32_t HeldLength(int64_t until, int32_t start, bool lessSixteenth)
{
    int64_t length = until - start;
    if (lessSixteenth) length = std::max<int64_t>(length - kSixteenthTicks, kSixteenthTicks);
    // A note past the phrase end (a rhythm longer than the phrase) is not given a negative length.
    return static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
}

// Timing and level come from the rhythm hit, so tones made from one hit start together. The casts
// to int8_t hold because callers pass tones 0 to 4 and octaves 0 to -3.
PhraseNoteEvent ToneAt(const PhraseNoteEvent& hit, uint32_t flags, int32_t tone, int32_t octave)
{
    PhraseNoteEvent note;
    note.start = hit.start;
    note.start_offset = hit.start_offset;
    note.length = hit.length;
    note.level = hit.level;
    note.flags = flags;
    note.note_index = static_cast<int8_t>(tone);
    note.oct = static_cast<int8_t>(octave);
    return note;
}
} // namespace
} // namespace modern_chord_detail

void RunModernChordPatternGenerator(PhraseController& controller, const RunTarget& target,
                                    RenderContext& context)
{
    using namespace modern_chord_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t start = instance->GetPosition();
    const int32_t chordPlacement = ReadGeneratorInt(controller, kChordPlacement, start, -1, 3);
    const auto chordBits =
        static_cast<uint32_t>(ReadGeneratorInt(controller, kChordNotes, start, 0, 0xFFFF)) & 0x3FF;
    const int32_t polyphony = ReadGeneratorInt(controller, kChordPolyphony, start, -1, 2);
    const int32_t chordLength = ReadGeneratorInt(controller, kChordLength, start, -1, 4);
    const int32_t bassPlacement = ReadGeneratorInt(controller, kBassPlacement, start, -1, 3);
    const int32_t bassChoice = ReadGeneratorInt(controller, kBassNote, start, -1, 4);
    const auto bassOctaves =
        static_cast<uint32_t>(ReadGeneratorInt(controller, kBassOctaves, start, 0, 0xFFFF));
    const int32_t bassLength = ReadGeneratorInt(controller, kBassLength, start, -1, 4);
    RandomState random = GeneratorDrawState(controller, kChordPlacement);
    const int32_t length = PitchGeneratorFillLength(controller, *instance, &context);

    // The random bass tone is drawn once for the whole run.
    int32_t bassTone = 0;
    // A draw is taken only for choice 0, so switching between a random and a fixed bass tone also
    // shifts the draws that later pick single chord tones. Choices 1 to 3 name tones 0 to 2; -1
    // and 4 leave tone 0.
    if (bassChoice == 0)
        bassTone = PickIndex(3, RandomDouble(&random));
    else if (bassChoice >= 1 && bassChoice <= 3)
        bassTone = bassChoice - 1;

    def.notes.Clear(length >= 0 ? length : -1);
    const std::vector<const PhraseNoteEvent*> hits = LiveRhythmEvents(def.rhythm);
    // Indexes into def.notes rather than pointers, since the list keeps growing while these notes
    // wait for their final length.
    std::vector<int32_t> heldChord;
    int32_t heldBass = -1;
    const bool bothAuto = chordPlacement == kAuto && bassPlacement == kAuto;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        const PhraseNoteEvent& hit = *hits[i];
        const int32_t s = hit.start;
        const int32_t d = hit.length;
        // Placements other than kAuto and kAll (-1, 0 and 3) leave the part out. With both parts
        // on kAll a hit gives a chord and a bass note.
        bool chordPart = chordPlacement == kAll || (chordPlacement == kAuto && d >= kLongEvent);
        bool bassPart = bassPlacement == kAll || (bassPlacement == kAuto && d < kLongEvent);
        // A phrase that opens with two long events starts on a bass note: the chord waits for the second.
        if (bothAuto && i == 0 && d >= kLongEvent && hits[hits.size() > 1 ? 1 : 0]->length >= kLongEvent)
        {
            // Lengths 256, 256 give bass then chord, while 256, 64 keep the chord first. A lone
            // long event is compared with itself and so becomes a bass note.
            chordPart = false;
            bassPart = true;
        }
        if (chordPart)
        {
            // Earlier tones are closed at this hit even if it adds no tones itself. Nothing closes
            // the chord after the loop, so the tones of the last one keep the length of their hit.
            if (chordLength == kUntilNext || chordLength == kUntilNextLessSixteenth)
            {
                for (const int32_t index : heldChord)
                {
                    PhraseNoteEvent& held = def.notes.EventAt(index);
                    held.length = HeldLength(s, held.start, chordLength == kUntilNextLessSixteenth);
                }
                heldChord.clear();
            }
            // Everything from this index on belongs to the present hit; the loop below relies on
            // it to set lengths without touching older notes.
            const int32_t first = def.notes.CountEvents();
            if (polyphony == 0)
            {
                // Bits 0 to 4 are tones 0 to 4 at octave 0, bits 5 to 9 the same tones an octave
                // lower: bit 7 gives tone 2 at octave -1.
                for (int k = 0; k < kChordToneBits; ++k)
                    if ((chordBits & (1u << k)) != 0)
                        def.notes.AddEvent(ToneAt(hit, kChordFlags, k % 5, k < 5 ? 0 : -1));
            }
            else if (polyphony == 1)
            {
                const int count = std::popcount(chordBits);
                // Drawn before the count is looked at, so an empty tone choice uses up as many
                // draws as a filled one.
                const float x = RandomDouble(&random);
                if (count == 0)
                    def.notes.AddEvent(ToneAt(hit, kChordFlags, 0, 0));
                else
                {
                    int pick = PickIndex(count, x);
                    // The pick counts down over set bits only, because the bit test comes first in
                    // the condition. With bits 1 and 4 set and pick 1, bit 1 lowers it to 0 and
                    // bit 4 is taken; after that it is negative and matches no further bit.
                    for (int k = 0; k < kChordToneBits; ++k)
                        if ((chordBits & (1u << k)) != 0 && pick-- == 0)
                            def.notes.AddEvent(ToneAt(hit, kChordFlags, k % 5, k < 5 ? 0 : -1));
                }
            }
            for (int32_t index = first; index < def.notes.CountEvents(); ++index)
            {
                if (chordLength == kSixteenth) def.notes.EventAt(index).length = kSixteenthTicks;
                if (chordLength == kUntilNext || chordLength == kUntilNextLessSixteenth)
                    heldChord.push_back(index);
            }
        }
        if (bassPart)
        {
            const bool untilNext = bassLength == kUntilNext || bassLength == kUntilNextLessSixteenth;
            // The previous bass note ends at this bass hit; chord-only hits in between do not cut
            // it.
            if (untilNext && heldBass >= 0)
            {
                PhraseNoteEvent& held = def.notes.EventAt(heldBass);
                held.length = HeldLength(s, held.start, bassLength == kUntilNextLessSixteenth);
            }
            const int32_t first = def.notes.CountEvents();
            for (int bit = 0; bit < 3; ++bit)
            {
                if ((bassOctaves & (1u << bit)) == 0) continue;
                // Bits 0, 1 and 2 put the same tone at octaves -1, -2 and -3.
                PhraseNoteEvent note = ToneAt(hit, kBassFlags, bassTone, -1 - bit);
                if (bassLength == kSixteenth) note.length = kSixteenthTicks;
                def.notes.AddEvent(note);
            }
            // Only the first octave added is tracked as held. With no octave chosen the index
            // becomes -1, so a note already closed is not stretched again later.
            if (untilNext) heldBass = def.notes.CountEvents() > first ? first : -1;
        }
    }
    // No further hit closes the last held bass note, so it runs to the end of the filled length.
    if ((bassLength == kUntilNext || bassLength == kUntilNextLessSixteenth) && heldBass >= 0)
    {
        PhraseNoteEvent& held = def.notes.EventAt(heldBass);
        held.length = HeldLength(length, held.start, bassLength == kUntilNextLessSixteenth);
    }
    // Sorting has to come last, as it may move events and make the held indexes point at other
    // notes.
    def.notes.SortEvents();
}
