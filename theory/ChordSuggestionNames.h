#pragma once

// Shared steps of the chord suggestion lists.

#include "framework/PString.h"
#include "theory/BasicChord.h"

class Scale;

namespace suggestion
{

// A copy in degree mode (a chord that cannot be converted keeps its pitch-class root).
BasicChord DegreeCopy(const BasicChord& chord, const Scale* scale);
// A copy with a pitch-class root.
BasicChord AbsoluteCopy(const BasicChord& chord, const Scale* scale);
// Whether the scale holds the chord a text names.
bool InScale(const char* text, const Scale* scale);
// Plain short chord symbol with its bass: note letters (style 0) or a degree numeral (style 1).
PString Symbol(const BasicChord& chord, int style, const Scale* scale);
// The chord converted to a degree and shown as a numeral symbol.
PString DegreeName(const BasicChord& chord, const Scale* scale);
const char* SharpName(int pitchClass);

} // namespace suggestion
