#pragma once

#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/TheorySettings.h"

#include <cstdint>

// Settings of the chord display names, styling and colours (read at every call, like theory_settings).
namespace chord_display_settings
{
// Style flags (ChordStyleOpenTags) of the root part, the suffix and the voicing annotation of GetFullName.
inline constexpr TheorySetting kChordNoteStyle{"chord_note_style", 0x01};
inline constexpr TheorySetting kChordNameStyle{"chord_name_style", 0x20};
inline constexpr TheorySetting kChordInversionStyle{"chord_inversion_style", 0x23};
// Triad colours, 0xAARRGGBB.
inline constexpr TheorySetting kTonalityMajor{"tonality_major", static_cast<int32_t>(0xFFFF0000)};
inline constexpr TheorySetting kTonalityMinor{"tonality_minor", static_cast<int32_t>(0xFF0070FF)};
inline constexpr TheorySetting kTonalitySuspended{"tonality_suspended", static_cast<int32_t>(0xFF00FF00)};
inline constexpr TheorySetting kTonalityDiminished{"tonality_diminished", static_cast<int32_t>(0xFFFFFF00)};
inline constexpr TheorySetting kTonalityAugmented{"tonality_augmented", static_cast<int32_t>(0xFF00FFFF)};
inline constexpr TheorySetting kTonalitySaturation{"tonality_saturation", 100};
inline constexpr TheorySetting kTonalityValue{"tonality_value", 255};
inline constexpr TheorySetting kTonalityValueDecrease{"tonality_value_decrease_for_unknown_triads", 40};
// Colours by distance in fifths from the scale's root.
inline constexpr TheorySetting kDistanceClose{"distance_close", static_cast<int32_t>(0xFF5BEF71)};
inline constexpr TheorySetting kDistanceFarther{"distance_farther", static_cast<int32_t>(0xFFFFE800)};
inline constexpr TheorySetting kDistanceDistant{"distance_distant", static_cast<int32_t>(0xFFFF0000)};
} // namespace chord_display_settings

// Text-markup tags of style flags: 0x001 [b], 0x002 [i], 0x100 [m], 0x080 [k], 0x200 [l], 0x020 [n],
// 0x004 [u], 0x400 [t], opening and closing in that same order.
PString ChordStyleOpenTags(uint32_t flags);
PString ChordStyleCloseTags(uint32_t flags);

// The colour of a chord so many fifths from the scale's root: close, farther (three fifths) or distant (six).
uint32_t GetFifthsDistanceColor(int fifths);
