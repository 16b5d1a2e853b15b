#include "platform/vst/X11EmbedPlatform.h"

#include "platform/kit/X11FrameExtents.h"
#include "platform/kit/X11Monitors.h"
#include "platform/kit/X11WindowTree.h"
#include "platform/vst/X11EmbedShared.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

using x11_embed::gLastOwnError;
using x11_embed::kChildEventMask;

unsigned long X11EmbedPlatform::HostTopLevelLocked()
{
    if (fDisplay == nullptr || fEmbedded.empty()) return 0;
    return TopLevelOfLocked(fEmbedded.begin()->second.parent);
}

unsigned long X11EmbedPlatform::TopLevelOfLocked(unsigned long window)
{
    return x11_tree::TopLevelOf(fDisplay, window);
}

bool X11EmbedPlatform::GetWindowStackingOrder(std::vector<kit_window>* bottomToTop)
{
    if (bottomToTop == nullptr) return false;
    std::lock_guard lock(fXMutex);
    if (fDisplay == nullptr) return HeadlessPlatform::GetWindowStackingOrder(bottomToTop);
    bottomToTop->clear();
    std::vector<unsigned long> stack;
    if (!x11_tree::RootChildrenBottomToTop(fDisplay, &stack)) return false;
    std::vector<std::pair<long, kit_window>> stacked;
    auto place = [&](kit_window window, unsigned long child)
    {
        const unsigned long top = TopLevelOfLocked(child);
        const auto found = std::find(stack.begin(), stack.end(), top);
        if (top != 0 && found != stack.end()) stacked.emplace_back(found - stack.begin(), window);
    };
    for (const auto& [window, record] : fEmbedded)
        place(window, record.child);
    for (const auto& [window, record] : fTopLevels)
        place(window, record.child);
    // Windows in one host window keep the order they were made in.
    std::stable_sort(stacked.begin(), stacked.end(),
                     [](const auto& a, const auto& b)
                     { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    for (const auto& [at, window] : stacked)
        bottomToTop->push_back(window);
    return !bottomToTop->empty();
}

void X11EmbedPlatform::WatchHostTopLevelLocked()
{
    const unsigned long host = HostTopLevelLocked();
    if (host == fWatchedHost) return;
    // Another client's window: the event mask set here is our connection's own and leaves the host's alone.
    if (fWatchedHost != 0) XSelectInput(fDisplay, static_cast<Window>(fWatchedHost), NoEventMask);
    fWatchedHost = host;
    bool hidden = false;
    if (host != 0)
    {
        // Asked after the mask is set, so that no change falls between the answer and the first event.
        XSelectInput(fDisplay, static_cast<Window>(host), StructureNotifyMask);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(fDisplay, static_cast<Window>(host), &attributes) != 0)
            hidden = attributes.map_state == IsUnmapped;
    }
    FollowHostMappingLocked(!hidden);
}

void X11EmbedPlatform::FollowHostMappingLocked(bool mapped)
{
    if (fDisplay == nullptr || fHostHidden == !mapped) return;
    fHostHidden = !mapped;
    for (const auto& [window, top] : fTopLevels)
        if (mapped)
            XMapRaised(fDisplay, static_cast<Window>(top.child));
        else
            XUnmapWindow(fDisplay, static_cast<Window>(top.child));
    XFlush(fDisplay);
}

void X11EmbedPlatform::FollowChildPositionLocked(kit_window window, int32_t rootX, int32_t rootY)
{
    PRect frame;
    if (!GetWindowFrame(window, &frame)) return;
    if (static_cast<int32_t>(frame.left) != rootX || static_cast<int32_t>(frame.top) != rootY)
        HeadlessPlatform::SetWindowPosition(window, rootX, rootY);
}

void X11EmbedPlatform::ShowTopLevelLocked(kit_window window)
{
    // A window that has been in a host's view before is shown there again, not on its own.
    if (fDisplay == nullptr || fEmbedded.empty() || fEmbedded.count(window) != 0 ||
        fTopLevels.count(window) != 0 || fEverEmbedded.count(window) != 0)
        return;
    PRect frame;
    if (!GetWindowFrame(window, &frame)) return;
    const bool popUp = fPopUps.count(window) != 0 && fPopUps[window];
    const int screen = DefaultScreen(fDisplay);
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormap(fDisplay, screen);
    attributes.border_pixel = 0;
    attributes.background_pixel = BlackPixel(fDisplay, screen);
    attributes.event_mask = kChildEventMask | StructureNotifyMask;
    // A pop-up is placed and stacked by us alone, as a menu must be.
    attributes.override_redirect = popUp ? True : False;
    const auto width = static_cast<unsigned int>(std::max(1.0f, frame.Width()));
    const auto height = static_cast<unsigned int>(std::max(1.0f, frame.Height()));
    const Window top = XCreateWindow(
        fDisplay, DefaultRootWindow(fDisplay), static_cast<int>(frame.left), static_cast<int>(frame.top),
        width, height, 0, DefaultDepth(fDisplay, screen), InputOutput, DefaultVisual(fDisplay, screen),
        CWColormap | CWBorderPixel | CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
    if (top == 0) return;
    if (!popUp)
    {
        // A dialog of the host's window: above it, and placed where we put it.
        if (const unsigned long host = HostTopLevelLocked(); host != 0)
            XSetTransientForHint(fDisplay, top, static_cast<Window>(host));
        // The frame the window manager will give, asked before mapping: the window opens with its frame
        // inside the work area.
        const PPoint corner = KeepTopLevelInsideLocked(window, top, true);
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            hints->flags = PPosition | USPosition;
            hints->x = static_cast<int>(corner.x);
            hints->y = static_cast<int>(corner.y);
            XSetWMNormalHints(fDisplay, top, hints);
            XFree(hints);
        }
        const PString title = GetWindowTitle(window);
        XStoreName(fDisplay, top, title.String());
        Atom closing = XInternAtom(fDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(fDisplay, top, &closing, 1);
        // A window shown without the keys: a user time of 0 tells the window manager not to focus it on
        // mapping.
        if (ShownWithoutKeys(window))
        {
            const long never = 0;
            XChangeProperty(fDisplay, top, XInternAtom(fDisplay, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
        }
    }
    embed_record record;
    record.child = top;
    record.parent = DefaultRootWindow(fDisplay);
    fTopLevels[window] = record;
    ApplyCursorLocked(window, record);
    // While the host's window is hidden its dialogs wait for it.
    if (!fHostHidden) XMapRaised(fDisplay, top);
    // What the window painted while it was in memory shows at once. Only the host's thread reads the surface
    // its frames draw into: shown from another thread, the window is painted by the Expose its mapping
    // brings, which that thread handles.
    if (IsMainThread())
        PutSurfaceLocked(window, record, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    else
        WakeLocked();
    XFlush(fDisplay);
}

PPoint X11EmbedPlatform::KeepTopLevelInsideLocked(kit_window window, unsigned long top, bool ask)
{
    PRect frame;
    if (!GetWindowFrame(window, &frame)) return PPoint();
    window_frame_extents extents;
    x11_frame::ReadFrameExtents(fDisplay, top, ask, &extents);
    const PRect outer(
        frame.left - static_cast<float>(extents.left), frame.top - static_cast<float>(extents.top),
        frame.right + static_cast<float>(extents.right), frame.bottom + static_cast<float>(extents.bottom));
    const PPoint at = KeepFrameInsideArea(frame, extents, WorkAreaLocked(0, outer));
    const PPoint corner(at.x - static_cast<float>(extents.left), at.y - static_cast<float>(extents.top));
    if (at.x == frame.left && at.y == frame.top && !ask) return corner;
    HeadlessPlatform::SetWindowPosition(window, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    if (auto found = fTopLevels.find(window); found != fTopLevels.end())
        found->second.moveSerial = NextRequest(fDisplay);
    // The manager puts the frame's top-left corner where the window asks to be.
    XMoveWindow(fDisplay, static_cast<Window>(top), static_cast<int>(corner.x), static_cast<int>(corner.y));
    XFlush(fDisplay);
    return corner;
}

void X11EmbedPlatform::FollowTopLevelMoveLocked(kit_window window, const embed_record& record,
                                                const void* configure)
{
    const auto& notice = *static_cast<const XConfigureEvent*>(configure);
    if (notice.window != static_cast<Window>(record.child) || notice.serial < record.moveSerial) return;
    // A window manager's own notice tells the place on the root (the real one, inside its frame, does not).
    int rootX = notice.x;
    int rootY = notice.y;
    Window below = 0;
    if (notice.send_event == 0 &&
        !XTranslateCoordinates(fDisplay, static_cast<Window>(record.child), DefaultRootWindow(fDisplay), 0, 0,
                               &rootX, &rootY, &below))
        return;
    FollowChildPositionLocked(window, rootX, rootY);
}

void X11EmbedPlatform::DestroyTopLevelLocked(kit_window window)
{
    auto found = fTopLevels.find(window);
    if (found == fTopLevels.end()) return;
    const unsigned long top = found->second.child;
    fTopLevels.erase(found);
    if (fDisplay == nullptr) return;
    if (fClipboardOwner == top) fClipboardOwner = 0;
    XDestroyWindow(fDisplay, static_cast<Window>(top));
    // A round trip: another client that looks right after finds the window gone.
    XSync(fDisplay, False);
}

const X11EmbedPlatform::embed_record* X11EmbedPlatform::ShownRecordLocked(kit_window window) const
{
    if (auto found = fEmbedded.find(window); found != fEmbedded.end()) return &found->second;
    if (auto found = fTopLevels.find(window); found != fTopLevels.end()) return &found->second;
    return nullptr;
}

X11EmbedPlatform::embed_record* X11EmbedPlatform::RecordOfLocked(unsigned long xWindow, kit_window* window)
{
    for (auto* records : {&fEmbedded, &fTopLevels})
        for (auto& [id, record] : *records)
            if (record.child == xWindow)
            {
                *window = id;
                return &record;
            }
    return nullptr;
}

PPoint X11EmbedPlatform::MaximumWindowSize()
{
    const PPoint screen = ScreenSize();
    return screen.x > 0 ? screen : HeadlessPlatform::MaximumWindowSize();
}

PPoint X11EmbedPlatform::ScreenSize()
{
    std::lock_guard lock(fXMutex);
    if (fScreenSize.x <= 0 && (fDisplay != nullptr || !fScreenAsked))
    {
        // Asked before any window is embedded too (the editor sizes its fonts for the screen at start-up):
        // a short connection of its own tells then, tried once.
        fScreenAsked = true;
        Display* display = fDisplay != nullptr ? fDisplay : XOpenDisplay(nullptr);
        if (display != nullptr)
        {
            const int screen = DefaultScreen(display);
            fScreenSize = PPoint(static_cast<float>(DisplayWidth(display, screen)),
                                 static_cast<float>(DisplayHeight(display, screen)));
            if (display != fDisplay) XCloseDisplay(display);
        }
    }
    return fScreenSize;
}

PRect X11EmbedPlatform::WorkArea(uint64_t parent)
{
    std::lock_guard lock(fXMutex);
    const bool opened = fDisplay == nullptr;
    if (!OpenDisplayLocked()) return PRect();
    const PRect area = WorkAreaLocked(parent);
    if (opened && fEmbedded.empty() && fTopLevels.empty()) CloseDisplayLocked();
    return area;
}

PRect X11EmbedPlatform::WindowWorkArea(kit_window window)
{
    // Only a window shown on its own asks the desktop: an embedded one stays where the host puts it (and one
    // that was embedded shows there again), and one in memory needs no connection opened for it. A window
    // not shown yet asks too, for the place it will show at: it is sized and placed before it shows.
    PRect area;
    {
        std::lock_guard lock(fXMutex);
        PRect frame;
        if (fDisplay != nullptr && fEmbedded.count(window) == 0 && fEverEmbedded.count(window) == 0 &&
            GetWindowFrame(window, &frame))
        {
            window_frame_extents extents;
            if (auto found = fTopLevels.find(window); found != fTopLevels.end())
                x11_frame::ReadFrameExtents(fDisplay, found->second.child, false, &extents);
            const PRect outer(frame.left - static_cast<float>(extents.left),
                              frame.top - static_cast<float>(extents.top),
                              frame.right + static_cast<float>(extents.right),
                              frame.bottom + static_cast<float>(extents.bottom));
            area = WorkAreaLocked(0, outer);
        }
    }
    return area.Width() > 0 && area.Height() > 0 ? area : HeadlessPlatform::WindowWorkArea(window);
}

window_frame_extents X11EmbedPlatform::WindowFrameExtents(kit_window window)
{
    std::lock_guard lock(fXMutex);
    window_frame_extents extents;
    auto found = fTopLevels.find(window);
    if (found != fTopLevels.end() && fDisplay != nullptr)
        x11_frame::ReadFrameExtents(fDisplay, found->second.child, false, &extents);
    return extents;
}

PRect X11EmbedPlatform::WorkAreaLocked(uint64_t parent, const PRect& frame)
{
    PRect area;
    // The parent is the host's: a parent id that names no window is caught as our own error.
    XSync(fDisplay, False);
    gLastOwnError.store(0, std::memory_order_release);
    Screen* screen = DefaultScreenOfDisplay(fDisplay);
    if (parent != 0)
    {
        XWindowAttributes attributes;
        const Status known = XGetWindowAttributes(fDisplay, static_cast<Window>(parent), &attributes);
        XSync(fDisplay, False);
        screen =
            known != 0 && gLastOwnError.load(std::memory_order_acquire) == 0 ? attributes.screen : nullptr;
    }
    if (screen == nullptr) return area;
    const Window root = RootWindowOfScreen(screen);
    area = PRect(0, 0, static_cast<float>(WidthOfScreen(screen)), static_cast<float>(HeightOfScreen(screen)));
    // A window manager names one work area per desktop (x, y, width, height each): the current desktop's
    // counts.
    auto cardinals = [&](const char* name, long count)
    {
        std::vector<long> values;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fDisplay, root, XInternAtom(fDisplay, name, False), 0, count, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && data != nullptr)
        {
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + items);
        }
        if (data != nullptr) XFree(data);
        return values;
    };
    const std::vector<long> desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
    const long index = desktop.empty() ? 0 : std::max(0L, desktop.front());
    const std::vector<long> areas = cardinals("_NET_WORKAREA", 4 * (index + 1));
    if (areas.size() >= static_cast<size_t>(4 * (index + 1)))
    {
        const long* at = areas.data() + 4 * index;
        const PRect named(static_cast<float>(at[0]), static_cast<float>(at[1]),
                          static_cast<float>(at[0] + at[2]), static_cast<float>(at[1] + at[3]));
        // A work area that lies off the screen, or holds nothing, is the desktop's fault: the screen counts.
        const PRect onScreen(std::max(area.left, named.left), std::max(area.top, named.top),
                             std::min(area.right, named.right), std::min(area.bottom, named.bottom));
        if (onScreen.Width() > 0 && onScreen.Height() > 0) area = onScreen;
    }
    // The host's top-level window around the parent (with a reparenting window manager, its frame).
    Window topLevel = static_cast<Window>(parent);
    if (parent != 0)
        for (int depth = 0; depth < 64; ++depth)
        {
            Window rootOf = 0;
            Window up = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(fDisplay, topLevel, &rootOf, &up, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            if (up == root || up == 0) break;
            topLevel = up;
        }
    // Where several monitors make the screen, the one the window is on counts: the host's window for a
    // parent, else the frame given.
    PRect placed = parent == 0 ? frame : PRect();
    if (parent != 0)
    {
        Window rootOf = 0;
        Window below = 0;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        int rootX = 0;
        int rootY = 0;
        if (XGetGeometry(fDisplay, topLevel, &rootOf, &x, &y, &width, &height, &border, &depth) != 0 &&
            XTranslateCoordinates(fDisplay, topLevel, root, 0, 0, &rootX, &rootY, &below) &&
            gLastOwnError.load(std::memory_order_acquire) == 0)
            placed = PRect(static_cast<float>(rootX), static_cast<float>(rootY),
                           static_cast<float>(rootX) + static_cast<float>(width),
                           static_cast<float>(rootY) + static_cast<float>(height));
    }
    if (placed.IsValid())
    {
        const std::vector<PRect> monitors = x11_monitors::MonitorBounds(fDisplay, root);
        const PRect chosen = MonitorWorkArea(placed, MonitorAreas(monitors, area));
        if (chosen.IsValid()) area = chosen;
    }
    // What the host's window (with the window manager's frame) shows above and left of the parent takes its
    // room too: a host's bar above the view must fit on the screen with it.
    int x = 0;
    int y = 0;
    Window below = 0;
    if (parent != 0 && topLevel != static_cast<Window>(parent) &&
        XTranslateCoordinates(fDisplay, static_cast<Window>(parent), topLevel, 0, 0, &x, &y, &below) &&
        gLastOwnError.load(std::memory_order_acquire) == 0 && x >= 0 && y >= 0 &&
        static_cast<float>(x) < area.Width() && static_cast<float>(y) < area.Height())
    {
        area.left += static_cast<float>(x);
        area.top += static_cast<float>(y);
    }
    return area;
}
