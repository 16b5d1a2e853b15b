#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Velocity", "Velocity Range" and "Accents 4ths/8ths/16ths": the variations that set how hard each note is
// played. On a phrase they write the level and reset the expression factor; on a track they write the
// factor (velocity / 127) and leave the level. Every value is read at the note's song tick, so envelopes
// on a track shape the result note by note.

// Parameter order of "Velocity".
namespace velocity_param
{
inline constexpr int32_t kVelocity = 0;
} // namespace velocity_param

// The position classes of "Velocity Range": class c reads its minimum from parameter 2c and its random range
// from parameter 2c + 1.
enum class PositionClass : int32_t
{
    Downbeat = 0,
    OnBeat = 1,
    OffBeat = 2,
    Eighth = 3,
    Sixteenth = 4,
};

// The class of a note at song tick within a bar starting at barStart of barLength ticks and numerator
// beats.
PositionClass ClassifyPosition(int64_t tick, int64_t barStart, int64_t barLength, int32_t numerator);

// Parameter order of "Accents 4ths/8ths/16ths".
namespace accents_param
{
inline constexpr int32_t kQuarter = 0;
inline constexpr int32_t kEighth = 1;
inline constexpr int32_t kSixteenth = 2;
} // namespace accents_param

// The factor a velocity becomes on a track.
inline constexpr float kVelocityToExpression = 0.007874016f;

void VelocityCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void VelocityRangeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void AccentsCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
