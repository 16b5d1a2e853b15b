#pragma once

#include "standalone/sampling/SamplingStrategy.h"

#include <cstdint>

class LirraInstrument;

// Analyses the recordings "<note>_127.wav" of folder (a path without a trailing separator) into
// instrument, named after the folder, its notes sorted by note number, and writes it as
// "<folder>/<name>.snth". Recordings at other velocities, files that do not load and other files are
// skipped; a recording too short or silent gives a note without frames. 0 when the file was written, -1
// when it was not (the instrument is filled either way).
int32_t BuildInstrumentFromSamples(LirraInstrument& instrument, const char* folder, float resolution,
                                   SamplingStrategy strategy, float peakThreshold, float silenceThreshold);
