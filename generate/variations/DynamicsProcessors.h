#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Expression" and "Audio Gain": the loudness processors every track starts its chain with.

// Parameter order of "Expression" (the callback reads them by position).
namespace expression_param
{
inline constexpr int32_t kExpression = 0;
inline constexpr int32_t kStrong = 1;
inline constexpr int32_t kMiddle = 2;
inline constexpr int32_t kWeak = 3;
inline constexpr int32_t kOffbeat = 4;
} // namespace expression_param

// Turns every note's level (velocity or accent code) into its expression factor, 0..1, scaled by the
// processor's values at the note's song tick (instanceStart + start). Levels, starts and lengths stay.
void ApplyExpression(const PhraseController& expression, PhraseNoteList& notes, int32_t instanceStart);

// The registered callbacks. Expression rewrites the rendered notes of one instance, or of every instance of a
// range in the order and with the window PhraseController::Run uses; Audio Gain does nothing (the audio
// renderer reads its parameter).
void ExpressionCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void AudioGainCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
