#pragma once

#include "framework/PRandom.h"

#include <cstdint>

class PhraseNoteEvent;
class PhraseNoteList;

// Repairs and length changes of a phrase note list: what generators, variations, editors and the recaster
// leave behind (overlaps, duplicates, notes past the phrase, chords where one line is wanted) is cleaned up
// here. Every operation accepts an empty list and then does nothing. Ends and cuts are computed wide and
// saturated, so no stored value wraps.

// ---- length changes
// Content for a new phrase length: a shorter one drops the events from newLength on and cuts the rest there;
// a longer one repeats the events present before the call every oldLength ticks (the first repeat that
// would start at or after newLength ends it), cut at newLength. Nothing when oldLength is 0 or the lengths
// are equal; list.length is the caller's.
void ChangeLength(PhraseNoteList& list, int oldLength, int newLength);
// list becomes source stretched in time to newLength (single-precision factor, truncated positions).
void SetLengthScaled(PhraseNoteList& list, int newLength, const PhraseNoteList& source);
// list becomes source cut to newLength, or repeated every source.length ticks up to it.
void SetLengthRepeated(PhraseNoteList& list, int newLength, const PhraseNoteList& source);

// ---- clipping and overlaps
// Clips every event into 0 … limit (limit <= 0: list.length): a note begun before its nominal 0 loses that
// part (with dropEarly it goes), one ending past the limit is cut, one starting at or past it goes. Whether
// anything was cut or removed.
bool RemoveOverlaps(PhraseNoteList& list, int limit, bool dropEarly);
// Cuts each event where the next one starts (the last at list.length).
void TrimToNextStart(PhraseNoteList& list);
// What the overlap tidying does with notes of one pitch that start together. Generators and rhythm hits
// want one of them (the shorter); an edit of the user's notes keeps every one, as a MIDI file may hold a
// short accent over a held note or a note struck twice, and playback holds the key until the longest ends.
enum class SameStartNotes
{
    kKeepShorter,
    kKeepEvery,
};
// Same-pitch overlaps: of two same-pitch notes starting together the shorter stays (kKeepEvery: both stay),
// an earlier note is cut where the next same-pitch note starts. Then drops the extended notes and every note
// that does not sound.
void CleanupOverlaps(PhraseNoteList& list, SameStartNotes sameStart = SameStartNotes::kKeepShorter);
// Of equal notes starting together the shorter stays (the later one on equal lengths; kKeepEvery: all
// stay); a note is cut where an equal note, or one of the same sounding pitch, starts later. The event count
// afterwards.
int RemoveDuplicates(PhraseNoteList& list, SameStartNotes sameStart = SameStartNotes::kKeepShorter);
// Of same-pitch notes starting together and sounding together, one stays, with the earliest end.
void RemoveSamePitchDoubles(PhraseNoteList& list);

// ---- reducing
// One note per group of notes starting together: choice 0 the lowest, 1 the highest, any other a random one
// drawn from random (null: the program-wide state); each kept note is cut where the next kept one starts.
// limit >= 0 also ends everything at limit. Expects the list in start order.
void MakeMonophonic(PhraseNoteList& list, int choice, int limit, RandomState* random);
// Removes the notes sounding above pitch (above) or below it (otherwise, silent notes included). The pitch is
// held within 0 … 127.
void RemoveNotesBeyondPitch(PhraseNoteList& list, int pitch, bool above);
// Closes the gaps in the used non-negative note_index values, around the first event's index.
void CompactNoteIndices(PhraseNoteList& list);

// ---- inserting and merging
// Inserts a copy of event in start order so that it does not overlap the same note: the same note sounding at
// its start is cut there, and the new note is cut where the same note next begins inside it. -1 (nothing
// inserted) when it would start less than kMinimumRetrigger ticks after the same note sounding there;
// otherwise its index.
inline constexpr int32_t kMinimumRetrigger = 32;
// target becomes a monophonic rhythm of list: one hit (an absolute note 60) per run of events starting within
// tolerance of the run's first, with the run's longest length and strongest level. pitch >= 0: only events
// of that sounding pitch begin a run.
void CopyMergingChords(const PhraseNoteList& list, PhraseNoteList& target, int tolerance, int16_t pitch);
