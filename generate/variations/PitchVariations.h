#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Transpose" moves the note descriptions by semitones, octaves and scale steps (so relative notes stay
// relative); "Limit Note Range" keeps a track's rendered pitches inside a range.

// Parameter order (the callbacks read them by position).
namespace transpose_param
{
inline constexpr int32_t kSemitones = 0;
inline constexpr int32_t kOctaves = 1;
inline constexpr int32_t kScaleSteps = 2;
} // namespace transpose_param

namespace note_range_param
{
inline constexpr int32_t kLowest = 0;
inline constexpr int32_t kHighest = 1;
inline constexpr int32_t kMode = 2; // 0 silences the notes outside, anything else moves them by octaves
} // namespace note_range_param

void TransposeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
// Acts on a track only: a single phrase's notes do not carry their rendered pitches yet.
void LimitNoteRangeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
