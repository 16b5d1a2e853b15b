#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// The "Rhythm Lab" rhythm generator: its controller owns a SuperRhythm accent model, fitted to the phrase at
// every run and drawn into the phrase's rhythm list.

inline constexpr const char* kRhythmLabName = "Rhythm Lab";
// The model length a fresh "Rhythm Lab" controller starts with: one 4/4 bar.
inline constexpr int32_t kRhythmLabInitialLength = 1024;

// Makes controller the "Rhythm Lab" generator: name, kind flags, its one editor parameter, a new accent model
// of one bar and the callback. Also installs the factory through which stored controllers recreate models.
void SetupRhythmLab(PhraseController* controller);

// The callback: fills the rhythm list of the target phrase's definition for the phrase's length
// (FillRhythmLab). A range target is not a phrase and is left alone.
void RunRhythmLab(PhraseController& controller, const RunTarget& target, RenderContext& context);

// What the callback does once it holds the phrase's rhythm list and length: works out the length to fill
// (the controller's length setting against the phrase length, bars from the context's time signature, or
// 1024 ticks a bar without one), empties the list to that length, fits the model to it and renders the
// rhythm into the list. A controller without a model only empties the list.
void FillRhythmLab(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                   const RenderContext* context);

class PhraseDef;

// A "Chord Generator" definition put into a song whose rhythm comes from the "Rhythm Lab": the model's first
// layer becomes the beat of the time signature where it lands (packed, numerator in the low byte). Any other
// definition is left alone.
void FitChordGeneratorRhythmLab(PhraseDef& def, uint16_t signature);
