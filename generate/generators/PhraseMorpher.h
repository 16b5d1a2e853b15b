#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// The flag word of the morph engine from the morpher's five options ("hsnap", "vsnap", "pair",
// "chord2gether", "xpose"), read as their constant values.
uint32_t MorphFlagsOf(const PhraseController& controller);

// "Vidude Zazavev": fills its phrase with the morph from the phrase before it to the phrase after it, as the
// track pointed its "src" envelope. Without a source still on the morpher's track the notes stay as they are.
void RunPhraseMorpher(PhraseController& controller, const RunTarget& target, RenderContext& context);
