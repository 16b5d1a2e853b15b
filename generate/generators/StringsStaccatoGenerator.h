#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Strings Staccato Generator": a string section's staccato figure of its own, chord-note voices stacked down
// from the root, each repeating a short rhythm pattern drawn from a density's set.
void RunStringsStaccatoGenerator(PhraseController& controller, const RunTarget& target,
                                 RenderContext& context);
