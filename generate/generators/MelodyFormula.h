#pragma once

#include "framework/PString.h"
#include "generate/generators/MelodyEditorSettings.h"

#include <array>
#include <cstdint>
#include <vector>

class NoteList;

// One note of a formula walk: a scale position relative to the root (7 is the root an octave up in a
// seven-note scale) and a chromatic offset from it. Written into a note's `note` and `semi`.
struct MelodyStep
{
    int32_t note = 0;
    int32_t offset = 0;

    constexpr bool operator==(const MelodyStep&) const = default;
};

using ChordNotes = std::vector<GlobalChordEntry::ScaleNoteAndOffset>;

// The notes of the chord entry sounding at tick: the first entry that covers it, else the last one; root
// (when given) gets the entry's root. Null when the options have no chord entries.
const ChordNotes* GetChordNotesAt(const MelodyOptions& options, int tick,
                                  GlobalChordEntry::ScaleNoteAndOffset* root);

// The scale position of a chord search that found nothing.
inline constexpr int32_t kChordNoteNotFound = -1000;

// Sets the scale position and offset of every note of rhythm by a seeded walk of repetitions, returns, steps
// and leaps under options, and returns the walk as a formula ("r", "R", "u", "d", "U", "D"; one letter
// fewer than there are transitions). tick_offset places the rhythm in the time of the chord entries and the
// signature. The walk draws from options.rng, restarted from options.seed, so a seed repeats its melody.
PString GenerateMelodyNotes(NoteList& rhythm, MelodyOptions& options, int tick_offset);
// Walks rhythm by the letters of formula: 0, or -1 at an unknown letter, a missing letter or an "R" at the
// first transition (the notes written up to there keep their new pitches).
int ApplyMelodyFormula(const PString& formula, NoteList& rhythm, MelodyOptions& options, int tick_offset);

// The nearest chord note above from, up to limit (the sentinel kChordNoteNotFound when there is none); a
// flattened note whose scale note is a chord note resolves up to it.
MelodyStep FindChordNoteUp(const MelodyOptions& options, const ChordNotes& chord_notes, MelodyStep from,
                           int limit);
// The mirror image: the nearest chord note below, down to limit.
MelodyStep FindChordNoteDown(const MelodyOptions& options, const ChordNotes& chord_notes, MelodyStep from,
                             int limit);

// Weights of leaps of 2 to 12 scale steps from scale_note: the leap weight times the weight of the scale
// note it lands on.
std::array<float, MelodyOptions::kLeapCount> BuildLeapWeights(const MelodyOptions& options, int scale_note,
                                                              bool up);
