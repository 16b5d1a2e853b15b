#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Rest": silence of the instance's length.
void RunRest(PhraseController& controller, const RunTarget& target, RenderContext& context);
