#pragma once

#include "framework/PRect.h"
#include "platform/kit/Platform.h"

#include <vector>

// The monitors an X screen spans, as the server tells them, and the work area of the one a window is on.
// Kept apart: Xlib's header defines macros (None, Status, Bool) that would meet other files' names.
struct _XDisplay;

namespace x11_monitors
{
// The monitors of the screen whose root window is given, in root coordinates: RandR's monitors (1.5), else
// Xinerama's screens; empty where the server tells neither (the whole screen is then one monitor).
std::vector<PRect> MonitorBounds(_XDisplay* display, unsigned long root);
// The default screen's monitors with their work areas: each one's part of the desktop's work area
// (_NET_WORKAREA); the whole screen, as one monitor, where the server tells no monitors.
std::vector<monitor_area> ScreenMonitors(_XDisplay* display);
// The work area of the default screen's monitor that the frame (a window with its frame, in root
// coordinates) is on now.
PRect FrameWorkArea(_XDisplay* display, const PRect& frame);
} // namespace x11_monitors
