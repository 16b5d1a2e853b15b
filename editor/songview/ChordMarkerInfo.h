#pragma once

#include <cstdint>

// The marker the song view's mouse handling shows while Alt is held over a chord of the master track: its
// tick, its top and bottom (relative to the frame's top; a bottom of 0 is none) and its x (window pixels).
struct chord_marker_info
{
    int32_t tick = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    float x = 0;
};
