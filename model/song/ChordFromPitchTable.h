#pragma once

#include <cstdint>

class BasicChord;

// The chord of a table of 128 pitch flags (one byte per MIDI pitch, non-zero = held), as the chord library
// finds or creates it; the lowest 32 held pitches count. out is cleared first; a null table leaves it empty
// and a null out does nothing.
void ChordFromPitchTable(const uint8_t* table, BasicChord* out);
