#pragma once

#include <cstdint>

// One rule of the song view's note selection menu ("sel"): its code and its item's label.
struct selection_rule
{
    uint32_t code;
    const char* label;
};
