#pragma once

#include "editor/timeline/TimeFormat.h"

#include <cstdint>

class PMessage;

// The display settings of the timeline that outlive the program: the two time formats positions are shown
// in, which timecode views the song editor shows, and what the rulers and the timeline label. They live in
// the timeline inspector's context state.
struct TimelineSettings
{
    // Which timecode views the song editor panel shows.
    static constexpr int32_t kBarPositionOnly = 0;
    static constexpr int32_t kBarPositionAndTimecode = 1;

    int32_t primaryFormat = time_format::kBarsBeatsHundredths; // "primarytime"
    int32_t secondaryFormat = time_format::kHoursThousandths;  // "secondarytime"
    int32_t timecodeDisplay = kBarPositionOnly;                // "tcdisplay"
    int32_t displayBarsOnly = 1;                               // "displaybars"
    int32_t displayStructure = 1;                              // "displaystruc"

    // Reads each key, adding the default to the state where it is missing.
    void Load(PMessage& state);
    // Replaces each key with the current value as a 32-bit integer.
    void Save(PMessage& state) const;
};
