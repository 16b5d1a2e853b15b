#pragma once

#include "theory/BasicChord.h"
#include "theory/Signature.h"

#include <cstdint>
#include <vector>

template <typename T> class TArray;
template <typename P> class TList;

// One input note of chord detection; a quarter note is 256 ticks.
struct noteinfo
{
    int32_t start = 0;
    int32_t end = 0;
    int32_t pitch = 0;
};

// A pitch class sounding in a cut, weighted by how long it sounds.
struct notequality
{
    int32_t pitchClass = 0;
    float weight = 0.0f;
};

// One cut of the notes, with the chord found for it.
struct chordsection
{
    int32_t start = 0;
    int32_t length = 0;
    bool decided = false;
    std::vector<notequality> notes;
    int16_t lowest = -1;
    float weight = 0.0f;
    BasicChord chord;
};

// Bits of chord_detection_options.
inline constexpr uint32_t kDetectPruneMask = 0x03; // 1: 2 %, 2: 5 %, 3: 20 % of a cut's weight
inline constexpr uint32_t kDetectSubdivideBeats = 0x04;
inline constexpr uint32_t kDetectTwoNoteChords = 0x08;
inline constexpr uint32_t kDetectTwoNoteThirds = 0x10; // as 0x08, and "5th" becomes major or minor
using chord_detection_options = uint32_t;

// The cut [start, start + length) of the notes: pitch classes with their sounding weights, heaviest first.
void PrepareChordSection(const TArray<noteinfo>& notes, chordsection& section, int32_t start, int32_t length);
// The library chord whose pitch-class set equals the notes' set; false when there is none.
bool FindChordForNotes(const notequality* notes, int count, int lowest, BasicChord* out);
// As FindChordForNotes, but any non-empty set gets a chord when some library chord contains it. counts
// (12 pitch-class counts of the whole piece) may be null.
bool FindChordForNotesForce(const notequality* notes, int count, int lowest, const int64_t* counts,
                            BasicChord* out);
