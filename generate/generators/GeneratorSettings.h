#pragma once

#include "model/phrase/PhraseSettings.h"

// Program-wide options the generators read.
namespace generator_settings
{
// Length setting given to the rhythm controllers of new pitch generators (-1: one bar).
inline constexpr PhraseSetting kDefaultRhythmLength{"default_rhythm_length_to_generate_option", -1};
// Whether the phrase browser lists these two generators.
inline constexpr PhraseSetting kShowMarkovMelody{"show_markov_melody", 0};
inline constexpr PhraseSetting kShowRandomNoteGenerator{"show_random_note_generator", 0};
} // namespace generator_settings
