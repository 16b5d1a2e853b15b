#pragma once

#include <cstdint>

// The three switches of the master track markers' popups; they start off with every view and are not saved.
struct marker_options
{
    int32_t chordsFollowScaleChanges = 0;
    uint8_t resizeChordsOnSignatureChange = 0;
    uint8_t keepLineLengths = 0;
};
