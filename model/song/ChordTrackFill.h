#pragma once

#include <cstdint>

class Song;
class Track;

// Fills track with one "Chord Generator" phrase per chord slot of the song's master track, each as long as
// its slot, its rhythm fitted to the signature there and with voiceLeading its lock on; with addJoin the
// track first gets a "Join Notes" processor with its first two parameters on. The chord track builder the
// MIDI chord export uses unless another is installed (Song::SetChordTrackBuilder) is this with voiceLeading
// off.
void FillTrackWithMasterChords(Song& song, Track& track, bool addJoin, bool voiceLeading, int32_t option);

// The track's "Join Notes" step: join adds the variation (first two parameters on) unless the chain has it,
// no join takes it out; a change marks the whole track for regeneration.
void SetJoinNotes(Track& track, bool join);

// Replaces the track's phrases by one "Chord Generator" phrase over all lines of the song, from the first
// line's start to the last line's end; lock keeps its notes on the scale through chord changes. A "Rhythm
// Lab" rhythm of the phrase takes the beat of the song's first valid time signature (else the default time
// signature setting, else 4/4) through the installed chord phrase fitter (Song::SetChordPhraseFitter).
void FillTrackWithChords(Song& song, Track& track, bool joinNotes, bool lock);
