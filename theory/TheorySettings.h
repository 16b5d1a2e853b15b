#pragma once

#include <cstdint>

// The program-wide chord and note-name settings. They live with the editor's preferences and are read at
// every call, so a change shows at once; each has the value it starts with.
struct TheorySetting
{
    const char* key;
    int32_t initial;
};

namespace theory_settings
{
inline constexpr TheorySetting kBaseOctave{"base_octave", -1}; // 0, -1 or -2: the octave of pitch 0
inline constexpr TheorySetting kUseUnicodeAccidentals{"use_utf8_for_sharp_flat", 1};
inline constexpr TheorySetting kChordNotation{"chord_notation", 0}; // 0 automatic, 1 sharps, 2 flats
inline constexpr TheorySetting kUseSlashNoteForVoicings{"use_slash_note_for_voicings", 1};
inline constexpr TheorySetting kSeventhChordHasHigherPriority{"seventh_chord_has_higher_priority", 0};
inline constexpr TheorySetting kTraditionalNotation{"traditional_notation", 0};
// Chord degree labels: 0 with accidental signs (♭3), 1 with quality letters (m3).
inline constexpr TheorySetting kIntervalLabelStyle{"interval_label_style", 0};
inline constexpr TheorySetting kHarmonyHarmonic{"harmony_harmonic", static_cast<int32_t>(0xFF5BEF71)};
inline constexpr TheorySetting kHarmonyMedium{"harmony_medium", static_cast<int32_t>(0xFFFFE800)};
inline constexpr TheorySetting kHarmonyDisharmonic{"harmony_disharmonic", static_cast<int32_t>(0xFFFF0000)};
} // namespace theory_settings

enum class ChordNotation : int32_t
{
    Automatic = 0,
    SharpsOnly = 1,
    FlatsOnly = 2,
};

// The current value of a setting, its initial value while nothing set it.
int32_t ReadTheorySetting(const TheorySetting& setting);
