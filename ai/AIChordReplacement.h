#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TList.h"

class ChordProgression;
class Scale;
class Song;
class SongFragment;

// What the editor's chord requests do with the song and with the replies: the chord names a replacement
// request sends, the chords its reply writes into the chosen slots, and the progressions and explanations
// of the progression requests.

// The names a replacement request sends for the chord slots (in song order): the chord before the first
// slot and the chord after the last, when they exist and are other slots, then the slots' own chords. False
// for an empty list.
bool AIChordReplacementNames(const TList<SongFragment*>& slots, TArray<PString>* names, bool* chordBefore,
                             bool* chordAfter);
// Writes the reply's chords into the slots in order (a first item holding ',' is split into the chords);
// slots beyond the items keep their chords, items beyond the slots are ignored. The number of slots changed.
int ApplyAIChordReplacement(Song& song, const TList<SongFragment*>& slots, TArray<PString> items);
// The text of a replacement reply for its bubble: from the first letter or digit, skipping bracketed items.
PString AIReplacementExplanation(const PString& reply);
// Appends one chord per item to the progression.
void AppendAIProgressionChords(const TArray<PString>& items, ChordProgression& progression);
// The explanation of a progression reply: the text after its last ']', leading blanks removed.
PString AIProgressionExplanation(const PString& reply);
// The inspector's progression request: the key from the first item (taken out) unless useScale, which
// takes the suggestion scale; then the chords.
void ApplyAIProgressionToInspector(TArray<PString> items, bool useScale, const Scale& suggestionScale,
                                   Scale& scale, ChordProgression& progression);
