#pragma once

#include "framework/PString.h"

// Display formats of value controls: printf-style with a few conversions of their own.
//   "%.Af" (also "%.ALf", "%.AMf", "%.ANf"): 2, 1 or 0 decimals as the value grows past 100 and 1000;
//   "%.3Lf", "%.3Mf", "%.3Nf": three decimals;
//   "%.0p" .. "%.3p": the value as a percentage with that many decimals.
// The letters L, M and N only tag the control kind; they make no difference to the text.
PString FormatValueString(const PString& format, float value);

// The number at the start of text (0 when there is none), scaled back from a percentage when the
// format shows one.
float ParseValueString(const PString& format, const char* text);
