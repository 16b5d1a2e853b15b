#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Follow Track Rhythm", "Extract Rhythm", "Apply Rhythm" and "Rhythm Mapper": the variations that lay a
// phrase's notes onto another rhythm (one of another track, or one dropped onto the variation) or reduce
// them to their rhythm. Each works on one phrase at a time, also in a track's chain.

// Parameter order of "Follow Track Rhythm" and "Rhythm Mapper" (parameter 0 is the track menu or the drop
// field).
namespace rhythm_mapping_param
{
inline constexpr int32_t kSource = 0;
inline constexpr int32_t kMapping = 1;
inline constexpr int32_t kOptions = 2;
} // namespace rhythm_mapping_param

// Bits of the mapping options.
namespace rhythm_mapping_option
{
inline constexpr uint32_t kUseHitLengths = 0x1;   // direct mapping: each note takes its hit's length
inline constexpr uint32_t kJoinFirst = 0x2;       // shape-preserving: join touching equal notes first
inline constexpr uint32_t kRemoveUnmatched = 0x4; // shape-preserving: drop what no hit starts
inline constexpr uint32_t kKeepAccents = 0x8;     // shape-preserving: the notes keep their own levels
} // namespace rhythm_mapping_option

// Parameter order of "Apply Rhythm".
namespace apply_rhythm_param
{
inline constexpr int32_t kJoinNotes = 1;
inline constexpr int32_t kRemoveUnmatched = 2;
inline constexpr int32_t kSustainNotes = 3;
inline constexpr int32_t kKeepAccents = 4;
} // namespace apply_rhythm_param

// Parameter order of "Extract Rhythm".
namespace extract_rhythm_param
{
inline constexpr int32_t kSetNote = 0;
inline constexpr int32_t kNoteNumber = 1;
} // namespace extract_rhythm_param

// The rhythm a fresh "Apply Rhythm" or "Rhythm Mapper" starts with: one 4/4 bar of eight strong eighths.
void FinishRhythmDrop(PhraseController& controller);

void FollowTrackRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void ExtractRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void ApplyRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void RhythmMapperCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
