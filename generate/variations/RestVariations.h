#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Rests" and "Simplify Phrase": the variations that thin a phrase out in time. "Rests" silences one span of
// every phrase, or on a track the same span of every bar; "Simplify Phrase" removes the least important note
// positions one step at a time.

// Parameter order of "Rests".
namespace rests_param
{
inline constexpr int32_t kStart = 0;
inline constexpr int32_t kLength = 1;
inline constexpr int32_t kRestart = 2;
} // namespace rests_param

// Parameter order of "Simplify Phrase".
namespace simplify_param
{
inline constexpr int32_t kSteps = 0;
} // namespace simplify_param

// A slider of "Rests" counts eighths of a beat: ticks = trunc(value + 0.1) × 32.
int32_t RestSliderTicks(float value);

// Silences [from, from + length) of list: a note wholly inside goes; one reaching into the span from before
// is cut at its start; one reaching past its end is, with restart, struck again at the end for what remains
// (otherwise it goes, or keeps only its part before the span). Nothing for a length of 0 or less.
void AddRest(PhraseNoteList& list, int64_t from, int64_t length, bool restart);

void RestsCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void SimplifyPhraseCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
