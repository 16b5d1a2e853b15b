#pragma once

#include "framework/PString.h"

// Chord degree of an interval of any size: degree 1 … 13 (1 root, 2 … 7, 8 octave, 9, 11, 13) and its
// alteration (-1, 0, +1) into alterationOut when given. Intervals below 0 fold into 0 … 11, above 21 into
// 10 … 21.
int IntervalToDegree(int semitones, char* alterationOut);
// "R", "♭3", "♯11" … or, in the quality-letter style of the "interval_label_style" setting, "m3", "A11",
// "d5". Degrees outside 1 … 13 add no number.
PString GetIntervalLabel(int degree, int alteration);
