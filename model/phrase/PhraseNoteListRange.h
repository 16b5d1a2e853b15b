#pragma once

#include "framework/TArray.h"

#include <cstdint>
#include <memory>
#include <vector>

class PhraseNoteEvent;
class PhraseNoteList;

// Range, split and join edits of a phrase note list: cutting at a position, inserting and removing time,
// splitting and joining notes, duplicating, freezing, moving and merging events. Each works on the list in
// place, in array order (which is start order), and takes no lock. Deleted slots are neither judged, nor
// changed, nor copied. Ends are computed wide and stored values saturated, so nothing wraps.
//
// The operations that drop events mark them with PhraseNoteEvent::kDroppedPitch and then purge with
// PhraseNoteList::RemoveUnrenderedEvents, which also removes every note whose pitch already lay outside
// 0 … 127 (an unresolved note), wherever it is.

// ---- cutting by position
// Drops the events starting at or after t and cuts the ones sounding across t there.
void TruncateAt(PhraseNoteList& list, int t);
// Drops the events ending at or before t and makes the ones sounding across t start there.
void TrimBefore(PhraseNoteList& list, int t);
// Removes the events starting at or after t; earlier notes keep their lengths, and nothing else is purged.
void RemoveEventsFrom(PhraseNoteList& list, int t);

// ---- inserting and removing time (list.length is the caller's)
// Moves the events starting after at by amount and lengthens the ones sounding at at; then ends everything
// at list.length, dropping what starts at or past it.
void InsertTime(PhraseNoteList& list, int at, int amount);
// Removes [at, at + amount): later events move back, notes across the range shorten, notes inside it go.
// Nothing for an amount of 0 or below.
void RemoveTime(PhraseNoteList& list, int at, int amount);
void RemoveNegativeLengths(PhraseNoteList& list);

// ---- splitting
// Splits event index (clamped into the list) at t into two events next to each other; nothing unless t lies
// strictly inside the note. With deselectFirst the first part loses its selection.
void SplitNote(PhraseNoteList& list, int index, int t, bool deselectFirst);
// Splits every note (selected ones only, when asked) that sounds across t.
void SplitAt(PhraseNoteList& list, int t, bool selectedOnly);

// ---- joining (same pitch: equal note_rendered)
// The largest gap CanJoin accepts, and JoinNote when joining backward.
inline constexpr int32_t kMaxJoinGap = 256;
// Whether a later (earlier, when backward) same-pitch note begins (ends) within kMaxJoinGap ticks after the
// end (before the start) of event index.
bool CanJoin(const PhraseNoteList& list, int index, bool backward);
// Joins event index with the closest same-pitch note before it (within kMaxJoinGap) or after it (at any
// distance), removing that note.
void JoinNote(PhraseNoteList& list, int index, bool backward);
// Merges each chain of same notes whose nominal ends and nominal starts meet within tolerance ticks into its
// first note (only selected notes, when asked).
void JoinTouching(PhraseNoteList& list, bool selectedOnly, int tolerance);
// The same over every note, except that a note starting nominally at one of the excluded ticks is never
// merged, and nothing is merged into a note whose pitch is unresolved (below 0).
void JoinTouchingExcept(PhraseNoteList& list, const TArray<int>& excluded, int tolerance);

// ---- duplicating and selecting
// Gives each selected event an unselected copy just before it.
void DuplicateSelected(PhraseNoteList& list);
// Whether some event was selected.
bool DeselectAll(PhraseNoteList& list);

// ---- copying between lists
// Inserts copies of other's events in start order.
void MergeFrom(PhraseNoteList& list, const PhraseNoteList& other);
// Inserts copies of source's events moved by offset in start order; with limit >= 0, the first copy that
// would start at or after limit ends the operation.
void InsertShifted(PhraseNoteList& target, const TArray<PhraseNoteEvent>& source, int offset, int limit);

// Moves the content so that its first note lies in the first quarter and sets list.length to the whole
// quarters up to the last end; the ticks removed from the front (negative when the content moved later), 0
// for a list without notes.
int TrimToContent(PhraseNoteList& list);
