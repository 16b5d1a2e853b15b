#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Strum Pattern Generator": the chord strummed as on a six-string guitar, one stored strum step per rhythm
// event. A step says per string whether it is struck (softly, normally or hard), muted or left ringing, which
// way the strings are swept, the delay between two strings, palm muting and velocity randomisation. Struck
// strings ring until struck again or muted. Steps missing for a longer rhythm are made by a small random
// strum grammar and kept.

// The pattern's steps live in the envelope of the controller's first parameter, one point per step: the
// string word in the tick, the strum flags in the shape byte and the string delay in the flags byte (and in
// the value, which the stored form keeps where it drops the flags byte).
namespace strum_step
{
inline constexpr int kStrings = 6;
inline constexpr int kStringBits = 5;
// Actions of a string (its low three bits).
inline constexpr uint32_t kRing = 0;
inline constexpr uint32_t kMute = 1;
inline constexpr uint32_t kSoft = 2;
inline constexpr uint32_t kNormal = 3;
inline constexpr uint32_t kHard = 4;
// Strum flags: direction in the low two bits (2 sweeps from the highest string down), then the mute
// articulation, then the strum's velocity randomisation.
inline constexpr uint8_t kDirectionMask = 0x3;
inline constexpr uint8_t kSweepDown = 2;
inline constexpr uint8_t kMuted = 0x4;
inline constexpr int kRandomShift = 3;
inline constexpr int32_t kAllStringsNormal = 0x6318C63;
inline constexpr uint8_t kRandomDelay = 3;
} // namespace strum_step

// Appends random steps numbered first to end - 1 to the pattern (emptying it first when first is 0), from
// state; strings set in exclusion are never struck.
void AppendRandomStrums(PhraseController& controller, int32_t first, int32_t end, RandomState* state,
                        uint32_t exclusion);

void RunStrumPatternGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
