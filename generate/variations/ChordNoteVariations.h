#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// The variations that work on the note descriptions of a phrase rather than on its timing: "Spread Out Chord
// Notes", "Show/Hide Non-Existent Chord Notes" and "Extract Notes" (each on a phrase or on a whole track
// range), and "Swap Chord Notes" and "Permute Chord Notes", which change only which chord note a
// chord-relative note refers to, so the pitch follows the chord when the phrase is rendered.

void SpreadOutChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void ShowHideChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void ExtractNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void SwapChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void PermuteChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
