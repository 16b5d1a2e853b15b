#pragma once

#include "model/phrase/PhraseSettings.h"

// Program-wide options the generators read.
namespace generator_settings
{
// Length setting given to the rhythm controllers of new pitch generators (-1: one bar).
inline constexpr PhraseSetting kDefaultRhythmLength{"default_rhythm_length_to_generate_option", -1};
// How those rhythm controllers repeat a pattern shorter than the phrase: the variation operations (the same
// bits in each byte, one byte per derived pattern) and the order of the patterns (one 4-bit code each, lowest
// first; 33 is "A A1..."). The option has a key of its own: cut to 31 characters, its longer name would be
// the order's.
inline constexpr PhraseSetting kDefaultRhythmVariations{"default_rhythm_length_var_opt32", 0};
inline constexpr PhraseSetting kDefaultRhythmVariationOrder{"default_rhythm_length_variation_order32", 33};
// Whether the phrase browser lists these two generators.
inline constexpr PhraseSetting kShowMarkovMelody{"show_markov_melody", 0};
inline constexpr PhraseSetting kShowRandomNoteGenerator{"show_random_note_generator", 0};
} // namespace generator_settings
