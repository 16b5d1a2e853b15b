#pragma once

#include "framework/PPoint.h"

#include <cstdint>

// What a zoom of the song view into a line or part saved, for zooming back out.
struct structure_zoom_state
{
    PPoint scroll;
    float pixelsPerBeat = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    bool rangeActive = false;
};
