#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// Variations that move notes in time: "Quantize" (with the controller curves carried along on request),
// "Humanize", "Delay Notes" and "Rotate Notes".

// Parameter order (the callbacks read them by position).
namespace quantize_param
{
inline constexpr int32_t kGrid = 0;
inline constexpr int32_t kAmount = 1;
inline constexpr int32_t kCurves = 2;
} // namespace quantize_param

namespace humanize_param
{
inline constexpr int32_t kPosition = 0;
inline constexpr int32_t kLength = 1;
inline constexpr int32_t kVelocity = 2;
} // namespace humanize_param

namespace delay_notes_param
{
inline constexpr int32_t kDelay = 0;
inline constexpr int32_t kTruncate = 1;
} // namespace delay_notes_param

namespace rotate_notes_param
{
inline constexpr int32_t kOffset = 0;
inline constexpr int32_t kTruncate = 1;
inline constexpr int32_t kSnap = 2;
} // namespace rotate_notes_param

// The "Quantize" grids in menu order (ticks), and the span in which each tuplet grid starts again (0 for
// the straight grids, 256 for the grids that restart on every quarter).
inline constexpr int32_t kQuantizeGridCount = 14;
inline constexpr int32_t kQuantizeGrids[kQuantizeGridCount] = {256, 128, 64,  32,  16,  384, 170,
                                                               85,  42,  192, 153, 204, 146, 219};
inline constexpr int32_t kQuantizeGroups[kQuantizeGridCount] = {0,   0,   0,   0,   0,    768,  512,
                                                                256, 256, 768, 768, 1024, 1024, 1536};
// The "Rotate Notes" snaps in menu order; the last is "None".
inline constexpr int32_t kRotateSnapCount = 6;
inline constexpr int32_t kRotateSnaps[kRotateSnapCount] = {256, 128, 64, 32, 16, 1};

// Where the grid of entry index puts a note at song tick song (phrase tick start): the nearest grid line,
// a tie away from zero on the straight grids and down on the tuplet grids, which restart at every group.
int32_t QuantizeTarget(int32_t index, int32_t start, int64_t song);

void QuantizeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void HumanizeCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void DelayNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void RotateNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
