#pragma once

#include "framework/PString.h"

#include <cstdint>

// The name of a MIDI note as the note controls show it: spelled with sharps or flats by the "chord_notation"
// option (sharps for 0 and 1, flats from 2), the octave number counted from the "base_octave" option, so
// that note 60 is "C4" with the default -1. typographic uses the ♯ and ♭ signs in place of '#' and 'b'.
// Notes below 0 have no name and give the empty text.
PString FormatMIDINote(int16_t note, bool typographic);

// The note a typed name stands for: the first note 0 to 127 whose plain name (as FormatMIDINote spells it
// now) equals the text in any ASCII letter case; otherwise the text's leading decimal number, kept to 16
// bits, and 0 when there is none.
int16_t ParseMIDINote(const PString& text);
