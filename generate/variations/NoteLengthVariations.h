#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Adjust Note Lengths" and "Adjust Note Lengths v2": the variations that set the lengths of a phrase's
// notes, on one phrase or across the phrases of a track. The first sustains notes to the next equal note or
// gives them one fixed length from its menu; the second sets, scales or moves the lengths by one slider that
// may follow an envelope note by note.

// Parameter order (both variations).
namespace note_lengths_param
{
inline constexpr int32_t kMode = 0;
inline constexpr int32_t kAmount = 1; // "Adjust Note Lengths v2" only
} // namespace note_lengths_param

// The modes of "Adjust Note Lengths": 0 to 4 sustain (without cap, then at most 1024, 768, 512, 256 ticks),
// 5 the shortest start distance, 6 to 12 the fixed lengths 512 down to 16 ticks.
namespace note_lengths_mode
{
inline constexpr int32_t kLastSustain = 4;
inline constexpr int32_t kShortestDivision = 5;
inline constexpr int32_t kLastFixed = 12;
} // namespace note_lengths_mode

// The modes of "Adjust Note Lengths v2".
namespace note_lengths_v2_mode
{
inline constexpr int32_t kSetEqual = 0;
inline constexpr int32_t kPercentage = 1;
inline constexpr int32_t kOffset = 2;
} // namespace note_lengths_v2_mode

// The shortest length the computed modes write.
inline constexpr int32_t kShortestAdjustedLength = 16;

void AdjustNoteLengthsCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void AdjustNoteLengthsV2Callback(PhraseController& self, const RunTarget& target, RenderContext& context);
