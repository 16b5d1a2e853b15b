#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class ControllerCompanion;
class MarkovState;
class PhraseController;
class PhraseDef;
class RenderContext;

// ---- "DUVO Duvazozuriz": walks its learned Markov state over the phrase's length.

// The callback: without learned notes the phrase stays as it is. The walk advances the state's generator, so
// each regeneration differs.
void RunMIDITransformer(PhraseController& controller, const RunTarget& target, RenderContext& context);
// The hook of every setting but "learn" and "structure": copies the parameter's value (index clamped) into
// its field of the controller's Markov state.
void ApplyMarkovParameter(PhraseController& controller, int32_t index);
// The controller's Markov state; null when it has none.
MarkovState* ControllerMarkovState(PhraseController& controller);

// The companion that holds a Markov state inside a controller, and the state it holds (null for another
// kind).
std::unique_ptr<ControllerCompanion> NewMarkovCompanion();
MarkovState* MarkovStateOf(ControllerCompanion* companion);

// ---- "Markov Melody Generator": a walk over scale degrees weighted by the movement of the last two notes.

// The phrase the learn hook reads (the controller's own definition); null when the controller has none.
PhraseDef* MarkovMelodyLearnedPhrase(PhraseController& controller);
// A new learned phrase for the controller, as the generator is built.
void AttachMarkovMelodyLearnedPhrase(PhraseController& controller);

// The next scale-degree index after secondLast and last for a category (its key, as "132"), with the
// category's step list (empty for the repeating ones): one draw from state when a step is taken at random.
int MarkovMelodyMove(std::string_view category, int secondLast, int last, const std::vector<int>& steps,
                     RandomState* state);

void RunMarkovMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
// The hooks of "rndprst", "reset" and "learn". The learn hook counts the learned phrase's movements; given a
// rhythm controller and replaceRhythm (Ctrl held while dropping), that controller also becomes a "Manual
// Editing" rhythm of the learned notes.
void RandomizeMarkovMelody(PhraseController& controller, int32_t index);
void ResetMarkovMelody(PhraseController& controller, int32_t index);
void LearnMarkovMelody(PhraseController& controller, int32_t index, PhraseController* rhythm = nullptr,
                       bool replaceRhythm = false);
