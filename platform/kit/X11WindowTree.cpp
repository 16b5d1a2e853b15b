/*
 * Both functions query the server through XQueryTree, one climbing parent by parent from a window,
 * the other listing the root's children.
 */
#include "platform/kit/X11WindowTree.h"

#include <X11/Xlib.h>

namespace x11_tree
{
unsigned long TopLevelOf(_XDisplay* display, unsigned long window)
{
    if (display == nullptr) return 0;
    Window current = static_cast<Window>(window);
    const Window rootWindow = DefaultRootWindow(display);
    for (int depth = 0; depth < 64 && current != 0; ++depth)
    {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &up, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        // For a client inside a frame, the first pass moves up to the frame and the second returns
        // it; the root itself has parent 0.
        if (up == rootWindow || up == 0) return current;
        current = up;
    }
    return 0;
}

bool RootChildrenBottomToTop(_XDisplay* display, std::vector<unsigned long>* stack)
{
    if (stack == nullptr) return false;
    stack->clear();
    if (display == nullptr) return false;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count) == 0) return false;
    // Copied before XFree releases the array; a root without children gives an empty list and
    // still true.
    stack->assign(children, children + count);
    if (children != nullptr) XFree(children);
    return true;
}
} // namespace x11_tree
