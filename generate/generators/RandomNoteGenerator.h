#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Random Note Generator": one absolute note over the whole phrase, its pitch and velocity drawn from two
// ranges.
void RunRandomNoteGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
