#pragma once

#include "framework/PString.h"

#include <cstddef>
#include <cstdint>

// The value texts of the sliders: printf-style formats that also know a few slider directives.
//   "%s"            the note name (sharps) of the value, "C4" for 60
//   "%8s", "%8S"    a length in eighths of a beat, with or without " beat(s)"
//   "%16S", "%32S"  the value in sixteenths or thirty-seconds of a 256-tick quarter ("%+16S", "%+32S" signed)
//   "%4B"           quarters shown as beats with two decimals
//   "%0F", "%1F"    a fraction shown as a percentage with 0 or 1 decimals; "%0R" the reversed percentage
//   "%0dB"          decibels with one decimal, "-∞" at -60 and below
// A format comes from a descriptor; a conversion that does not fit the value it would print is shown as its
// own text rather than reading a value of another type.

// Writes the text of one value into out (at most size bytes with the terminator; cut short when longer).
void FormatSliderValue(char* out, size_t size, const char* format, float value);
// The text of a range; the format holds its directive twice.
void FormatSliderRange(char* out, size_t size, const char* format, float first, float second);
// The value that typed text stands for under a format; a null format reads a plain number. Unreadable text
// gives 0; the slider clamps the result into its range.
float ParseSliderValue(const char* text, const char* format);
// A length in eighths of a beat: "1 1/2 beats", " 1/2 beat", "0 beats". Each call returns its own text, so
// both ends of a range can be formed at once.
PString FormatBeats(int16_t eighths, bool withUnit);
