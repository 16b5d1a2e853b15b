#pragma once

#include "model/controller/TrackRange.h"

class PhraseController;
class RenderContext;

// "Modern Chord Pattern Generator": the rhythm's long events become chords and its short ones bass notes (or
// every event either, or both), the chords held to the next chord and the bass cut to sixteenths by default:
// sustained chords over short bass pickups.
void RunModernChordPatternGenerator(PhraseController& controller, const RunTarget& target,
                                    RenderContext& context);
