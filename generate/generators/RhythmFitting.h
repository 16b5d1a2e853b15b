#pragma once

#include <cstdint>
#include <memory>

class PhraseController;

// A new working copy of the built-in generator of that name (letters compared without case): for "Manual
// Editing", an unknown name or a generator without note generator, a "Manual Editing" controller. The same
// lookup as CreateRhythmController, under the name the fitter and the percussion rows know it by.
std::unique_ptr<PhraseController> CreateGeneratorByName(const char* name);

// Sets the parameters of a built-in rhythm generator (matched by its exact name) so that it yields at least
// count notes over length ticks, with as few extra notes as its trials allow. Most generators are fitted by
// running a scratch copy of the built-in generator on a scratch phrase over fixed tables of parameter values;
// the phrase's own generator never runs and keeps its values when no trial reaches the count. Nothing for
// null, "Manual Editing" and the generators that cannot be fitted. Runs on the caller's thread: up to 20,000
// generator runs ("Smooth Rhythm").
void FitRhythmGenerator(PhraseController* generator, int32_t length, int32_t count);
