#pragma once

#include "framework/PRandom.h"

#include <cstdint>
#include <vector>

class PhraseInstance;
class PhraseNoteEvent;
class PhraseNoteList;

// The morph engine behind the transition generator: it pairs the notes of a source phrase with those of a
// target phrase, turns the differences into operations and writes the gap after the source as steps of one
// source length each, in which paired notes glide and unpaired ones are added or removed progressively.
namespace phrase_morph
{
// The flag word.
inline constexpr uint32_t kGridMask = 0x1FF;        // time grid of moving notes in ticks
inline constexpr uint32_t kNoTimeMovement = 0x1FF;  // the grid value that keeps every note in its place
inline constexpr uint32_t kSnapToSemitones = 0x200; // vertical movement, snapped to semitones
inline constexpr uint32_t kSnapToScale = 0x400;     // vertical movement, snapped to the scale
inline constexpr uint32_t kVerticalMask = 0xE00;    // any of these allows vertical movement
inline constexpr uint32_t kPairChanges = 0x1000;    // pair additions with removals
inline constexpr uint32_t kChordsTogether = 0x4000; // chord notes without offset come and go together
inline constexpr uint32_t kAlwaysSet = 0x8000;
inline constexpr uint32_t kAutoTranspose = 0x10000;

// Operation kinds. Keeps and moves (0, 4, 8, 12) apply in every step; additions, removals and
// replacements (1, 2, 3) one after the other.
inline constexpr int32_t kKeep = 0;
inline constexpr int32_t kMoveInTime = 4;
inline constexpr int32_t kChangePitch = 8;
inline constexpr int32_t kAdd = 1;
inline constexpr int32_t kRemove = 2;
inline constexpr int32_t kReplace = 3;

struct Operation
{
    int32_t kind = kKeep;
    int32_t source = -1; // index into the source's notes
    int32_t target = -1; // index into the target's notes

    bool operator==(const Operation&) const = default;
};

// The cost of two chord-note indexes apart: 0, 4, 7, 11, 13 for 0 to 4 apart, four per index beyond.
int NoteIndexDistance(int a, int b);

// The note of other nearest to note in time and harmony among those not marked (marks: one byte per note of
// other, non-zero for a note already used) whose note index is within two of note's; the first of equals.
// -1 when there is none; distance (may be null) receives it, 1e8 when none.
int FindNearestRelative(const PhraseNoteEvent& note, const PhraseNoteList& other,
                        const std::vector<uint8_t>& marks, double* distance);

// Pairs the notes of source and target (live events only, as the engine copies them) and appends the
// operations to kept (keeps and moves) and changes (additions and removals), unshuffled and unpaired.
void BuildMorphOperations(const PhraseNoteList& source, const PhraseNoteList& target, uint32_t flags,
                          std::vector<Operation>& kept, std::vector<Operation>& changes);

// Rewrites output's own notes (its definition's) as the morph of source into target (null: a copy of the
// source placed after the output). Nothing without output or source, or when the source is on no track.
// random may be null (the process-wide state). Keeps no state between calls.
void MorphPhrase(PhraseInstance* output, const PhraseInstance* source, const PhraseInstance* target,
                 uint32_t flags, RandomState* random);
} // namespace phrase_morph
