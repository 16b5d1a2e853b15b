#pragma once

#include <cstdint>

// One track lane's zoom to a height in steps: the zoom it belongs to (serial), the track, the height, and the
// vertical scroll as it stands and where it ends (the track's row at the top).
struct track_zoom_animation
{
    uint64_t serial = 0;
    int32_t trackId = 0;
    int32_t height = 0;
    int32_t done = 0; // steps taken
    float scrollY = 0;
    float targetScroll = 0;
};
