#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>
#include <span>
#include <vector>

class NoteList;
class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Probabilistic Rhythm" and "Generic Rhythm": a number of events on a grid, the slots chosen by random
// scores weighted with each slot's metric stress, marked -1 strong, -2 medium or -3 weak. Each Fill empties
// rhythm, sets its length to the filled length (when not negative) and writes the events; the Run callbacks
// do the same on the target phrase's definition.

// Division lengths of "Probabilistic Rhythm", "1/16" to "8/4".
inline constexpr int32_t kProbabilisticDivisionTicks[] = {64, 128, 256, 512, 768, 1024, 1536, 2048};

// One event of a stress rhythm.
struct StressRhythmRecord
{
    int32_t start = 0;
    int32_t level = -1;
};

bool CompareRhythmEventStart(const StressRhythmRecord& a, const StressRhythmRecord& b);

// The stress weight of probabilistic slot index for a division and a time-signature numerator.
float ProbabilisticSlotWeight(int32_t division, int32_t numerator, int64_t slot);

// Chooses up to count events over the whole beats of length (flags: bit 0 allows eighths, bit 1 sixteenths,
// bit 2 thirty-seconds, 0x100 always takes the first beat first); state null draws from the process-wide
// state. records receives the events in start order, all strong; the number made.
int32_t GenerateStressRhythm(RandomState* state, int32_t count, std::vector<StressRhythmRecord>& records,
                             int32_t length, uint32_t flags, int32_t numerator);
// mode 1: all strong; 2: strong on the beat, else medium; 3: strong on the beat, medium on the half beat,
// else weak; any other mode leaves the levels.
void AssignStressLevels(std::span<StressRhythmRecord> records, int32_t mode);

void FillProbabilisticRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                             const RenderContext* context, int32_t startTick = 0);
void FillGenericRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                       const RenderContext* context, int32_t startTick = 0);

// The melody engine's form of "Probabilistic Rhythm": count notes (at least 1) on the eighths of the list's
// own length, scored with the 3/4 or 4/4 eighth stress table (0.8 for other numerators) mixed with draws of
// parameter 2's state by randomness (its stress share, at most 0.96). The first slot always sounds; the notes
// replace the list's, numbered from 1 in source, velocity -1.0 (strong) above a score of 0.6, else -2.0,
// each lasting to the next start.
void MakeProbabilisticNoteList(PhraseController& controller, NoteList& list, int32_t numerator, int32_t count,
                               float randomness);

void RunProbabilisticRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunGenericRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
