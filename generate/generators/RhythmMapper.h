#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseInstance;
class RenderContext;

// "Rhythm Mapper": re-times the phrase kept in the instance (its source phrase, never changed) with the
// definition's rhythm. "Direct 1:1 mapping" moves the n-th group of simultaneous source notes onto the n-th
// rhythm event and gives the phrase the length the mapped notes reach; "Preserve phrase shape" keeps the
// source's length and contour and imposes the rhythm on it. The notes go to the definition's note list.
void MapRhythm(PhraseController& controller, PhraseInstance& instance, int32_t startTick = 0);

void RunRhythmMapper(PhraseController& controller, const RunTarget& target, RenderContext& context);
