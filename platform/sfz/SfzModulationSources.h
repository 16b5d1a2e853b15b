#pragma once

#include <cstdint>

// Modulation sources past the 128 controllers, numbered as the format's extended controllers are
// (amplitude_oncc129 follows channel aftertouch). The note's own (velocity, key, the random draws and the
// alternation) are read as its voice starts and kept, so that a later note does not move a sounding one.
inline constexpr int32_t kSfzBendSource = 128;              // -1 … 1
inline constexpr int32_t kSfzChannelAftertouchSource = 129; // 0 … 1
inline constexpr int32_t kSfzPolyAftertouchSource = 130;    // the voice's own key, 0 … 1
inline constexpr int32_t kSfzVelocitySource = 131;          // 0 … 1
inline constexpr int32_t kSfzKeySource = 133;               // 0 … 1
inline constexpr int32_t kSfzRandomSource = 135;            // 0 … 1, drawn for each note
inline constexpr int32_t kSfzBipolarRandomSource = 136;     // -1 … 1, drawn for each note
inline constexpr int32_t kSfzAlternateSource = 137;         // 0 and 1 by turns, note after note
inline constexpr int32_t kSfzSources = 138;

// The extended numbers a voice follows: note-off velocity (132) and the key gate (134) are not among them.
inline constexpr bool IsSfzSource(int32_t number)
{
    return number >= 0 && number < kSfzSources && number != 132 && number != 134;
}
