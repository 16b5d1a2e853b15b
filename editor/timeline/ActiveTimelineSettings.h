#pragma once

#include "editor/timeline/TimelineSettings.h"

// The timeline settings the rulers and the curve editor's position texts follow: those of the panel that
// keeps them while it exists (the song editor context, until the timeline inspector keeps them), else the
// defaults. Read and set on the window's thread.
const TimelineSettings& ActiveTimelineSettings();
// Null goes back to the defaults. The owner hands in its settings when it is made and takes them back (null)
// before they go.
void SetActiveTimelineSettings(const TimelineSettings* settings);
