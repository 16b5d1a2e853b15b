#pragma once

#include <cstdint>

// The structure strip's marker of a split or boundary about to be made: top and bottom relative to the song
// view's top (a bottom of 0: no marker) and x in window pixels.
struct split_marker_info
{
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t x = 0;
};
