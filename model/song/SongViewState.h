#pragma once

#include "framework/PString.h"

#include <cstdint>

// Where the editor's views stood when a song was stored: what Song::SetViewState keeps in the song's view
// state under the keys named beside each field.
struct SongViewState
{
    int32_t loopMode = 0;            // "loop_mode", 0 or 1
    int32_t regionMode = 0;          // "region_mode", 0 or 1
    int32_t rangeStart = 0;          // "range_start", ticks
    int32_t rangeStop = 0;           // "range_stop", ticks
    int32_t timelinePosition = 0;    // "timeline_position", ticks
    int32_t primaryTimeFormat = 0;   // "primary_timeformat"
    int32_t secondaryTimeFormat = 0; // "secondary_timeformat"
    int32_t playbackSpeed = 0;       // "playback_speed"
    float pixelsPerBeat = 0.0f;      // "songview_pixels_per_beat"
    float dataPositionX = 0.0f;      // "songview_dataposition_x"
    float dataPositionY = 0.0f;      // "songview_dataposition_y"
    float dataRectLeft = 0.0f;       // "songview_datarectangle_left"
    float dataRectTop = 0.0f;        // "songview_datarectangle_top"
    float dataRectRight = 0.0f;      // "songview_datarectangle_right"
    float dataRectBottom = 0.0f;     // "songview_datarectangle_bottom"
    int32_t loopRegeneration = 0;    // "enable_loop_regeneration", 0 or 1
    int32_t masterTrackHeight = 0;   // "master_track_height"
    PString activeViewPath;          // "active_view_path", text
};

// Which instrument previews one kind of material: its library group and name and its channel.
struct PreviewSetting
{
    PString group;
    PString name;
    int32_t channel = 0;
};

// The preview kinds in stored order; each names the keys "<prefix>_preview_group", "_name" and "_ch".
inline constexpr int kPreviewKinds = 8;
inline constexpr const char* kPreviewPrefixes[kPreviewKinds] = {
    "chord", "rhythm", "scale", "bass", "metronome", "metronome_pe", "metronome_me", "guitar"};
