#pragma once

#include <cstdint>

// What a track's LIVE mode rows show and write: "Offset", "Tempo" and "Velocity".
struct live_mode_values
{
    int8_t offset = 0;
    int8_t tempo = 0;
    uint8_t velocity = 0;
};
