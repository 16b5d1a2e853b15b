#pragma once

#include <cstdint>

class PhraseInstance;
class Track;

// As Track::FitPhraseToChords, but a note off the scale and the chord first moves to the nearer of the
// nearest scale note and the nearest chord note (the chord note on a tie), so no note keeps the semitone
// offset its description would otherwise carry. Absolute descriptions (kind pitch_encoding::kAbsolute) keep
// their pitches.
void FitPhraseToNearestScaleOrChordNotes(Track& track, int32_t kind, PhraseInstance* p);
