#pragma once

// Whether text begins with a note name: a letter C, D, E, F, G, A, B or H (either case; H is B), an optional
// '#' or 'b', then an octave number (none reads as 0), whose MIDI note 12 × (octave + 1) + pitch class +
// accidental lies within 0-127. What follows the number is not looked at ("Am" and "G7" pass).
bool IsNoteNameInRange(const char* text);
