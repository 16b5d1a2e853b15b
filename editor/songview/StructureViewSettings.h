#pragma once

#include <cstdint>

// The view options of the line-by-line structure view, stored in the song editor context when the song view
// has one.
struct structure_view_settings
{
    float* notes;
    float* chordsBar;
    int8_t* previewClick;
    int8_t* rightClick;
    int8_t* shiftRightClick;
    int8_t* ctrlRightClick;
};

// The view options of a song view without a song editor context.
struct own_structure_settings
{
    float notes = 2.0f;
    float chordsBar = 1.5f;
    int8_t previewClick = 1;
    int8_t rightClick = 1;
    int8_t shiftRightClick = 2;
    int8_t ctrlRightClick = 0;
};
