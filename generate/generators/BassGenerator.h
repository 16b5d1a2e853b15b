#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class PhraseController;
class RenderContext;

// "Bass Generator": each rhythm event gets one of a few allowed bass notes (by default the bass and three
// notes built on it), ordered by one movement over the whole phrase: rising, falling, rising then falling,
// falling then rising, or random. More events than notes share notes in groups balanced by duration; fewer
// events use a spread subset of the notes.

// Levels 0 .. n - 1 for k events, non-decreasing, every level used, equal levels grouped so that the groups'
// durations stay balanced. k <= n gives level i to event i.
std::vector<int32_t> GroupEventsIntoLevels(int32_t k, const std::vector<int32_t>& lengths, int32_t n);
// The first event of the lightest pair of adjacent levels (by the total length of its events), -1 when there
// is no pair; pairs whose first event is in exclude are passed over.
int32_t FindLightestLevelPair(const std::vector<int32_t>& levels, const std::vector<int32_t>& lengths,
                              const std::vector<int32_t>& exclude);
// k of the indices 0 .. n - 1 in ascending order, the first always kept, the others dropped at random.
std::vector<int32_t> PickSpreadNotes(int32_t k, int32_t n, RandomState* state);

void RunBassGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
