#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Melody Generator": one note per rhythm event, found by the bounded backtracking search over scale, chord
// and fixed-note slots, written as scale degrees (or chord notes plus scale steps) so it follows the harmony.
void RunMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);

// "Melody Generator v2": the same search over the enabled degrees of each chord's scale (or of the master
// track scale), written as chord notes (or as degrees of the master track scale).
void RunMelodyGeneratorV2(PhraseController& controller, const RunTarget& target, RenderContext& context);
