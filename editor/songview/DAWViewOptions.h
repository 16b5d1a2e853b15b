#pragma once

#include <cstdint>

// The song view's DAW view options ("Reset track sizes:" 0 No, 1 Once, 2 Always; "Initial track size:" 1 to
// 5; "Use track colors for notes:"; "Hide track controllers:").
struct daw_view_options
{
    int32_t resetTrackSizes = 1;
    int32_t initialTrackSize = 3;
    int32_t useTrackColours = 0;
    int32_t hideTrackControllers = 0;
};
