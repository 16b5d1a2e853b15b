#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>
#include <string_view>

class PhraseController;
class RenderContext;

// "Phrase Container": fills the phrase by repeating an arrangement such as "AABA", each letter one phrase of
// the controller's phrase list, picked in order or at random. The placed phrases are kept and only
// re-rendered until the seed, the arrangement or the number of phrases changes.
void RunPhraseContainer(PhraseController& controller, const RunTarget& target, RenderContext& context);

// The letters of an arrangement value for a number of phrases; empty for "random".
std::string_view PhraseArrangement(int32_t phrases, int32_t arrangement);

// Containers inside containers are rendered this many levels deep; deeper ones stay silent, so a phrase
// list that holds copies of its own container cannot multiply the work without end.
inline constexpr int32_t kMaxContainerNesting = 4;

class PhraseDef;

// An empty container put on a drum track starts with a basic General MIDI beat in its first two phrases:
// kick, snare and closed hi-hat, the second without the kick on beat three. A definition without a
// generator is left alone.
void GivePhraseContainerDefaultBeat(PhraseDef& def);
