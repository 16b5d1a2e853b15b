#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Piano Run Generator": the rhythm played as a piano run over the chord notes, one step of a technique's
// figure per event, the figure repeating an octave further each time, up, down or both ways.
void RunPianoRunGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
