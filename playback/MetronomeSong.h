#pragma once

#include <cstdint>
#include <memory>

class Instrument;
class Song;

// The song that plays the metronome while a phrase is recorded: one line of 102,400 ticks (100 bars of 4/4)
// on a C major triad under a root with the tempo and the signature (numerator in the low byte, denominator
// in the high byte), and one track of clicks (BuildMetronomeTrack). Without an instrument the track takes
// the library's "Plug-in Host" instrument, else the one it gives for no name, and is named "{preset}".
std::unique_ptr<Song> BuildMetronomeSong(float tempo, uint16_t signature, const Instrument* instrument,
                                         int16_t strongNote, int16_t weakNote, int32_t strongExpression,
                                         int32_t weakExpression);
