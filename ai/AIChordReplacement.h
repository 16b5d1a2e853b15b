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
// Why a replacement reply is not used, shown to the user; %d and %s as the texts say.
inline constexpr const char* kAIReplacementNoChordsText = "The AI reply held no chords and was not used.";
inline constexpr const char* kAIReplacementTooManyText =
    "The AI reply held %d chords for %d chord slots and was not used.";
inline constexpr const char* kAIReplacementUnknownText =
    "The AI reply held names that are not chords (%s) and was not used.";
inline constexpr const char* kAIProgressionTooLongText =
    "The AI reply held %d chords, more than the %d a progression keeps, and was not used.";

// Writes the reply's chords into the slots in order (a first item holding ',' is split into the chords);
// slots beyond the items keep their chords, items beyond the slots (up to the two neighbours a reply may
// repeat) are ignored. The reply changes nothing when it holds no chord, far more chords than slots, or a
// name for a slot that is not a chord (ill-formed text among them): refusal then says why, the names it
// lists made safe to show. The number of slots changed.
int ApplyAIChordReplacement(Song& song, const TList<SongFragment*>& slots, TArray<PString> items,
                            PString* refusal = nullptr);
// The text of a replacement reply for its bubble: from the first letter or digit, skipping bracketed items.
PString AIReplacementExplanation(const PString& reply);
// Appends one chord per item to the progression.
void AppendAIProgressionChords(const TArray<PString>& items, ChordProgression& progression);
// The explanation of a progression reply: the text after its last ']', leading blanks removed.
PString AIProgressionExplanation(const PString& reply);
// The inspector's progression request: the key from the first item (taken out) unless useScale, which
// takes the suggestion scale; then the chords, in place of the progression's. A reply without chords, with
// more than a progression keeps (kChordProgressionMaxStoredChords) or with an item that is no chord name
// changes neither and gives the refusal to show; empty when used.
PString ApplyAIProgressionToInspector(TArray<PString> items, bool useScale, const Scale& suggestionScale,
                                      Scale& scale, ChordProgression& progression);
