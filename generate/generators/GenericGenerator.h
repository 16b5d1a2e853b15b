#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <vector>

class PhraseController;
class RenderContext;
template <typename T> class TArray;

// "Generic Generator": the rhythm's events are grouped by start, and each group plays, at random in the
// proportions of the parameters, the full chord, a partial chord of one to four chord notes or one "other"
// (by default scale) note, or repeats the group before it or the one before that.

// One group of rhythm events that start together.
struct GenericNoteGroup
{
    static constexpr int32_t kUnassigned = -2;
    static constexpr int32_t kFullChord = 100;
    static constexpr int32_t kOtherNote = 0;
    static constexpr size_t kMaxNotes = 128;

    int32_t start = 0;
    int32_t repeat = 0; // 0, -1 the previous group, -2 the one before it
    int32_t wanted = kUnassigned;
    int8_t level = 0;
    int32_t length = 0;
    float score = 0.0f;
    std::vector<PhraseNoteEvent> notes;
};

// Marks groups as repeats of the last (share a) and second-last (share b) group.
void MarkRepetitions(std::vector<GenericNoteGroup>& groups, float a, float b, RandomState* state);
// Chooses full chords, single other notes and partial chord sizes (from the low four bits of mask, capped
// at chordSize) for the groups that repeat nothing.
void ChooseGroupPolyphony(std::vector<GenericNoteGroup>& groups, float fullShare, float otherShare,
                          uint32_t mask, int32_t chordSize, RandomState* state);
// Gives the groups that repeat nothing their notes out of the chord set and the other set.
void AssignGroupNotes(std::vector<GenericNoteGroup>& groups, const TArray<PhraseNoteEvent>& chordSet,
                      const TArray<PhraseNoteEvent>& otherSet, int32_t chordSize, RandomState* state);
// One draw per group into its score, from state (null: the process-wide state).
void FillRandomScores(std::vector<GenericNoteGroup>& groups, RandomState* state);

void RunGenericGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
