#pragma once

#include <cstdint>

// A value a track header's controller slider sends to the track's sound.
struct controller_output_event
{
    uint8_t channel = 0;
    int32_t controller = 0;
    int32_t value = 0;
};
