#pragma once

#include "model/song/TimeSignature.h"

#include <cstdint>

class SongFragment;

// Where a segment's tempo comes from: the composition's own, the host's (a fragment that follows the host),
// or the host's where it is above 1 and else 120 (a composition that names no tempo). A segment of the host's
// holds its tempo as of the map's rebuild; a reader that wants the tempo now asks the host's current one.
enum class TempoSource : uint8_t
{
    kOwn,
    kHost,
    kHostOrDefault,
};

// One stretch of the tempo map with constant tempo and signature. Times are frames of the audio output,
// `rate` to the second.
struct TempoSegment
{
    int32_t rate = 0;
    int32_t start = 0;  // first tick
    int32_t length = 0; // ticks
    float tempo = 120.0f;
    TempoSource tempoSource = TempoSource::kOwn;
    TimeSignature signature = TimeSignature::FourFour(); // always a valid one
    SongFragment* fragment = nullptr;                    // where the segment begins; not owned
    int64_t startTime = 0;
    int64_t duration = 0;
};
