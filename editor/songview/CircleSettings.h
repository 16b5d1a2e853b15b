#pragma once

#include <cstdint>

// The circle of fifths layer's settings: the song editor context's, or the view's own without one.
struct circle_settings
{
    int32_t* showFlats;
    int32_t* parallelMinor;
    int32_t* majorMinorRings;
    int32_t* colourScheme;
    int32_t* setScaleOption;
    int32_t* showBuilder;
};
