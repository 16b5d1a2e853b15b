#pragma once

#include <cstdint>

class MIDICCCurve;
class PhraseController;
class Track;

// A row the song view's track zooms and manual zoom resize: a track lane, the composite lane, an envelope or
// a controller lane, each with what names its height.
struct zoomed_lane_row
{
    int32_t kind = 0;
    Track* track = nullptr;
    const MIDICCCurve* curve = nullptr;
    const PhraseController* processor = nullptr;
    int32_t parameter = -1;
    int32_t height = 0;     // as stored
    int32_t shown = 0;      // as laid out (a LIVE track's rows may make it taller)
    int32_t min_height = 0; // the row's smallest (a track in the Idea Tool keeps its panel's)
};
