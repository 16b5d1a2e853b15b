#pragma once

#include "theory/BasicChord.h"

#include <cstdint>
#include <vector>

class Scale;

// What the chord list page offers, computed from the chord library and the scale alone.

// The root columns: the twelve pitch classes upward from the scale's root, only those of the scale when
// constrained.
std::vector<int> ListRootColumns(const Scale& scale, bool constrain);
// The root the chord types are listed on: the chord's root pitch class (resolved against the scale), 0 for a
// chord without intervals.
int ListRootOf(const BasicChord& current, const Scale& scale);
// Every library chord type on that root, simple to complex (library order among equals); constrained to the
// scale's chords, and with the notes filter to chords that sound every pitch class of the mask (bit 0 = C).
std::vector<BasicChord> ListChordTypes(const BasicChord& current, const Scale& scale, bool constrain,
                                       bool notesFilter, uint16_t noteMask);
