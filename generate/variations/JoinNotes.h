#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Join Notes": merges consecutive notes of one pitch into a longer note, within one phrase or, on a track,
// across the ends of phrases into the next ones.

// Parameter order (the callback reads them by position).
namespace join_notes_param
{
inline constexpr int32_t kInhibitAtLines = 0;
inline constexpr int32_t kInhibitAtChords = 1;
inline constexpr int32_t kTolerance = 2;
} // namespace join_notes_param

// 100 % of the tolerance slider is a quarter note.
inline constexpr float kJoinToleranceTicksPerPercent = 2.56f;

void JoinNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
