#pragma once

#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <vector>

// What the parallels page offers, computed from the chord and scale libraries alone.

// Church mode index (0 Ionian … 6 Locrian) on the root of palette: the scale library's mode of that name,
// else a copy of palette (so that the row still shows something).
Scale ParallelModeScale(int index, const Scale& palette);
// The diatonic chords of the mode in scale-degree form, degree by degree: the triads its triad mask allows
// (major, minor, diminished, augmented), with sevenths the mode's own seventh added. A pattern the chord
// library lacks is left out.
std::vector<BasicChord> ParallelModeChords(const Scale& mode, bool sevenths);
