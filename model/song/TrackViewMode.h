#pragma once

#include "framework/TList.h"

#include <cstdint>

class Track;

// The song view's second display mode: each track swaps in the lane height and note colouring of that
// mode, and the marks (bit 0x2) of its processor parameters and controller curves are saved in a spare bit
// (0x4 for parameters, 0x10 for curves) so that leaving the mode brings them back.
struct TrackViewModeOptions
{
    uint8_t colourByTrackAndVelocity = 0; // the mode colours notes by track colour and velocity
    uint8_t clearMarks = 0;               // the marks are cleared while the mode is on
};

// One track's step into the mode.
void ApplyTrackViewMode(const TrackViewModeOptions& options, Track* track);
// Every track's step back; the heights used in the mode are kept for the next time.
void RestoreTrackViewMode(const TList<Track*>& tracks);
