#pragma once

#include <vector>

// Where top-level X windows stand among the root window's children, for the SDL windows and the plug-in's
// embedded ones alike. Kept apart: Xlib's header defines macros (None, Status, Bool) that would meet other
// files' names.
struct _XDisplay;

namespace x11_tree
{
// The child of the root window that holds window (the window itself for one of the root's children; under a
// reparenting window manager its frame); 0 when the server tells none (a window gone meanwhile).
unsigned long TopLevelOf(_XDisplay* display, unsigned long window);
// The root window's children, bottom to top as the server stacks them; false when the server tells none.
bool RootChildrenBottomToTop(_XDisplay* display, std::vector<unsigned long>* stack);
} // namespace x11_tree
