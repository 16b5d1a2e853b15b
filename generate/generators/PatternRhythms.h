#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Euclidean Rhythm", "Smooth Rhythm" and "Retro Rhythm": rhythms built from a pattern rule. Each Fill
// empties rhythm, sets its length to the filled length (when not negative) and writes the events; the Run
// callbacks do the same on the target phrase's definition.

// Bjorklund's construction of hits spread as evenly as possible over steps (both held within 1 to 128, hits
// at most steps): true marks a hit.
std::vector<bool> BuildEuclideanPattern(int32_t steps, int32_t hits);

// Ticks per step of the Euclidean divisions "1/4" to "1/16T"; each triplet event keeps this nominal length
// while its start is put on the exact triplet position.
inline constexpr int32_t kEuclideanStepTicks[] = {256, 128, 64, 170, 85, 42};

void FillEuclideanRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick = 0);
void FillSmoothRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                      const RenderContext* context, int32_t startTick = 0);
void FillRetroRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick = 0);

// The longest Smooth Rhythm duration index (0 = 32 ticks to 5 = 1024 ticks) that may start at tick, over a
// four-beat cycle from the phrase start; with121, the half bar and the beat after the bar start allow one
// more.
int32_t SmoothMetricLimit(int64_t tick, bool with121);

void RunEuclideanRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunSmoothRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunRetroRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
