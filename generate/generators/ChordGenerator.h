#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Chord Generator": every rhythm event plays the same set of notes (by default the chord), each optionally
// doubled by the bass note one to four octaves down. The notes stay chord-relative, so the phrase follows the
// chords it is played over.
void RunChordGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
