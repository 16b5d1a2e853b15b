#pragma once

#include <cstdint>

class PhraseController;

// Fitting a rhythm generator to a note count runs the generators themselves, which the model cannot reach:
// the generator registry installs the fitter here and PhraseController::FitRhythm calls it.
namespace rhythm_fitter
{
// Sets the parameters of generator so that it yields at least count notes over length ticks.
using Fitter = void (*)(PhraseController* generator, int32_t length, int32_t count);

// Installs (or, with null, removes) the fitter. Thread-safe.
void Install(Fitter fitter);
// The installed fitter; null when none is.
Fitter Installed();
} // namespace rhythm_fitter
