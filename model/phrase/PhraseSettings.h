#pragma once

#include <cstdint>

// Program-wide options of the phrase model, read by key from the application settings at every use so a
// change shows at once; each has the value it starts with.
struct PhraseSetting
{
    const char* key;
    int32_t initial;
};

namespace phrase_settings
{
// Note labels: chord tones as chord degrees ("♭7") instead of tone numbers ("#4").
inline constexpr PhraseSetting kUseChordDegreeForLabels{"use_chord_degree_for_labels", 1};
inline constexpr PhraseSetting kDisplayOctaveOffsetInLabels{"display_octave_offset_in_labels", 0};
// New phrase instances lock to the scale whenever their notes allow it.
inline constexpr PhraseSetting kLockToScaleForAllPhrases{"enable_lock_to_scale_for_all_phrases", 0};
// What a new instance's chord voicing does: 1 maps the chord's notes onto the phrase's, 0 duplicates notes.
inline constexpr PhraseSetting kDefaultVoicingApplyOnChord{"global_default_voicing_apply_on_chord", 1};
// Note-offs of played and exported notes carry velocity 0 instead of the note's own.
inline constexpr PhraseSetting kZeroNoteOffVelocity{"midi_export_always_use_0_noteoff_velocity", 0};
// How many ticks (of 256 per quarter) a played note may come before a beat and still count as on it.
inline constexpr PhraseSetting kAllowedImprecision{"midi_analysis_allowed_imprecision", 24};
} // namespace phrase_settings

// The current value of a setting, its initial value while nothing set it.
int32_t ReadPhraseSetting(const PhraseSetting& setting);
