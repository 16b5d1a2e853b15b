#pragma once

#include <cstdint>
#include <functional>

class UIElement;
class UITimecodeView2;
struct TimelineSettings;

// What the "Timecode Options" of a timecode view act on: the editor's primary and secondary views (not the
// view that opened them), the timeline settings that hold the formats and the display mode, and the main
// editor's size factors and colours.
struct TimecodeOptionsTarget
{
    UITimecodeView2* primary = nullptr;
    UITimecodeView2* secondary = nullptr;
    TimelineSettings* settings = nullptr;
    float* primarySize = nullptr;       // "primary_time_size"
    float* secondarySize = nullptr;     // "secondary_time_size"
    int32_t* primaryColour = nullptr;   // "primary_time_color"
    int32_t* secondaryColour = nullptr; // "secondary_time_color"
    // The UI font's line height, which the size factors scale.
    float lineHeight = 16;
    // After a format change: the song editor refreshes its views and announces the timeline position.
    std::function<void()> formatApplied;
};

// The seven labelled rows of the options layer.
UIElement* PrepareTimecodeOptions(const TimecodeOptionsTarget& target);

// The rows' actions.
// "Bar Position" (0) shows the primary view alone at the primary size; "Bar Position+Timecode" (1) shows
// both, the primary one at the secondary size.
void ApplyTimecodeDisplay(const TimecodeOptionsTarget& target, int32_t mode);
void ApplyTimecodeFormat(const TimecodeOptionsTarget& target, bool primary, int32_t format);
// The view's display size becomes floor(line height x factor).
void ResizeTimecodeView(UITimecodeView2* view, float lineHeight, float factor);
