#pragma once

#include "framework/PRandom.h"
#include "framework/TArray.h"

#include <cstdint>

class PhraseNoteList;

// One rhythm section of a phrase: a moment at which notes start, lasting to the next one. The indices refer
// to the list the sections were made from and hold only while it is unchanged.
struct PhraseRhythmSection
{
    int32_t start = 0;
    int32_t length = 0;
    TArray<int> events; // ascending
};

// Replaces sections with those of list: an event joins the newest section when it starts less than tolerance
// ticks from that section's start (snap moves a new section's start to a nearby quarter, eighth or
// sixteenth). Sorted by start, each lasting to the next (the last to the list's end).
void GetRhythmSections(const PhraseNoteList& list, TArray<PhraseRhythmSection>& sections, int tolerance,
                       bool snap);

// Every event becomes an absolute middle C with no other flag; one hit remains per start tick.
void ConvertToRhythm(PhraseNoteList& list);

// Slices the notes by rhythm, a pattern repeating every rhythm.length ticks: each note is struck again at
// every pattern hit inside it (unless keepAccents, with the hit's level). joinFirst first joins touching
// equal notes; dropUnmatched drops the part of a note before its first hit. A pattern of no length changes
// nothing.
void ApplyRhythm(PhraseNoteList& list, const PhraseNoteList& rhythm, bool joinFirst, bool dropUnmatched,
                 bool keepAccents);

// Fits the notes under each melody note to its span; the ones at the pitch nearest to the melody note take
// its pitch and loudness. allNotes fits every note under it; removeHigher drops the ones above the melody.
void ApplyMelody(PhraseNoteList& list, const PhraseNoteList& melody, bool allNotes, bool accentsFromMelody,
                 bool removeHigher);

// list becomes the notes of shape laid onto the rhythm of rhythm. Either may be list itself.
void MergeRhythmAndMelody(PhraseNoteList& list, const PhraseNoteList& shape, const PhraseNoteList& rhythm);

// result becomes list with changes random moves of section boundaries onto a grid fitted to the section
// count. Draws from a copy of random, so a stored state repeats (null: the program-wide state). An empty list
// gives an empty result of its length.
void Rerhythmize(const PhraseNoteList& list, PhraseNoteList& result, int changes, RandomState* random);
