#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// Variations that imitate a player: "Strumming" spreads chords string by string, "Swing" moves every second
// interval of a division, "Staccato-Legato" shortens or lengthens notes and "Make Monophonic" keeps one line.

// Parameter order (the callbacks read them by position).
namespace strumming_param
{
inline constexpr int32_t kDirection = 0;
inline constexpr int32_t kDelay = 1;
inline constexpr int32_t kVelocityChange = 2;
inline constexpr int32_t kFirstVelocity = 3;
inline constexpr int32_t kUnstrummedVelocity = 4;
} // namespace strumming_param

// Values of the "Strumming" direction menu.
namespace strum_direction
{
inline constexpr int32_t kDown = 0;
inline constexpr int32_t kUp = 1;
inline constexpr int32_t kDownUp = 2;
inline constexpr int32_t kUpDown = 3;
inline constexpr int32_t kAutomatic = 4;
} // namespace strum_direction

// A chord spreads over at most this many strings; further notes of the same chord sound unstrummed.
inline constexpr int32_t kMaxStrumStrings = 128;

namespace swing_param
{
inline constexpr int32_t kDivision = 0;
inline constexpr int32_t kAmount = 1;
} // namespace swing_param

namespace staccato_legato_param
{
inline constexpr int32_t kAmount = 0;
} // namespace staccato_legato_param

namespace monophonic_param
{
inline constexpr int32_t kConcurrent = 0; // 0 the lowest, 1 the highest, 2 a random note of each group
} // namespace monophonic_param

// The song ticks "Swing" moves a note on its grid position g by, for division k and amount percent.
int32_t SwingShift(int64_t g, int32_t k, float percent);

void StrummingCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void SwingCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void StaccatoLegatoCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void MakeMonophonicCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
