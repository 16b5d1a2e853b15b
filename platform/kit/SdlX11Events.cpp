/*
 * Goes past SDL to Xlib for windows SDL made, looking up the display and window id afresh with
 * SDL_GetWindowWMInfo, since SDL may replace the X window behind an SDL_Window. The functions that
 * take an event understand only SDL_SYSWMEVENT, which SDL leaves disabled by default, so
 * PassRawEvents has to come first. Requests go over SDL's own connection, apart from the Caps Lock
 * query. The one state kept between calls is the root grab's display: GrabPointerOnRoot sets it,
 * ReadGrabbedPointer needs it to recognise events, and ReleaseRootGrab clears it.
 */
#include "platform/kit/SdlX11Events.h"

#include "platform/kit/X11FrameExtents.h"
#include "platform/kit/X11Monitors.h"
#include "platform/kit/X11WindowTree.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace sdl_x11
{
void PassRawEvents()
{
    // SDL names no driver until its video has started, so a call before that enables nothing.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool DestroysNativeWindow(const SDL_Event& event, SDL_Window* window)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || window == nullptr) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& raw = message.msg.x11.event;
    // The notice on the window itself, not the one its parent gets about a child.
    if (raw.type != DestroyNotify || raw.xdestroywindow.event != raw.xdestroywindow.window) return false;
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the struct the caller was built with, and
    // refuses the call when it is not filled in.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    return info.info.x11.window == raw.xdestroywindow.window;
}

namespace
{
// On false the info must not be read: its union may belong to another driver or be unset. A null
// window is accepted and gives false.
bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo* info)
{
    SDL_VERSION(&info->version);
    return window != nullptr && SDL_GetWindowWMInfo(window, info) == SDL_TRUE &&
           info->subsystem == SDL_SYSWM_X11 && info->info.x11.display != nullptr;
}

} // namespace

// Works in two passes: first the X ids of the windows, then one snapshot of the root's children in
// which each window's top-level ancestor is looked up. With root children 40, 52, 61 from the
// bottom, a window whose frame is 61 gets place 2. The places are reset to -1 before anything can
// fail, and an empty list of windows gives false because no display is found.
bool StackingPlaces(const std::vector<SDL_Window*>& windows, std::vector<int>* places)
{
    if (places == nullptr) return false;
    places->assign(windows.size(), -1);
    Display* display = nullptr;
    // 0 is no valid X window id, so it marks the windows the second pass skips.
    std::vector<Window> ids(windows.size(), 0);
    for (size_t i = 0; i < windows.size(); ++i)
    {
        SDL_SysWMinfo info;
        if (!X11InfoOf(windows[i], &info)) continue;
        display = info.info.x11.display;
        ids[i] = info.info.x11.window;
    }
    if (display == nullptr) return false;
    std::vector<unsigned long> stack;
    if (!x11_tree::RootChildrenBottomToTop(display, &stack)) return false;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        if (ids[i] == 0) continue;
        const unsigned long top = x11_tree::TopLevelOf(display, ids[i]);
        if (top == 0) continue;
        const auto found = std::find(stack.begin(), stack.end(), top);
        // A top-level window that appeared after the snapshot is not in it, and its window keeps
        // -1.
        if (found != stack.end()) (*places)[i] = static_cast<int>(found - stack.begin());
    }
    return true;
}

// A packed point of 0x00640032 gives rootX 100 and rootY 50; each lies between 0 and 65535. Both
// pointers must be valid, and they are written only on true.
bool ReadDragPosition(const SDL_Event& event, SDL_Window* window, int32_t* rootX, int32_t* rootY)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || window == nullptr) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& raw = message.msg.x11.event;
    // Only format 32 fills data.l, which the point is read from.
    if (raw.type != ClientMessage || raw.xclient.format != 32) return false;
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info) || info.info.x11.window != raw.xclient.window) return false;
    if (raw.xclient.message_type != XInternAtom(info.info.x11.display, "XdndPosition", False)) return false;
    // The point packs x and y in 16 bits each.
    const unsigned long point = static_cast<unsigned long>(raw.xclient.data.l[2]);
    *rootX = static_cast<int32_t>((point >> 16) & 0xFFFF);
    *rootY = static_cast<int32_t>(point & 0xFFFF);
    return true;
}

bool ReadFrameExtents(SDL_Window* window, bool ask, window_frame_extents* out)
{
    SDL_SysWMinfo info;
    // The order matters: info is filled by X11InfoOf before the next operand reads it.
    return out != nullptr && X11InfoOf(window, &info) &&
           x11_frame::ReadFrameExtents(info.info.x11.display, info.info.x11.window, ask, out);
}

bool ScreenMonitors(SDL_Window* window, std::vector<monitor_area>* out)
{
    SDL_SysWMinfo info;
    if (out == nullptr || !X11InfoOf(window, &info)) return false;
    *out = x11_monitors::ScreenMonitors(info.info.x11.display);
    // True means that X was asked; it does not look at whether the list came back empty.
    return true;
}

bool ChangesFrameExtents(const SDL_Event& event, SDL_Window* window)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || window == nullptr) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& raw = message.msg.x11.event;
    // Removing the property sends this event too, so a frame that goes away also counts as a
    // change.
    if (raw.type != PropertyNotify) return false;
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info) || info.info.x11.window != raw.xproperty.window) return false;
    return raw.xproperty.atom == XInternAtom(info.info.x11.display, "_NET_FRAME_EXTENTS", False);
}

bool SetMinimumSizeHint(SDL_Window* window, int width, int height)
{
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info)) return false;
    Display* display = info.info.x11.display;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return false;
    long supplied = 0;
    // Setting the hints replaces the whole property, so the present ones are read first and only
    // the minimum is changed. Where the window has none, clearing the flags leaves the minimum as
    // the only valid field.
    if (XGetWMNormalHints(display, info.info.x11.window, hints, &supplied) == 0) hints->flags = 0;
    hints->min_width = width;
    hints->min_height = height;
    hints->flags |= PMinSize;
    XSetWMNormalHints(display, info.info.x11.window, hints);
    XFree(hints);
    // Without the flush the request could wait in Xlib's buffer until something else sends it.
    XFlush(display);
    return true;
}

bool AskNotToFocusOnMap(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info)) return false;
    Display* display = info.info.x11.display;
    const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits; an
    // int32_t here would be read past its end.
    const long never = 0;
    XChangeProperty(display, info.info.x11.window, userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
    XFlush(display);
    return true;
}

int CapsLockState()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return -1;
    // A short connection of our own: SDL's is read by its event loop on the main thread, and one kept open
    // would outlive a server that goes away.
    Display* display = XOpenDisplay(nullptr);
    // -1 keeps "not known" apart from 0, which says the lock is off.
    if (display == nullptr) return -1;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    // The mask is the keyboard's state whichever screen the pointer is on.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    XCloseDisplay(display);
    return (mask & LockMask) != 0 ? 1 : 0;
}

namespace
{
// SDL's own connection, whose event queue SDL reads: the grab's events must arrive there. Main thread.
Display* gGrabDisplay = nullptr;
} // namespace

bool GrabPointerOnRoot(SDL_Window* window)
{
    // Grabs do not nest: a second call succeeds without a new grab, whichever window it names, and
    // a single release ends it.
    if (gGrabDisplay != nullptr) return true;
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info)) return false;
    Display* display = info.info.x11.display;
    // Not the owner's events: every pointer event, over our windows too, is reported on the root.
    const int result = XGrabPointer(display, DefaultRootWindow(display), False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    XFlush(display);
    if (result != GrabSuccess) return false;
    // Recorded only after success, so a refused grab leaves HoldsRootGrab false and
    // ReleaseRootGrab with nothing to do.
    gGrabDisplay = display;
    return true;
}

void ReleaseRootGrab()
{
    if (gGrabDisplay == nullptr) return;
    XUngrabPointer(gGrabDisplay, CurrentTime);
    // Sends the release at once; while it sat in the buffer, the pointer would stay held from
    // other programs.
    XFlush(gGrabDisplay);
    gGrabDisplay = nullptr;
}

bool HoldsRootGrab()
{
    return gGrabDisplay != nullptr;
}

bool ReadGrabbedPointer(const SDL_Event& event, grabbed_pointer* out)
{
    // Once the grab is released, its events still waiting in the queue are turned away here. On
    // every false return out is left as it was.
    if (gGrabDisplay == nullptr || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        out == nullptr)
        return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& raw = message.msg.x11.event;
    const Window root = DefaultRootWindow(gGrabDisplay);
    switch (raw.type)
    {
    case ButtonPress:
    case ButtonRelease:
        // Pointer events reported on another window are not the grab's, and are left to SDL's own
        // translation.
        if (raw.xbutton.window != root) return false;
        out->kind = raw.type == ButtonPress ? grabbed_pointer::kPress : grabbed_pointer::kRelease;
        out->rootX = raw.xbutton.x_root;
        out->rootY = raw.xbutton.y_root;
        out->button = static_cast<int32_t>(raw.xbutton.button);
        return true;
    case MotionNotify:
        if (raw.xmotion.window != root) return false;
        out->kind = grabbed_pointer::kMove;
        out->rootX = raw.xmotion.x_root;
        out->rootY = raw.xmotion.y_root;
        // Clears the button a reused out may still carry from an earlier press.
        out->button = 0;
        return true;
    default:
        return false;
    }
}
} // namespace sdl_x11
