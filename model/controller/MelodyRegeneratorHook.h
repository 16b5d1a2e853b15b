#pragma once

#include <cstdint>

class PhraseController;

// Generating a "Motive Generator" melody anew runs the melody engine, which the model cannot reach: the
// generator registry installs the regenerator here, and a phrase's regeneration request and the track's
// phrase regeneration call it (RegenerateMotiveMelody).
namespace melody_regenerator
{
// Generates the melody settings of generator anew over length ticks, keeping the stored counts.
using Regenerator = void (*)(PhraseController& generator, int32_t length);

// Installs (or, with null, removes) the regenerator. Thread-safe.
void Install(Regenerator regenerator);
// The installed regenerator; null when none is.
Regenerator Installed();
} // namespace melody_regenerator

// For a note generator named "Motive Generator" that carries melody settings: the installed regenerator
// over length ticks. Null, another generator or no regenerator installed does nothing.
void RegenerateMotiveGeneratorMelody(PhraseController* generator, int32_t length);
