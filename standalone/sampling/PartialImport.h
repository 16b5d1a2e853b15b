#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "playback/TimeFrame.h"

#include <cstdint>

// Partials another analysis produced, read into frames of {frequency, linear amplitude, phase in cycles}.
// Each answers 0, or -1 with the reason in error (which success leaves alone).

// ".csv" and ".CSV" files, and every other name but ".txt" and ".TXT", are read as CSV spectra.
int32_t ImportPartials(const char* path, TArray<time_frame>& frames, PString& error);
// A CSV spectrum: the header names the columns (frequency, amplitude or dB, phase in radians or "deg");
// replaces the frames with one frame at time 0. A single column lists the amplitudes of harmonics 1, 2, 3….
int32_t ImportPartialsCSV(const char* path, TArray<time_frame>& frames, PString& error);
// A "par-text-frame-format" file: one frame per line after "frame-data", appended to the frames.
int32_t ImportPartialsText(const char* path, TArray<time_frame>& frames, PString& error);
