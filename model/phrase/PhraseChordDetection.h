#pragma once

#include "framework/TArray.h"
#include "framework/TObjectList.h"
#include "theory/BasicChord.h"

#include <cstdint>

class ChordLibrary;
class PhraseInstance;
class PhraseNoteList;

// Turning the notes of a phrase of absolute notes (played, imported or drawn) into chords: the phrase's time
// is cut into segments at beat lines, each segment's notes are matched against the chord library, segments
// with many notes try finer splits and neighbours merge where that fits better.
//
// Each detection keeps its candidate tables to itself, so detections may run on several threads at once.

// One segment of the search, in beats from the phrase's first beat.
struct ChordSegment
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t pitchClasses = 0; // distinct classes found by the last detection
    int32_t candidates = 0;   // chords found (0: none)
    int32_t score = 0;        // chord notes the segment lacks (0: a perfect fit)
    int32_t total = 0;        // chords that covered every note before the best were picked
    int32_t splitGaps = 0;    // first record of a split: its segments without a chord
    int32_t splitScore = 0;   // first record of a split: the scores of its segments with one, summed
    int32_t extraValue = 0;
    TArray<BasicChord> chords; // best first
    TArray<BasicChord> furtherChords;
};

// Appends the chords of the instance's notes to out, each a copy of a library chord with its start (ticks
// from the phrase's first beat) and length. signature: denominator × 256 + numerator (1 … 16; others count as
// 4/4). leadBeats: beats of the bar before the instance start. bassLimit: a lowest note below it standing
// alone counts as a separate bass.
void DetectChordProgression(PhraseInstance& instance, uint32_t signature, int leadBeats,
                            ChordLibrary* library, TObjectList<BasicChord*>* out, int bassLimit);
