#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Piano Chord Pattern Generator": piano accompaniment in two hands over the phrase's rhythm. The right hand
// plays the chord on every event, as a block chord or as one note of a repeating arpeggio pattern ("1535",
// "7351", ...), with 7ths to 13ths placed by rule; the left hand adds bass notes tied to the right hand, on
// every Nth event or as one of eighteen fixed one-bar figures.

// The left hand's settings, read by the callback.
struct PianoLeftHand
{
    int32_t bass = 0; // the "bass" setting: 0 none, -1 .. -4 tied, N >= 1 every Nth event, -10 .. -27 figures
    int32_t velocity = 0; // "bassvelo"
    int32_t position = 0; // "position", 0 .. 3
};

// Appends the left hand's notes to notes (the right hand's, deleted ones included), over rhythm, for a phrase
// of length ticks in bars of barTicks. Figure notes that would have no length are left out.
void AddPianoLeftHand(PhraseNoteList& notes, const PhraseNoteList& rhythm, const PianoLeftHand& hand,
                      int32_t length, int32_t barTicks);

void RunPianoChordPatternGenerator(PhraseController& controller, const RunTarget& target,
                                   RenderContext& context);
