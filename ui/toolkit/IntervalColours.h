#pragma once

#include <cstdint>

// The colours that tell a chord's tones apart wherever a key or note is marked by its interval above the
// chord's root: one colour per pitch class of the interval, so that the root, the thirds, the fifths, the
// sevenths and the tensions read at a glance (a compound interval takes its simple one's colour: 9 as 2,
// 11 as 4, 13 as 6).
//
// The interval is a chord degree (1 root … 7, 8 octave, 9, 11, 13) and its alteration (-1 flat, 0, +1 sharp),
// as IntervalToDegree gives it. 0 for a degree outside 1 … 13 or an alteration beyond ±2: the caller then
// uses its theme colour.
uint32_t IntervalColour(int degree, int alteration);
