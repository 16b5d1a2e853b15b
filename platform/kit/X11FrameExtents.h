#pragma once

#include "framework/PRect.h"
#include "platform/kit/Platform.h"

// The window manager's frame around a top-level X window and the desktop's work area, read from the
// properties the desktop sets. Kept apart: Xlib's header defines macros (None, Status, Bool) that would meet
// other files' names.
struct _XDisplay;

namespace x11_frame
{
// The frame around the window (_NET_FRAME_EXTENTS). With ask, a window manager that offers it is first asked
// for the frame it will give (a window not yet mapped has none), and its answer is waited for a moment.
// False, leaving out alone, when no frame is known: without a window manager, or before it framed the window.
bool ReadFrameExtents(_XDisplay* display, unsigned long window, bool ask, window_frame_extents* out);
// The current desktop's work area (_NET_WORKAREA) on the default screen, cut to the screen; the whole screen
// where the desktop names none or one off the screen.
PRect DesktopWorkArea(_XDisplay* display);
} // namespace x11_frame
