#pragma once

#include "framework/PString.h"

#include <string_view>

class BasicChord;
class Scale;

// Pieces the chord namers share: numerals, functional symbols, accidentals and the status bits.
namespace chord_name_parts
{
// "bb", "b", "#", "##" for -2 … +2; "" for anything else.
const char* PlainAccidental(int alteration);
const char* UpperNumeral(int degree);
const char* LowerNumeral(int degree);
// The numeral whose case follows the triad: upper for major and augmented, lower for everything else.
const char* CasedNumeral(int degree, int triadKind);
// The functional symbol of a degree; minorKey picks the list for tonality 1.
const char* FunctionalSymbol(int degree, bool minorKey);
// The short-name list up to its first comma.
std::string_view FirstShortName(const BasicChord& chord);
// Sets or clears bit 0 (outside the scale), bit 2 (not a seven-note scale) and, for functional symbols,
// bit 3 (scale of no tonality).
void UpdateStatusBits(BasicChord& chord, const Scale& scale, bool functional);
// The pattern name of a voicing text: everything before the first '@'.
PString VoicingPatternName(const PString& pattern);
} // namespace chord_name_parts
