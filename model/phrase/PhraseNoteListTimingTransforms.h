#pragma once

#include "framework/PRandom.h"

#include <cstdint>

class PhraseNoteEvent;
class PhraseNoteList;
class Scale;
template <typename P> class TList;

// Timing and ornament transforms of a phrase note list: humanising, quantising to straight and tuplet grids,
// rotating, speeding up and slowing down, approach notes and varied repetitions. Each works in place and
// takes no lock. Every operation given a generator state draws from a copy of it, so a stored state gives the
// same result every time.

// Random offsets of starts (neighbouring offsets correlated), lengths (percent) and levels. Without a state
// each pass draws from a fixed state of its own, so the result repeats too.
void Humanize(PhraseNoteList& list, float timing, float lengthPercent, float velocity, RandomState* random);

// The grids of QuantizeTuplets: quarters, eighths, 16ths, 32nds and 64ths, then duplets, triplets, eighth and
// sixteenth triplets, quadruplets, quintuplets 5:3 and 5:4, septuplets 7:4 and 7:6.
inline constexpr int kTupletGridCount = 14;
// Moves starts towards the grid by strength (1: fully); other grid indices change nothing.
void QuantizeTuplets(PhraseNoteList& list, int grid, float strength, bool selectedOnly);

// Shifts every note by offset (rounded to grid) and wraps it around inside span ticks. A span or grid of 0 or
// below changes nothing.
void RotateNotes(PhraseNoteList& list, int offset, int span, int grid);

// Codes 2 and 3 double and triple starts (startCode) and lengths (lengthCode), -2 and -3 halve and third
// them, from 0 or (selectedOnly) from the first selected note; lengths never fall below 16.
void ScaleTime(PhraseNoteList& list, int startCode, int lengthCode, bool selectedOnly);

// Ends the phrase with count (1 or 2) scale-degree notes of noteLength leading to targetPitch: mode 0 from
// the near side, 1 from the other, 2 at random. An empty list is left as it is.
void AddConnectionToNext(PhraseNoteList& list, int count, int mode, int noteLength, RandomState* random,
                         int targetPitch, const Scale& scale);

// Adds approach notes (types 0-3 one, 4-7 two; low bits: 0 approach, 1 opposite, 2 from above, 3 from below)
// before passes randomly chosen long note groups.
void AddConnectingNotes(PhraseNoteList& list, int passes, int type, int noteLength, RandomState* random);
// Groups of notes with equal nominal start lasting at least minDuration (the list is sorted first).
int CountLongGroups(PhraseNoteList& list, int minDuration);
// The n-th such group among those with a sounding note: its events (emptied first), nominal start and
// duration; 0 (and groupStart 0) when there is none.
int GetLongGroup(PhraseNoteList& list, int n, int minDuration, TList<PhraseNoteEvent*>* events,
                 int* groupStart);

// Fills the list with repetitions of its first partLength ticks up to totalLength: five parts (the original
// and four variations chosen by the bytes of operations) played in the order of order's hexadecimal digits
// from the lowest. The list's own length is the caller's.
void BuildVariedRepetition(PhraseNoteList& list, int partLength, int totalLength, uint32_t operations,
                           uint32_t order, RandomState* random);
