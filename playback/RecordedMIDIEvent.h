#pragma once

#include <cstdint>

// One recorded input message: milliseconds since the recording's start, and the packed message (status in
// bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23).
struct RecordedMIDIEvent
{
    int32_t time = 0;
    uint32_t message = 0;
};
static_assert(sizeof(RecordedMIDIEvent) == 8);
