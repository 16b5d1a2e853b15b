#pragma once

#include "framework/PRandom.h"
#include "framework/TArray.h"

#include <cstdint>
#include <vector>

class PhraseNoteList;

// The recaster's operations on groups of notes that start together (within tolerance ticks): chords keep
// their top note, chord changes shift, groups get velocities, contours flatten, and one phrase's groups are
// laid out with another phrase's rests. Each works in place and takes no lock; with selectedOnly only the
// selected members of a group change.

// Adds one note in the largest gap between starts, on a grid fitted to the gap: a copy of the note before the
// gap, or an absolute middle C when the gap opens the list. Draws from a copy of random, so a stored state
// repeats (null: the program-wide state).
void AddRandomNote(PhraseNoteList& list, RandomState* random);
// Where AddRandomNote puts its note, given the starts of the list's live notes in list order and its length:
// in the gap after the live note at position before of starts (-1: the gap that opens the list, or an empty
// list), at start, the gap ending at end. Draws from state itself (null: the program-wide state).
struct RandomNotePlace
{
    int before = -1;
    int64_t start = 0;
    int64_t end = 0;
};
RandomNotePlace PlaceRandomNote(const std::vector<int32_t>& starts, int32_t length, RandomState* state);
// Of every chord only its highest note stays (a chord holding a frozen note keeps its frozen notes only); the
// notes are cut where the next chord starts.
void KeepTopNotes(PhraseNoteList& list, bool selectedOnly, int tolerance);
// Moves count random chord changes (a chord as large as the one before and sharing no note with it) by -4 …
// 4 note indices, never 0. Draws from the program-wide state.
void ShiftChordChanges(PhraseNoteList& list, bool selectedOnly, int16_t count, int tolerance);
// Each unfrozen chord gets one velocity within range around its mean. Draws from the program-wide state.
void RandomizeGroupVelocities(PhraseNoteList& list, bool selectedOnly, float range, int tolerance);
// Every period-th chord (from the first) gets strong, the others weak; frozen chords count but keep theirs.
void AccentEveryNth(PhraseNoteList& list, bool selectedOnly, int16_t period, uint8_t strong, uint8_t weak,
                    int tolerance);

// out becomes list with its note groups laid out one after another from other's first start, each followed by
// one of other's rests (the gaps between its notes, shuffled with a copy of random when given). With fewer
// than two notes in other there are no rests to take: out is a plain copy of list.
void RespaceWithRests(const PhraseNoteList& list, const PhraseNoteList& other, PhraseNoteList& out,
                      RandomState* random);
