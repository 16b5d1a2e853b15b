#pragma once

#include "theory/GuitarTuning.h"

#include <cstdint>

class PBuffer;
class PString;
template <typename T> class TArray;

// One string of a fingering. fret -1 is a muted string, 0 the open string. note is the sounding pitch class
// in a chord fingering and the MIDI note in an absolute-note fingering; for a muted string it is whatever
// the search last held for that string. The four bytes are stored as they are in the "gfng" chunk.
struct guitar_position
{
    int8_t string = -1;
    int8_t fret = -1;
    int8_t reserved = -1;
    int8_t note = 0;

    bool IsPlayed() const { return fret >= 0; }
};

// A way to play a chord: one position per string of the tuning. result is what the owner of a cached
// fingering found it with (a guitar_error_t); it is not stored in the chunk.
struct guitar_fingering
{
    guitar_position positions[kGuitarMaxStrings];
    int8_t count = 0;
    int8_t fingers = 0;
    int8_t result = 0;

    // count within 0 … 12, whatever a caller or a file put there.
    int Used() const { return count < 0 ? 0 : count > kGuitarMaxStrings ? kGuitarMaxStrings : count; }
};

// Result of the chord search and of the tablature assignment.
using guitar_error_t = int8_t;

inline constexpr guitar_error_t kGuitarFingeringFound = 0;
inline constexpr guitar_error_t kGuitarConstraintsRelaxed = 1; // set by the chord model, never by a search
inline constexpr guitar_error_t kGuitarNoFingering = -1;
inline constexpr guitar_error_t kGuitarTooManyNotes = -2;
// Flag sets of the tablature assignment: bit 0x01 comes with each of the others.
inline constexpr guitar_error_t kGuitarTransposedUpForTuning = 0x03;
inline constexpr guitar_error_t kGuitarTransposedUpForFromFret = 0x05;
inline constexpr guitar_error_t kGuitarTransposedDownForTuning = 0x09;
inline constexpr guitar_error_t kGuitarTransposedDownForToFret = 0x11;

// Order of the chord search's result. Any value outside 1 … 4 leaves the search's own order.
enum guitar_fingering_sorting : int32_t
{
    guitar_sort_none = 0,
    guitar_sort_by_position = 1,
    guitar_sort_by_fingers = 2,
    guitar_sort_by_strings = 3,
    guitar_sort_by_score = 4,
};

// Every fingering of the notes, taken as pitch classes, within frets fromFret … toFret (absolute, capo
// included) and windows of maxSpread frets, filtered by the limits and sorted. out is replaced. Returns 0,
// -2 when the notes have more pitch classes than the tuning has strings (the first ones were searched), or
// -1 when nothing fits. minNotes outside 3 … 6 counts as 6, maxFingers outside 1 … 5 as 4. Frets in the
// result are absolute; a capo counts as one finger.
guitar_error_t FindPossibleFingerings2(const TArray<int>& notes, TArray<guitar_fingering>& out,
                                       guitar_tuning tuning, int8_t fromFret, int8_t toFret, int8_t maxSpread,
                                       int8_t maxFingers, guitar_fingering_sorting sorting, int8_t minNotes,
                                       int8_t minInterval);

// Every fingering that sounds exactly these MIDI notes (each once), in position order whatever sorting says.
// Frets in the result count from the capo. maxFingers outside 1 … 4 counts as 4. out is replaced.
void FindPossibleFingeringsForAbsoluteNotes(const TArray<int>& notes, TArray<guitar_fingering>& out,
                                            guitar_tuning tuning, int8_t fromFret, int8_t toFret,
                                            int8_t maxSpread, int8_t maxFingers,
                                            guitar_fingering_sorting sorting);

// Smallest fret of the played strings, 100 when none is played.
int GetLowestPlayedFret(const guitar_fingering& fingering);
int CountPlayedStrings(const guitar_fingering& fingering);
// One finger for the lowest played fret unless it is the open position (a barre), one more for every string
// fretted higher.
int8_t GetFingerCount(const guitar_fingering& fingering);
// Lower is easier: fret span of the played strings + fingers + (6 - played strings).
float GetFingeringScore(const guitar_fingering& fingering);

// Whether a goes before b under each sorting rule.
bool FingeringBeforeByPosition(const guitar_fingering& a, const guitar_fingering& b);
bool FingeringBeforeByFingers(const guitar_fingering& a, const guitar_fingering& b);
bool FingeringBeforeByStrings(const guitar_fingering& a, const guitar_fingering& b);
bool FingeringBeforeByScore(const guitar_fingering& a, const guitar_fingering& b);
// Sorts by the rule; any value outside 1 … 4 leaves the order as it is. Equal fingerings keep their order.
void SortFingerings(TArray<guitar_fingering>& list, guitar_fingering_sorting sorting);

// The fingering editor's change of one string: sets its fret, or adds the string (positions stay ordered by
// string). A fingering that already uses all twelve positions gets no new string.
void SetStringFret(guitar_fingering& fingering, int8_t string, int8_t fret);

// "" for 0, the fixed texts of 1, -1 and -2, else the texts of the flag sets contained, run together.
PString GetGuitarErrorText(guitar_error_t error);
// One mark per used string: the fret and a space, "O " when open, "X " when muted; "X X X X X X" when the
// fingering has no strings.
PString GetFingeringText(const guitar_fingering& fingering);

// The "gfng" chunk: appended at the end of out.
void FlattenFingering(const guitar_fingering& fingering, PBuffer* out);
// Reads a "gfng" chunk at in's read position. 0, or -1 (fingering unchanged) for a wrong tag, a version other
// than 1 or data that ends before the version. Missing fields read as 0; a count above 12 is clipped to 12
// and the positions beyond are skipped. result keeps its value.
int UnflattenFingering(guitar_fingering& fingering, PBuffer* in);

inline constexpr uint32_t kFingeringChunkTag = 0x67666E67; // 'gfng'
