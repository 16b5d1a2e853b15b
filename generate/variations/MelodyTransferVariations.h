#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Apply Melody" and "Apply Shape": a phrase bent towards the melody the user dropped on the variation (held
// as the processor's own phrase definition; a one-bar 1-3-5-3 figure until a phrase is dropped), resolved
// under the chord and scale at the phrase's start.

// Parameter order of "Apply Melody" (0 is the drop field).
namespace apply_melody_param
{
inline constexpr int32_t kAllNotes = 1;
inline constexpr int32_t kMelodyAccents = 2;
inline constexpr int32_t kRemoveHigher = 3;
inline constexpr int32_t kMelodyTranspose = 4;
inline constexpr int32_t kMelodyExpression = 5;
inline constexpr int32_t kBackgroundExpression = 6;
} // namespace apply_melody_param

void ApplyMelodyCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void ApplyShapeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
