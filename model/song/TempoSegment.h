#pragma once

#include "model/song/TimeSignature.h"

#include <cstdint>

class SongFragment;

// One stretch of the tempo map with constant tempo and signature. Times are frames of the audio output,
// `rate` to the second.
struct TempoSegment
{
    int32_t rate = 0;
    int32_t start = 0;  // first tick
    int32_t length = 0; // ticks
    float tempo = 120.0f;
    TimeSignature signature = TimeSignature::FourFour(); // always a valid one
    SongFragment* fragment = nullptr;                    // where the segment begins; not owned
    int64_t startTime = 0;
    int64_t duration = 0;
};
