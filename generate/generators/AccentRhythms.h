#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <array>
#include <cstdint>
#include <vector>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Clave Rhythm" and "Schillinger's Interference": rhythms whose accents carry the structure, the son clave
// on an eighth grid (clave notes strong, added notes medium) and up to three pulse trains whose coincidences
// set the accent. Each Fill empties rhythm, sets its length to the filled length (when not negative) and
// writes the events, reading parameters through their envelopes at startTick; the Run callbacks do the same
// on the target phrase's definition at the phrase's position.

// Sixteen eighth-note cells of two 4/4 bars: 0 empty, 1 a clave note, 2 an added note.
using ClavePattern = std::array<int8_t, 16>;
inline constexpr int8_t kClaveCell = 1;
inline constexpr int8_t kAddedCell = 2;

// type 0 2:3, 1 3:2, 2 drawn; removals and additions 0 to 4, 5 drawn. The cells removed and added are
// recorded in order.
ClavePattern MakeClavePattern(int32_t type, int32_t removals, int32_t additions, RandomState& state,
                              std::vector<int32_t>& removed, std::vector<int32_t>& added);
// The same clave notes removed as before, additions drawn anew.
ClavePattern MakeClavePatternSameClave(int32_t type, const std::vector<int32_t>& removed, int32_t additions,
                                       RandomState& state);
// Removals drawn anew, the same cells added as before.
ClavePattern MakeClavePatternSameAdded(int32_t type, int32_t removals, const std::vector<int32_t>& added,
                                       RandomState& state);

// Schillinger pulse widths by choice, "1/4" to "1/16T".
inline constexpr int32_t kSchillingerPulseWidths[] = {256, 128, 64, 32, 16, 170, 85, 42};

void FillClaveRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick = 0);
void FillSchillingersInterference(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                                  const RenderContext* context, int32_t startTick = 0);

void RunClaveRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunSchillingersInterference(PhraseController& controller, const RunTarget& target,
                                 RenderContext& context);
