#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Random Melody Generator": a random walk over the degrees of the scale in force at the phrase start,
// pulled to chord notes at random (and on long notes), held near the note range, written as scale degrees.
void RunRandomMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
