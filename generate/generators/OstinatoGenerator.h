#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class PhraseController;
class RenderContext;
struct RandomState;

// "Ostinato Generator": a short figure of chord notes repeated over the rhythm, restarted every pattern
// length, with the chord root an octave below every Nth event and a few notes per pattern length moved by
// random scale steps.
void RunOstinatoGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);

// Exactly ones of the count bytes set to 1 at random positions (a taken position is drawn again); the others
// 0. Counts at or above half the size clear positions instead, so the draws stay few.
void SetRandomOnes(std::vector<char>& bytes, int32_t ones, RandomState* state);
