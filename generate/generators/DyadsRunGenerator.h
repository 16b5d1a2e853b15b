#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Dyads Run Generator": a scale run from middle C, one degree per rhythm event, doubled by a parallel
// interval and, with more voices, by copies in lower octaves; written as scale degrees.
void RunDyadsRunGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
