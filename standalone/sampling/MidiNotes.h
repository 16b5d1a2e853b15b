#pragma once

// 440 × 2^((note − 69) × 0.083333336) in single precision: the factor is the float nearest 1/12, kept so that
// the partial ratios of built instruments come out as before.
float MidiNoteToFrequency(int note);
// "C4" for 60, "A4" for 69. The text lives in a buffer of the calling thread that the next call overwrites.
const char* MidiNoteName(int note);
