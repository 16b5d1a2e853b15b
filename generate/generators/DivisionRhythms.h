#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class NoteList;
class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Simple Divisions", "Toggle Divisions", "Subdivision" and "Polyrhythm": rhythms made by dividing time. Each
// Fill empties rhythm, sets its length to the filled length (when not negative) and writes the events; the
// Run callbacks do the same on the target phrase's definition. Subdivision leaves the list alone when there
// is nothing to fill.

// Division lengths of "Simple Divisions" up to "1/64"; the four bar choices after them follow the context.
inline constexpr int32_t kSimpleDivisionTicks[] = {1024, 768, 680, 512, 384, 340, 256, 192, 170, 128,
                                                   96,   85,  64,  48,  42,  32,  24,  21,  16};
// Toggle periods by bit, "4/4" to "1/16".
inline constexpr int32_t kTogglePeriods[] = {1024, 768, 512, 256, 170, 128, 85, 64};

// A tick 1 to 5 ticks short of a beat moves onto it, so triplet grids meet the beat.
int64_t SnapToBeat(int64_t tick);

void FillSimpleDivisions(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick = 0);
void FillToggleDivisions(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick = 0);
void FillSubdivision(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick = 0);
void FillPolyrhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                    const RenderContext* context, int32_t startTick = 0);

// The melody engine's form of "Subdivision": the intervals of the list's own length (at most
// kMaxNoteListSplits splits, none for a "numsub" of 0, parameters taken at tick 0, drawn from parameter 1's
// state) replace its notes, numbered from 1 in source. A list of length 0 or less is left alone.
inline constexpr int32_t kMaxNoteListSplits = 256;
void SubdivideNoteList(PhraseController& controller, NoteList& list);

void RunSimpleDivisions(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunToggleDivisions(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunSubdivision(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunPolyrhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
