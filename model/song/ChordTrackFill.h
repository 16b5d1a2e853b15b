#pragma once

#include <cstdint>

class Song;
class Track;

// Fills track with one "Chord Generator" phrase per chord slot of the song's master track, each as long as
// its slot; with addJoin the track first gets a "Join Notes" processor with its first two parameters on. The
// chord track builder the MIDI chord export uses unless another is installed (Song::SetChordTrackBuilder) is
// this with voiceLeading off.
void FillTrackWithMasterChords(Song& song, Track& track, bool addJoin, bool voiceLeading, int32_t option);
