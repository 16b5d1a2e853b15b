#pragma once

#include <cstdint>

// The arithmetic every timeline strip shares: beat sizes of a signature, which beats carry a label at a given
// zoom, and the lightening of the theme colours. Pure functions, so the rulers and the song view's timeline
// agree on them.
namespace timeline_paint
{
// 1024 / denominator for 1, 2, 4, 8 and 16; 256 for any other denominator or a numerator outside 1..16.
int32_t TicksPerBeat(int numerator, int denominator);
// Pixels per beat at a scale in pixels per quarter note: scale × 4 / denominator, the scale itself for a
// signature TicksPerBeat does not accept.
float PixelsPerBeat(float scale, int numerator, int denominator);
// Time formats counted in bars (Bars.Beats and its variants); every other code counts beats.
bool IsBarsFormat(int format);
// Each of red, green and blue becomes (c × a + b) >> 8; alpha stays.
uint32_t Lighten(uint32_t colour, uint32_t a, uint32_t b);
// Whether bar.beat labels go on every beat: a bars format, bars only off and beats wider than 24 pixels.
bool ShowsBarAndBeat(int format, int barsOnly, float pixelsPerBeat);
// For bar-number labels: every how many bars one is drawn (1, 2 or 16), 0 for none.
int BarLabelStride(float pixelsPerBeat);
// For beats formats: whether the beat with this 0-based number carries its label.
bool ShowsBeatLabel(float pixelsPerBeat, int beat);
// The floor of a / b and its non-negative remainder, for beat counts that may be negative.
int FloorDiv(int a, int b);
int FloorMod(int a, int b);
} // namespace timeline_paint
