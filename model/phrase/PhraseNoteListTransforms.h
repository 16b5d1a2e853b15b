#pragma once

#include "framework/PRandom.h"

#include <cstdint>

class PhraseNoteList;

// Whole-list transforms of a phrase note list behind the note commands of the editors, the recaster, the
// generators and a few variations: transposing, inverting, reversing, re-timing and new lengths and
// velocities. Each works in place and takes no lock. "Non-frozen" operations skip events flagged
// PhraseNoteEvent::kFrozen; with selectedOnly they also skip the unselected ones. Ticks are computed wide
// and stored saturated.

// ---- transposition
// Relative notes move by octaves when n is a whole number of them, else by semitones; absolute notes move
// their pitch unless locked.
void TransposeSemitones(PhraseNoteList& list, int32_t n);
// Mirrors each kind's note indices (and the octaves of relative notes) inside their own range.
void InvertPitches(PhraseNoteList& list, bool selectedOnly);

// ---- time order
// Plays the events backwards: keepStarts keeps the rhythm and reverses the order of the notes.
void Reverse(PhraseNoteList& list, bool keepStarts, bool selectedOnly);
// Mirrors the starts within the list (or within the span of the selection).
void MirrorTime(PhraseNoteList& list, bool selectedOnly);

// ---- lengths
void LegatoAll(PhraseNoteList& list);
// LegatoAll for the selected notes only, when asked: each ends where the next event starts (or at the list's
// end); fixed notes keep their length.
void Legato(PhraseNoteList& list, bool selectedOnly);
void SetAllLengths(PhraseNoteList& list, int32_t length, bool noOverlap);
void SetLengths(PhraseNoteList& list, int32_t length, bool selectedOnly);
// Never below kMinimumAdjustedLength.
inline constexpr int32_t kMinimumAdjustedLength = 32;
void AdjustLengths(PhraseNoteList& list, int32_t delta, bool selectedOnly);
// Whole units from 1 up to the room before the next start less one unit. Draws from a copy of random, so a
// stored state repeats (null: from the program-wide state, which advances).
void RandomLengths(PhraseNoteList& list, int32_t unit, RandomState* random);

// ---- velocities
void ScaleVelocities(PhraseNoteList& list, float factor);
void SetVelocities(PhraseNoteList& list, int16_t velocity, bool selectedOnly);
// Never below kMinimumAdjustedVelocity.
inline constexpr int32_t kMinimumAdjustedVelocity = 8;
void AdjustVelocities(PhraseNoteList& list, int16_t delta, bool selectedOnly);

// ---- beat alignment of recorded notes
// The caller tries every offset from -127 to 128 and keeps the cheapest.
inline constexpr float kNoAlignmentCost = 10'000'000.0f;
float BeatAlignmentCost(const PhraseNoteList& list, int32_t offset);
// Moves every start by offset and then by a quarter either way so the first note lies in the first quarter;
// the quarter moved (-256, 0 or 256) for the caller to move the phrase by.
int32_t ShiftByOffset(PhraseNoteList& list, int32_t offset);
// Rescales time so the most common distance between onsets becomes a quarter note.
void ScaleToDominantBeat(PhraseNoteList& list, bool selectedOnly);
