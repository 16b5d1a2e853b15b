#pragma once

#include "framework/PString.h"

#include <cstdint>

class Scale;
class UIElement;

// The options of the assistant's progression request: genre (or "!" and an artist's name), mood, complexity
// and whether the reply explains itself. The panel writes the four values as they are edited; they must
// outlive it. The scale is accepted for the rule requests' sake and not used.
UIElement* PrepareProgressionOptionsForAIRules(Scale& scale, PString& genre, PString& mood,
                                               PString& complexity, uint8_t& explain);
// What picking a mood or complexity item stores: "Unspecified" is the empty text.
void PaletteAIStoreChoice(PString& value, const char* label);
