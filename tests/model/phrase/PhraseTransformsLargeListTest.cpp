// The whole-list transforms on lists of a few thousand notes, each pinned by a digest of every field of its
// result. The digests were taken from the first, straightforward implementations (a search of the whole list
// for every note); the faster ones that replaced them must give the very same notes, in the same order, and
// make the same random draws. A failing row prints its first events so the difference can be read.
#include "model/phrase/PhraseNoteGroupTransforms.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PhraseSlicing.h"

#include "PhraseNoteListTransformsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

namespace phrase_transforms_large_list_test
{

namespace
{
using Event = PhraseNoteEvent;

// Handed to a transform as its own generator. It differs from kGlobalSeed, so a draw taken from
// the wrong generator changes the digest.
constexpr RandomState kSeed{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};
constexpr RandomState kGlobalSeed{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};

// Builds the inputs without touching the program-wide generator and gives the same numbers on
// every platform. The state must not start at zero, since shifts and xors would keep it there
// forever. Changing a shift or the order of the draws changes the inputs, and with them the pinned
// digests.
struct Xorshift
{
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1; n must be above zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// Three-note chords on eighths and a run of sixteenths every fourth beat, as a dense accompaniment plays.
PhraseNoteList DenseList(int count)
{
    // Four beats hold 22 notes: three beats of two chords and one run of four. For 3000 notes that
    // makes 136 full groups and 8 notes more, which end in beat 545 counted from 0, so the length
    // is 546 * 256 = 139776.
    PhraseNoteList list(PhraseNoteList::kEmpty);
    Xorshift random{0x243F6A8885A308D3ull};
    int start = 0;
    for (int beat = 0; list.CountEvents() < count; ++beat, start += 256)
    {
        const int root = 48 + random.Below(24);
        if (beat % 4 == 3)
        {
            for (int k = 0; k < 4 && list.CountEvents() < count; ++k)
                list.AddEventCopy(Event(start + 64 * k, 64, root + 2 * k, -1));
            continue;
        }
        // Each chord lasts 120 of its 128 ticks, leaving a gap of 8, and the second one lies a
        // semitone lower. The count is tested for every note, so the last chord may be cut short
        // to hit it exactly.
        for (int half = 0; half < 2; ++half)
            for (int n = 0; n < 3 && list.CountEvents() < count; ++n)
                list.AddEventCopy(Event(start + 128 * half, 120, root + 4 * n - half, 90));
    }
    list.length = start;
    return list;
}

// Notes off the grid, overlapping, of every kind, some fed by feel, frozen, selected or silent, some of no
// length: what a recorded and edited phrase holds.
PhraseNoteList RaggedList(int count)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    Xorshift random{0x13198A2E03707344ull};
    int start = 0;
    for (int i = 0; i < count; ++i)
    {
        // One draw in five puts the note at the start of the one before it; the others move on by
        // 0 to 376 ticks in steps of 8.
        start += random.Below(5) == 0 ? 0 : 8 * random.Below(48);
        // Drawn one by one, last field first (the order the pinned digests were made with): the order in
        // which a call's arguments are evaluated is the compiler's choice.
        const int level = random.Below(3) == 0 ? -1 - random.Below(3) : random.Below(128);
        const int pitch = 36 + random.Below(60);
        // Zero for one in twelve, otherwise 4k + 1, from 1 to 797, so a note with a length and no
        // offset ends off the 8-tick grid of starts.
        const int length = random.Below(12) == 0 ? 0 : 4 * random.Below(200) + 1;
        Event e(start, length, pitch, level);
        switch (random.Below(4))
        {
        case 0:
            e.flags = Event::kScaleDegree | Event::kStepOffset;
            e.note_index = static_cast<int8_t>(random.Below(14) - 3);
            e.steps = static_cast<int8_t>(random.Below(5) - 2);
            break;
        case 1:
            e.flags = Event::kChordTone;
            e.note_index = static_cast<int8_t>(random.Below(4));
            e.oct = static_cast<int8_t>(random.Below(3) - 1);
            break;
        default:
            break;
        }
        if (random.Below(6) == 0)
        {
            e.start_offset = random.Below(41) - 20;
            e.start += e.start_offset;
            // A note at 8 with an offset of -20 lands at 0 but keeps the -20, so start minus
            // offset no longer gives the place it was drawn for.
            if (e.start < 0) e.start = 0;
        }
        if (random.Below(9) == 0) e.flags |= Event::kFrozen;
        if (random.Below(3) == 0) e.flags |= Event::kSelected;
        if (random.Below(25) == 0) e.note_rendered = Event::kSilentPitch;
        list.AddEventCopy(e);
    }
    // Offsets can turn neighbours round: two notes drawn at 800 with +20 and -20 end up at 820 and
    // 780.
    list.SortEvents();
    // The last note may begin 20 ticks after start and last 797, so notes can sound past the end
    // of the list.
    list.length = start + 512;
    return list;
}

// FNV-1a over the eight bytes of value, lowest first. Taking them by shifts rather than from
// memory keeps the digest the same whatever the byte order of the machine.
uint64_t Mix(uint64_t hash, uint64_t value)
{
    for (int k = 0; k < 8; ++k, value >>= 8)
    {
        hash ^= value & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Length and count go in first, then the events in list order, so a swap of two differing notes
// shows. Fields are packed by hand because hashing the raw struct could take in padding bytes of
// no fixed value.
uint64_t Digest(const PhraseNoteList& list, uint64_t hash = 0xCBF29CE484222325ull)
{
    hash = Mix(hash, static_cast<uint32_t>(list.length));
    hash = Mix(hash, static_cast<uint32_t>(list.CountEvents()));
    for (const Event& e : list.events)
    {
        // Without the unsigned casts a negative low half would sign-extend over the high one: a
        // length of -1 would turn all 64 bits to ones.
        hash = Mix(hash, (uint64_t{static_cast<uint32_t>(e.start)} << 32) | static_cast<uint32_t>(e.length));
        hash = Mix(hash, (uint64_t{static_cast<uint32_t>(e.start_offset)} << 32) | e.flags);
        // The exact bits of the float are digested, not a rounded value, so even a last-bit
        // difference in expression fails the row.
        hash = Mix(hash, (uint64_t{std::bit_cast<uint32_t>(e.expr)} << 32) |
                             (uint64_t{static_cast<uint16_t>(e.note_rendered)} << 16) |
                             static_cast<uint16_t>(e.note_fixed));
        hash = Mix(hash, (uint64_t{static_cast<uint8_t>(e.note_index)} << 56) |
                             (uint64_t{static_cast<uint8_t>(e.steps)} << 48) |
                             (uint64_t{static_cast<uint8_t>(e.semi)} << 40) |
                             (uint64_t{static_cast<uint8_t>(e.oct)} << 32) |
                             (uint64_t{static_cast<uint8_t>(e.level)} << 24) |
                             (uint64_t{static_cast<uint8_t>(e.note_class)} << 16));
    }
    return hash;
}

uint64_t Digest(const TArray<int>& values, uint64_t hash)
{
    hash = Mix(hash, static_cast<uint32_t>(values.CountItems()));
    for (const int v : values)
        hash = Mix(hash, static_cast<uint32_t>(v));
    return hash;
}

uint64_t Digest(const RandomState& state, uint64_t hash)
{
    return Mix(Mix(hash, state.s0), state.s1);
}

// Uses a stream of its own, so the std::hex set on the failure message does not reach these
// numbers.
std::string Head(const PhraseNoteList& list)
{
    std::ostringstream out;
    out << list.CountEvents() << " events, length " << list.length << "; first:";
    for (int i = 0; i < std::min(list.CountEvents(), 6); ++i)
        out << "\n  " << transform_test::Read(list.EventAt(i));
    return out.str();
}

enum class Input
{
    Dense,
    Ragged
};

PhraseNoteList Make(Input input)
{
    return input == Input::Dense ? DenseList(3000) : RaggedList(2000);
}

// A row runs its transform on a copy of the input, with the program-wide generator at a fixed state, and
// digests what the transform leaves (the list or its result, and any formula, count or state it returns)
// together with the program-wide state after it: a faster version must draw exactly as often.
struct Row
{
    const char* label;
    Input input;
    // May change the list it is given. The returned hash covers what else the row pins; a row that
    // returns a constant 1 relies on RunRow to digest the list.
    std::function<uint64_t(PhraseNoteList&)> run;
    uint64_t expected;
};

uint64_t RunRow(const Row& row, PhraseNoteList& list)
{
    SetGlobalRandomState(kGlobalSeed);
    // The transform has to finish before the two digests below are taken. Inside one call
    // expression the global state could be read first, since the order in which arguments are
    // evaluated is unspecified.
    const uint64_t own = row.run(list);
    return Digest(GetGlobalRandomState(), Mix(own, Digest(list)));
}

// Unseeded runs pass null and draw from the program-wide generator, whose state RunRow digests;
// seed then goes into the hash unchanged. In seeded runs the digest of seed pins that SlicePhrase
// treats the caller's state as before.
uint64_t SliceRun(PhraseNoteList& list, int count, int boundary, int steps, int mode, bool seeded,
                  float repeats, float silences)
{
    PhraseNoteList result(PhraseNoteList::kEmpty);
    TArray<int> formula;
    RandomState seed = kSeed;
    const int n = SlicePhrase(list, count, boundary, steps, mode, list.length, seeded ? &seed : nullptr,
                              result, slice_formula_mode::kGenerate, formula, repeats, silences);
    return Digest(seed, Digest(formula, Mix(Digest(result), static_cast<uint32_t>(n))));
}

// SliceAndReorder takes no random state, so any draws it makes show in the program-wide state that
// RunRow adds.
uint64_t ReorderRun(PhraseNoteList& list, int count, int step, int mode)
{
    PhraseNoteList result(PhraseNoteList::kEmpty);
    const int n = SliceAndReorder(list, count, step, 32, mode, list.length, result);
    return Mix(Digest(result), static_cast<uint32_t>(n));
}

uint64_t RepetitionRun(PhraseNoteList& list, int parts, uint32_t operations, uint32_t order)
{
    RandomState seed = kSeed;
    // Rounded down, so part * parts can stop short of the list: a length of 1000 in six parts
    // gives 166 and covers 996 ticks.
    const int part = list.length / parts;
    BuildVariedRepetition(list, part, part * parts, operations, order, &seed);
    return Digest(seed, 1);
}

// Places one note per step, 0, 16 or 32 ticks late. The notes are not sorted, so step must stay
// above 32 for the starts to ascend, and a step of zero would never end the loop.
PhraseNoteList Melody(const PhraseNoteList& list, int step, int length)
{
    PhraseNoteList melody(PhraseNoteList::kEmpty);
    melody.length = list.length;
    Xorshift random{0xA4093822299F31D0ull};
    for (int t = 0; t < list.length; t += step)
    {
        const int pitch = 50 + random.Below(30); // drawn before the start, as the digests were made
        melody.AddEventCopy(Event(t + random.Below(3) * 16, length, pitch, 100));
    }
    return melody;
}

// Each expected digest belongs to exactly these inputs and arguments, so an edit to DenseList,
// RaggedList, Melody or a seed invalidates many of them at once.
const Row kRows[] = {
    {"BuildVariedRepetition, every variation, four parts", Input::Dense,
     [](PhraseNoteList& l) { return RepetitionRun(l, 4, 0x44332211u, 0x4321u); }, 0x190A9AF0543F6040ull},
    {"BuildVariedRepetition, unknown order digits, six parts", Input::Ragged,
     [](PhraseNoteList& l) { return RepetitionRun(l, 6, 0x4C0C3041u, 0x9A52u); }, 0xF0140D8991C4CF43ull},
    {"BuildVariedRepetition, plain repeats", Input::Ragged,
     [](PhraseNoteList& l) { return RepetitionRun(l, 3, 0, 0); }, 0x5644E1010C3E508Dull},
    {"BuildVariedRepetition, deleted slots awaiting their purge", Input::Ragged,
     [](PhraseNoteList& l)
     {
         // Overwrites the whole flag word in every thirteenth slot while the slot stays in the
         // list, so the transform meets deleted entries between live ones.
         for (int i = 0; i < l.CountEvents(); i += 13)
             l.EventAt(i).flags = Event::kDeletedSlot;
         return RepetitionRun(l, 5, 0x4C0C3041u, 0x54321u);
     },
     0x9837042A503DC423ull},
    {"BuildVariedRepetition, added notes in a silent head", Input::Dense,
     [](PhraseNoteList& l)
     {
         for (Event& e : l.events)
             e.start += 3000;
         l.length += 3000;
         const uint64_t digest = RepetitionRun(l, 4, 0x0C4C0C0Cu, 0x4321u);
         const auto madeUp = [](const Event& e)
         { return e.flags == (Event::kAbsolute | Event::kFixedPitch); };
         // A digest alone would not tell whether the row reaches the case it is named for; this
         // confirms that at least one invented note is there.
         EXPECT_TRUE(std::any_of(l.events.begin(), l.events.end(), madeUp)) << "a new note opens a part";
         return digest;
     },
     0xCFB9C19563A2F923ull},
    {"SlicePhrase by notes, repeats and silences", Input::Dense,
     [](PhraseNoteList& l) { return SliceRun(l, 64, 0, 32, 0, true, 0.2f, 0.1f); }, 0x53EC629EEEE1806Cull},
    {"SlicePhrase by notes, sounding notes, global draws", Input::Ragged,
     [](PhraseNoteList& l) { return SliceRun(l, 40, 0, 50, 2, false, 0.3f, 0.2f); }, 0xCB74D1873C2C8172ull},
    {"SlicePhrase on a grid, cut notes", Input::Ragged,
     [](PhraseNoteList& l) { return SliceRun(l, 100, 2, 20, 1, true, 0.0f, 0.0f); }, 0xF0FDFBDC8E2C3D3ull},
    {"SliceAndReorder on a grid", Input::Dense, [](PhraseNoteList& l) { return ReorderRun(l, 64, 1024, 0); },
     0x4B852E6D9B680F99ull},
    {"SliceAndReorder by notes with frozen slices", Input::Ragged,
     [](PhraseNoteList& l) { return ReorderRun(l, 48, 0, 2); }, 0xF93D28D88166FE59ull},
    {"MergeRhythmAndMelody with itself", Input::Dense,
     [](PhraseNoteList& l)
     {
         // Target and both sources are one list, so this pins the result when the function writes
         // to what it reads.
         MergeRhythmAndMelody(l, l, l);
         return uint64_t{1};
     },
     0xC0770A825A2B13C3ull},
    {"MergeRhythmAndMelody, ragged shape on dense rhythm", Input::Ragged,
     [](PhraseNoteList& l)
     {
         const PhraseNoteList rhythm = DenseList(1500);
         MergeRhythmAndMelody(l, l, rhythm);
         return uint64_t{1};
     },
     0x586F6FA4F4B382B9ull},
    {"Rerhythmize", Input::Dense,
     [](PhraseNoteList& l)
     {
         PhraseNoteList result(PhraseNoteList::kEmpty);
         RandomState seed = kSeed;
         Rerhythmize(l, result, 16, &seed);
         return Digest(seed, Digest(result));
     },
     0x9473D017AE388F3ull},
    {"Rerhythmize, many changes, global draws", Input::Ragged,
     [](PhraseNoteList& l)
     {
         PhraseNoteList result(PhraseNoteList::kEmpty);
         Rerhythmize(l, result, 200, nullptr);
         return Digest(result);
     },
     0xCD41F5D91070CB0Bull},
    {"ApplyMelody, every note, accents from the melody", Input::Dense,
     [](PhraseNoteList& l)
     {
         ApplyMelody(l, Melody(l, 512, 512), true, true, false);
         return uint64_t{1};
     },
     0xCA87F0839814DA9Bull},
    {"ApplyMelody, nearest notes only, higher ones removed", Input::Ragged,
     [](PhraseNoteList& l)
     {
         // The three flags choose, in order: every note or only the nearest, accents from the
         // melody, and removal of higher notes.
         ApplyMelody(l, Melody(l, 300, 200), false, false, true);
         return uint64_t{1};
     },
     0xD30BCF59D56057Bull},
    {"ApplyMelody, every note, overlapping melody notes of any length", Input::Ragged,
     [](PhraseNoteList& l)
     {
         PhraseNoteList melody = Melody(l, 200, 0);
         Xorshift random{0x082EFA98EC4E6C89ull};
         // Lengths run from 0 to 1160 over starts about 200 apart, so several melody notes can
         // sound at once, while those of length 0 cover no time.
         for (Event& e : melody.events)
             e.length = random.Below(4) == 0 ? 0 : 40 * random.Below(30);
         ApplyMelody(l, melody, true, false, true);
         return uint64_t{1};
     },
     0x5E06E5DC9E3B4DF1ull},
    {"RespaceWithRests against itself", Input::Dense,
     [](PhraseNoteList& l)
     {
         PhraseNoteList out(PhraseNoteList::kEmpty);
         RandomState seed = kSeed;
         RespaceWithRests(l, l, out, &seed);
         return Digest(out);
     },
     0x1D9149053D02B027ull},
    {"RespaceWithRests on a ragged list", Input::Ragged,
     [](PhraseNoteList& l)
     {
         PhraseNoteList out(PhraseNoteList::kEmpty);
         RandomState seed = kSeed;
         RespaceWithRests(l, DenseList(700), out, &seed);
         return Digest(out);
     },
     0xBF4AF345CC3D1A9Cull},
    {"AddConnectingNotes, one note", Input::Dense,
     [](PhraseNoteList& l)
     {
         RandomState seed = kSeed;
         AddConnectingNotes(l, 8, 0, 32, &seed);
         return uint64_t{1};
     },
     // The passing notes play as plain strong notes (expression 1, strong accent), not with the loudness of
     // the note they lead into.
     0x4763724653BFDA6ull},
    {"AddConnectingNotes, two notes, many passes", Input::Ragged,
     [](PhraseNoteList& l)
     {
         RandomState seed = kSeed;
         AddConnectingNotes(l, 60, 5, 16, &seed);
         return uint64_t{1};
     },
     0xCD1D36E42A9A393Full},
    {"RotateNotes", Input::Dense,
     [](PhraseNoteList& l)
     {
         RotateNotes(l, 256, l.length, 16);
         return uint64_t{1};
     },
     0x558101B4F4DEFE17ull},
    {"RotateNotes backwards past the start", Input::Ragged,
     [](PhraseNoteList& l)
     {
         RotateNotes(l, -1000, l.length, 32);
         return uint64_t{1};
     },
     0x97D303791DEFCD9ull},
    {"ShiftChordChanges", Input::Dense,
     [](PhraseNoteList& l)
     {
         ShiftChordChanges(l, false, 32, 8);
         return uint64_t{1};
     },
     0x374EF290C53AB283ull},
    {"ShiftChordChanges, selected notes, every candidate", Input::Ragged,
     [](PhraseNoteList& l)
     {
         ShiftChordChanges(l, true, 2000, 16);
         return uint64_t{1};
     },
     0x1410831A41535884ull},
    {"KeepTopNotes", Input::Ragged,
     [](PhraseNoteList& l)
     {
         KeepTopNotes(l, true, 8);
         return uint64_t{1};
     },
     0x4C11295F7C096707ull},
    {"JoinTouching", Input::Ragged,
     [](PhraseNoteList& l)
     {
         JoinTouching(l, false, 32);
         return uint64_t{1};
     },
     0x2F3F781B8D58820Eull},
    {"JoinTouching on chords, selected notes, every gap bridged", Input::Dense,
     [](PhraseNoteList& l)
     {
         // Takes every other slot, so in a beat of two chords the outer notes of the first and the
         // middle note of the second are selected, and no full chord is selected as a whole.
         for (int i = 0; i < l.CountEvents(); i += 2)
             l.EventAt(i).flags |= Event::kSelected;
         // Longer than any gap in the 139776-tick list, yet small enough that adding it to one of
         // its ticks stays within a 32-bit int.
         JoinTouching(l, true, 1'000'000'000);
         return uint64_t{1};
     },
     0x1B85F1C11F5F4895ull},
    {"JoinTouchingExcept at chord changes", Input::Ragged,
     [](PhraseNoteList& l)
     {
         TArray<int> changes;
         for (int tick = 0; tick < l.length; tick += 768)
             changes.Add(tick);
         JoinTouchingExcept(l, changes, 200);
         return uint64_t{1};
     },
     0x1CD82C058CFB3560ull},
};

TEST(PhraseTransformsLargeList, EachTransformKeepsItsResult)
{
    // The program-wide generator is shared with the other tests of the process, so it is put back
    // at the end. The checks in the loop are EXPECTs, which do not leave the function; a failing
    // ASSERT would skip the restore.
    const RandomState before = GetGlobalRandomState();
    for (const Row& row : kRows)
    {
        PhraseNoteList list = Make(row.input);
        const uint64_t digest = RunRow(row, list);
        // The message gives the digest as a literal to compare with the row. For rows that write
        // to a separate result, Head shows the list passed in, not that result.
        EXPECT_EQ(digest, row.expected)
            << row.label << ": got 0x" << std::hex << std::uppercase << digest << "ull\n"
            << Head(list);
    }
    SetGlobalRandomState(before);
}

} // namespace
} // namespace phrase_transforms_large_list_test
