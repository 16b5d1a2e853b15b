#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// The variations that rebuild a whole phrase at once: "Double Phrase" and "Triple Phrase" (the phrase played
// two or three times within its own length), "Mirror Horizontally" (retrograde) and "Mirror Vertically"
// (inversion: chromatic for absolute notes, diatonic for scale notes, within the chord for chord notes), and
// the two random rebuilders "Slice Phrase" and "Re-rhythmize Phrase", which draw from a copy of their first
// parameter's random state so that a phrase regenerates the same way until it is given a new seed.

// Parameter order of "Slice Phrase".
namespace slice_phrase_param
{
inline constexpr int32_t kCount = 0;
inline constexpr int32_t kBoundary = 1;
inline constexpr int32_t kNoteSlicing = 2;
inline constexpr int32_t kPermutationSteps = 3;
inline constexpr int32_t kFormula = 4;
inline constexpr int32_t kRepeat = 5;
inline constexpr int32_t kSilence = 6;
} // namespace slice_phrase_param

// The edit mark of the slice editor, kept in the second word of the formula's random state.
namespace slice_edit_mark
{
inline constexpr uint64_t kDone = 0;    // a run has taken the last change
inline constexpr uint64_t kChanged = 1; // the editor waits for a run
inline constexpr uint64_t kRedraw = 2;  // a fresh order that keeps the locked entries
} // namespace slice_edit_mark

// The signature of the settings a formula was made for, as kept in the formula's int_value.
int32_t SliceSignature(int32_t count, int32_t boundary, int32_t noteSlicing, int32_t permutationSteps);

void DoublePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void TriplePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void MirrorHorizontallyCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void MirrorVerticallyCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void SlicePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void RerhythmizePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
