#pragma once

#include "theory/BasicChord.h"

#include <cstdint>
#include <vector>

class Scale;

// What the scale degrees page offers, computed from the chord library and the scale alone.

// One triad on a degree of the scale, in scale-degree form. A diminished triad is marked when the augmented
// one fits the degree too (it then appears in the degree's first row).
struct palette_degree_chord
{
    BasicChord chord;
    bool augmentedToo = false;
};

// The rows below the degree buttons, by how far a chord reaches above its lowest interval.
inline constexpr int kDegreeRowExtensions[6] = {0, 6, 7, 9, 11, 13};

// The triads the scale allows on each degree that may carry a chord, in scale order.
std::vector<palette_degree_chord> DegreeChords(const Scale& scale);
// The span class of a chord (5 up to an augmented fifth, then 6, 7, 8, 9, 11, 13), -1 past a 13th.
int DegreeSpanClass(const BasicChord& chord);
// The library chords of the row with that extension in the column of degree chord index, on that degree's
// root, that the scale holds; with the notes filter only chords sounding every pitch class of the mask.
std::vector<BasicChord> DegreeRowChords(const std::vector<palette_degree_chord>& degrees, int index,
                                        const Scale& scale, int extension, bool notesFilter,
                                        uint16_t noteMask, bool twoNoteChords);
