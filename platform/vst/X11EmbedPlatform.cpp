#include "platform/vst/X11EmbedPlatform.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/X11SelectionReader.h"
#include "platform/kit/Xdnd.h"
#include "platform/kit/ZenityMessageBox.h"
#include "platform/vst/X11Keys.h"
#include "platform/vst/X11RunLoopLink.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// Errors on our own connection are ours to ignore: the host may destroy its parent window (and with it our
// child) before it removes the view, and Xlib's default handler would end the host's process. Errors of
// every other connection go on to the handler that was installed before ours.
std::atomic<Display*> gOurDisplay{nullptr};
XErrorHandler gPreviousHandler = nullptr;
std::atomic<int> gLastOwnError{0};

int x11_embed_error_handler(Display* display, XErrorEvent* error)
{
    if (display == gOurDisplay.load(std::memory_order_acquire))
    {
        gLastOwnError.store(error->error_code, std::memory_order_release);
        return 0;
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}

constexpr long kChildEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 KeyPressMask | KeyReleaseMask | LeaveWindowMask | FocusChangeMask;
constexpr unsigned long kDoubleClickMs = 400;
constexpr int32_t kDoubleClickSlop = 4;

uint32_t KitButtonFromX11(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return 1;
    case Button2:
        return 2;
    case Button3:
        return 4;
    default:
        return 0;
    }
}

// The modifier bits a modifier key adds while it is down (X reports the state from before the event).
uint32_t ModifierOfKey(unsigned long keysym)
{
    switch (keysym)
    {
    case XK_Shift_L:
    case XK_Shift_R:
        return key_modifier::kShift;
    case XK_Control_L:
    case XK_Control_R:
        return key_modifier::kControl;
    case XK_Alt_L:
    case XK_Alt_R:
        return key_modifier::kAlt;
    default:
        return 0;
    }
}

unsigned int FontCursorOf(SystemCursor kind)
{
    switch (kind)
    {
    case SystemCursor::SizeWE:
        return XC_sb_h_double_arrow;
    case SystemCursor::SizeNS:
        return XC_sb_v_double_arrow;
    case SystemCursor::SizeAll:
        return XC_fleur;
    case SystemCursor::Wait:
        return XC_watch;
    case SystemCursor::Arrow:
        break;
    }
    return XC_left_ptr;
}

// A text above this size is not offered to other programs: it would need X's incremental transfer.
constexpr size_t kLargestSelection = 256 * 1024;

// XLookupString gives Latin-1; windows take UTF-8.
PString Latin1ToUtf8(const char* bytes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (c < 0x80)
            text += static_cast<char>(c);
        else
        {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return PString(text.c_str(), static_cast<int32_t>(text.size()));
}
} // namespace

X11EmbedPlatform::X11EmbedPlatform() = default;

X11EmbedPlatform::~X11EmbedPlatform()
{
    std::lock_guard lock(fXMutex);
    while (!fEmbedded.empty())
        Unembed(fEmbedded.begin()->first);
    CloseDisplayLocked();
}

bool X11EmbedPlatform::OpenDisplayLocked()
{
    if (fDisplay != nullptr) return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
    {
        XCloseDisplay(display);
        return false;
    }
    fDisplay = display;
    fWakeFd = wake;
    fGC = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    fDropTarget = std::make_unique<xdnd::Target>(display);
    gOurDisplay.store(display, std::memory_order_release);
    gPreviousHandler = XSetErrorHandler(x11_embed_error_handler);
    return true;
}

void X11EmbedPlatform::CloseDisplayLocked()
{
    if (fDisplay == nullptr) return;
    while (!fTopLevels.empty())
        DestroyTopLevelLocked(fTopLevels.begin()->first);
    XSync(fDisplay, False);
    // Restore the previous handler only when nobody installed another after ours.
    XErrorHandler current = XSetErrorHandler(gPreviousHandler);
    if (current != x11_embed_error_handler) XSetErrorHandler(current);
    gOurDisplay.store(nullptr, std::memory_order_release);
    for (const auto& [id, cursor] : fXCursors)
        if (cursor != 0) XFreeCursor(fDisplay, static_cast<Cursor>(cursor));
    fXCursors.clear();
    fWatchedHost = 0;
    fHostHidden = false;
    fClipboardOwner = 0;
    fOwnClipboard.clear();
    if (fGC != nullptr) XFreeGC(fDisplay, static_cast<GC>(fGC));
    fGC = nullptr;
    fDropTarget.reset();
    XCloseDisplay(fDisplay);
    fDisplay = nullptr;
    close(fWakeFd);
    fWakeFd = -1;
}

bool X11EmbedPlatform::Embed(kit_window window, uint64_t parent, Steinberg::Linux::IRunLoop* runLoop)
{
    if (parent == 0 || runLoop == nullptr || !IsMainThread()) return false;
    PRect frame;
    if (!GetWindowFrame(window, &frame)) return false;
    std::lock_guard lock(fXMutex);
    if (fEmbedded.count(window) != 0) Unembed(window);
    if (!OpenDisplayLocked()) return false;
    // Shown on its own before the host gave it a parent: from now on it shows only there.
    DestroyTopLevelLocked(window);

    const int screen = DefaultScreen(fDisplay);
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormap(fDisplay, screen);
    attributes.border_pixel = 0;
    attributes.background_pixel = BlackPixel(fDisplay, screen);
    attributes.event_mask = kChildEventMask;
    const auto width = static_cast<unsigned int>(std::max(1.0f, frame.Width()));
    const auto height = static_cast<unsigned int>(std::max(1.0f, frame.Height()));
    // A parent id that names no window (or not one of this display) is the host's fault, not a reason to end
    // its process: the error is caught and the window stays in memory.
    XSync(fDisplay, False);
    gLastOwnError.store(0, std::memory_order_release);
    const Window child =
        XCreateWindow(fDisplay, static_cast<Window>(parent), 0, 0, width, height, 0,
                      DefaultDepth(fDisplay, screen), InputOutput, DefaultVisual(fDisplay, screen),
                      CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    XSync(fDisplay, False);
    if (child == 0 || gLastOwnError.load(std::memory_order_acquire) != 0)
    {
        if (fEmbedded.empty()) CloseDisplayLocked();
        return false;
    }

    // XEmbed's client property: hosts that embed by that protocol look for it on the child they are given.
    SetXEmbedInfoLocked(child, IsWindowShown(window));
    // Files from the host or the desktop drop onto the editor as they drop onto the standalone's window.
    fDropTarget->Advertise(child);

    embed_record record;
    record.child = child;
    record.parent = parent;
    record.link = new X11RunLoopLink(
        runLoop, [this](int) { Service(); }, [this] { Service(); });
    if (!record.link->Watch(ConnectionNumber(fDisplay)) || !record.link->Watch(fWakeFd) ||
        !record.link->StartTimer(kTimerMilliseconds))
    {
        record.link->Stop();
        record.link->release();
        XDestroyWindow(fDisplay, child);
        XSync(fDisplay, False);
        if (fEmbedded.empty()) CloseDisplayLocked();
        return false;
    }
    fEmbedded[window] = record;
    fEverEmbedded.insert(window);
    WatchHostTopLevelLocked();
    Window below = 0;
    int rootX = 0;
    int rootY = 0;
    if (XTranslateCoordinates(fDisplay, child, DefaultRootWindow(fDisplay), 0, 0, &rootX, &rootY, &below))
        FollowChildPositionLocked(window, rootX, rootY);
    ApplyCursorLocked(window, record);
    if (IsWindowShown(window)) XMapWindow(fDisplay, child);
    // What the window painted while it was in memory shows at once.
    PutSurfaceLocked(window, record, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    XFlush(fDisplay);
    return true;
}

void X11EmbedPlatform::SendXEmbedLocked(unsigned long embedder, long message, unsigned long time)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(embedder);
    event.xclient.message_type = XInternAtom(fDisplay, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(time);
    event.xclient.data.l[1] = message;
    // An embedder that went meanwhile is our own error, which the handler ignores.
    XSendEvent(fDisplay, static_cast<Window>(embedder), False, NoEventMask, &event);
    XFlush(fDisplay);
}

bool X11EmbedPlatform::TakeXEmbedLocked(embed_record& record, long message, unsigned long embedder)
{
    switch (message)
    {
    case kXEmbedEmbeddedNotify:
        record.embedder = embedder;
        return false;
    case kXEmbedWindowActivate:
    case kXEmbedWindowDeactivate:
        record.embedderActive = message == kXEmbedWindowActivate;
        HoldEmbedderFocusLocked(record);
        return false;
    case kXEmbedFocusIn:
        record.embedderFocus = true;
        HoldEmbedderFocusLocked(record);
        return true;
    case kXEmbedFocusOut:
    {
        record.embedderFocus = false;
        // Another widget of the host's window has the focus now: the keys typed go to it, not to us.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(fDisplay, &focus, &revert);
        if (focus == static_cast<Window>(record.child) && record.embedder != 0)
            XSetInputFocus(fDisplay, static_cast<Window>(record.embedder), RevertToParent, CurrentTime);
        return true;
    }
    default:
        return false;
    }
}

// A host that speaks XEmbed keeps X's focus in its own window and hands on to ours the keys it does not use
// itself: Ardour 7 keeps those of its shortcuts (Escape, Return, Tab, space, Left, F10, letters such as a and
// w) even while its socket for our window has the focus. Once clicked into, ours holds the focus itself
// instead, for as long as the embedder gives it ours in its active window.
bool X11EmbedPlatform::HoldEmbedderFocusLocked(embed_record& record)
{
    if (record.embedder == 0 || !record.clickedInto || !record.embedderFocus || !record.embedderActive)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(fDisplay, &focus, &revert);
    // PointerRoot and None name no window: the keys follow the pointer, or go nowhere.
    if (focus == static_cast<Window>(record.child) || focus <= PointerRoot ||
        TopLevelOfLocked(focus) != TopLevelOfLocked(record.parent))
        return false;
    XSetInputFocus(fDisplay, static_cast<Window>(record.child), RevertToParent, CurrentTime);
    XFlush(fDisplay);
    return true;
}

void X11EmbedPlatform::SetXEmbedInfoLocked(unsigned long child, bool mapped)
{
    const Atom info = XInternAtom(fDisplay, "_XEMBED_INFO", False);
    // Format 32 properties are passed as longs whatever their size on the wire.
    const long fields[2] = {kXEmbedVersion, mapped ? kXEmbedMapped : 0};
    XChangeProperty(fDisplay, static_cast<Window>(child), info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(fields), 2);
}

void X11EmbedPlatform::Unembed(kit_window window)
{
    std::lock_guard lock(fXMutex);
    UnembedLocked(window, nullptr);
}

void X11EmbedPlatform::UnembedLeaving(kit_window window, const PDrawSurface& picture)
{
    std::lock_guard lock(fXMutex);
    UnembedLocked(window, &picture);
}

void X11EmbedPlatform::UnembedLocked(kit_window window, const PDrawSurface* picture)
{
    auto found = fEmbedded.find(window);
    if (found == fEmbedded.end()) return;
    embed_record record = found->second;
    fEmbedded.erase(found);
    record.link->Stop();
    record.link->release();
    if (fDisplay != nullptr)
    {
        // The clipboard's text goes with its owner: X asks nobody for it any more.
        if (fClipboardOwner == record.child) fClipboardOwner = 0;
        XDestroyWindow(fDisplay, static_cast<Window>(record.child));
        // Drawn after the child went, over the ground the server laid where it was; a frame of the window
        // cannot come in between (frames are presented under our lock, and the window has no child now).
        if (picture != nullptr)
        {
            XWindowAttributes attributes;
            gLastOwnError.store(0, std::memory_order_release);
            if (XGetWindowAttributes(fDisplay, static_cast<Window>(record.parent), &attributes) != 0 &&
                gLastOwnError.load(std::memory_order_acquire) == 0)
                PutPictureLocked(record.parent, *picture, attributes.width, attributes.height);
        }
        XSync(fDisplay, False);
    }
    if (fEmbedded.empty())
        CloseDisplayLocked();
    else
        WatchHostTopLevelLocked();
}

uint64_t X11EmbedPlatform::ChildWindow(kit_window window)
{
    std::lock_guard lock(fXMutex);
    auto found = fEmbedded.find(window);
    return found != fEmbedded.end() ? found->second.child : 0;
}

kit_window X11EmbedPlatform::CreateWindow(const kit_window_spec& spec)
{
    const kit_window window = HeadlessPlatform::CreateWindow(spec);
    if (window != 0)
    {
        std::lock_guard lock(fXMutex);
        fPopUps[window] = spec.popUp;
    }
    return window;
}

void X11EmbedPlatform::DestroyWindow(kit_window window)
{
    Unembed(window);
    {
        std::lock_guard lock(fXMutex);
        DestroyTopLevelLocked(window);
        fPopUps.erase(window);
        fEverEmbedded.erase(window);
    }
    HeadlessPlatform::DestroyWindow(window);
}

uint64_t X11EmbedPlatform::TopLevelWindow(kit_window window)
{
    std::lock_guard lock(fXMutex);
    auto found = fTopLevels.find(window);
    return found != fTopLevels.end() ? found->second.child : 0;
}

unsigned long X11EmbedPlatform::HostTopLevelLocked()
{
    if (fDisplay == nullptr || fEmbedded.empty()) return 0;
    return TopLevelOfLocked(fEmbedded.begin()->second.parent);
}

unsigned long X11EmbedPlatform::TopLevelOfLocked(unsigned long window)
{
    Window current = static_cast<Window>(window);
    const Window rootWindow = DefaultRootWindow(fDisplay);
    // Up from the window to the child of the root that holds it.
    for (int depth = 0; depth < 64 && current != 0; ++depth)
    {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(fDisplay, current, &root, &up, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (up == rootWindow || up == 0) return current;
        current = up;
    }
    return 0;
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
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            hints->flags = PPosition | USPosition;
            hints->x = static_cast<int>(frame.left);
            hints->y = static_cast<int>(frame.top);
            XSetWMNormalHints(fDisplay, top, hints);
            XFree(hints);
        }
        const PString title = GetWindowTitle(window);
        XStoreName(fDisplay, top, title.String());
        Atom closing = XInternAtom(fDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(fDisplay, top, &closing, 1);
    }
    embed_record record;
    record.child = top;
    record.parent = DefaultRootWindow(fDisplay);
    fTopLevels[window] = record;
    ApplyCursorLocked(window, record);
    // While the host's window is hidden its dialogs wait for it.
    if (!fHostHidden) XMapRaised(fDisplay, top);
    PutSurfaceLocked(window, record, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    XFlush(fDisplay);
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
    return fScreenSize.x > 0 ? fScreenSize : HeadlessPlatform::MaximumWindowSize();
}

PRect X11EmbedPlatform::WorkArea(uint64_t parent)
{
    std::lock_guard lock(fXMutex);
    const bool opened = fDisplay == nullptr;
    if (!OpenDisplayLocked()) return PRect();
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
    if (screen != nullptr)
    {
        const Window root = RootWindowOfScreen(screen);
        area = PRect(0, 0, static_cast<float>(WidthOfScreen(screen)),
                     static_cast<float>(HeightOfScreen(screen)));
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
            // A work area that lies off the screen, or holds nothing, is the desktop's fault: the screen
            // counts.
            const PRect onScreen(std::max(area.left, named.left), std::max(area.top, named.top),
                                 std::min(area.right, named.right), std::min(area.bottom, named.bottom));
            if (onScreen.Width() > 0 && onScreen.Height() > 0) area = onScreen;
        }
        // What the host's window (with the window manager's frame) shows above and left of the parent takes
        // its room too: a host's bar above the view must fit on the screen with it.
        if (parent != 0)
        {
            Window topLevel = static_cast<Window>(parent);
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
            int x = 0;
            int y = 0;
            Window below = 0;
            if (topLevel != static_cast<Window>(parent) &&
                XTranslateCoordinates(fDisplay, static_cast<Window>(parent), topLevel, 0, 0, &x, &y,
                                      &below) &&
                gLastOwnError.load(std::memory_order_acquire) == 0 && x >= 0 && y >= 0 &&
                static_cast<float>(x) < area.Width() && static_cast<float>(y) < area.Height())
            {
                area.left += static_cast<float>(x);
                area.top += static_cast<float>(y);
            }
        }
    }
    if (opened && fEmbedded.empty() && fTopLevels.empty()) CloseDisplayLocked();
    return area;
}

void X11EmbedPlatform::SetWindowPosition(kit_window window, int32_t x, int32_t y)
{
    {
        std::lock_guard lock(fXMutex);
        // An embedded window stays where the host put it.
        if (fEmbedded.count(window) != 0) return;
    }
    HeadlessPlatform::SetWindowPosition(window, x, y);
    std::lock_guard lock(fXMutex);
    auto found = fTopLevels.find(window);
    if (found == fTopLevels.end() || fDisplay == nullptr) return;
    XMoveWindow(fDisplay, static_cast<Window>(found->second.child), x, y);
    XFlush(fDisplay);
}

void X11EmbedPlatform::RaiseWindow(kit_window window)
{
    HeadlessPlatform::RaiseWindow(window);
    std::lock_guard lock(fXMutex);
    auto found = fTopLevels.find(window);
    if (found == fTopLevels.end() || fDisplay == nullptr) return;
    XRaiseWindow(fDisplay, static_cast<Window>(found->second.child));
    XFlush(fDisplay);
}

void X11EmbedPlatform::SetWindowSize(kit_window window, int32_t width, int32_t height)
{
    HeadlessPlatform::SetWindowSize(window, width, height);
    PRect frame;
    if (!GetWindowFrame(window, &frame)) return;
    std::lock_guard lock(fXMutex);
    const embed_record* shown = ShownRecordLocked(window);
    if (shown == nullptr || fDisplay == nullptr) return;
    XResizeWindow(fDisplay, static_cast<Window>(shown->child),
                  static_cast<unsigned int>(std::max(1.0f, frame.Width())),
                  static_cast<unsigned int>(std::max(1.0f, frame.Height())));
    // A round trip: a host that reads the child's size right after finds the new one.
    XSync(fDisplay, False);
}

void X11EmbedPlatform::ShowWindow(kit_window window, bool shown)
{
    HeadlessPlatform::ShowWindow(window, shown);
    std::lock_guard lock(fXMutex);
    auto found = fEmbedded.find(window);
    if (found == fEmbedded.end())
    {
        // Any other window: a top-level one while it is shown.
        if (shown)
            ShowTopLevelLocked(window);
        else
            DestroyTopLevelLocked(window);
        return;
    }
    if (fDisplay == nullptr) return;
    SetXEmbedInfoLocked(found->second.child, shown);
    if (shown)
        XMapWindow(fDisplay, static_cast<Window>(found->second.child));
    else
        XUnmapWindow(fDisplay, static_cast<Window>(found->second.child));
    // A round trip, not a flush: a host that reads the XEmbed property right after finds the new state, since
    // the server has handled our requests before it answers the host's.
    XSync(fDisplay, False);
}

void X11EmbedPlatform::RequestFrame(kit_window window, const PRect& rect)
{
    HeadlessPlatform::RequestFrame(window, rect);
    Wake();
}

void X11EmbedPlatform::RunOnMainThread(std::function<void()> function)
{
    const bool queued = function && !IsMainThread();
    HeadlessPlatform::RunOnMainThread(std::move(function));
    if (queued) Wake();
}

void X11EmbedPlatform::Wake()
{
    std::lock_guard lock(fXMutex);
    if (fWakeFd < 0) return;
    const uint64_t one = 1;
    // A full counter already wakes the host; nothing is lost when the write is refused.
    [[maybe_unused]] const ssize_t written = write(fWakeFd, &one, sizeof one);
}

void X11EmbedPlatform::PresentRects(kit_window window, const PRect* rects, int32_t count)
{
    HeadlessPlatform::PresentRects(window, rects, count);
    if (rects == nullptr || count <= 0) return;
    std::lock_guard lock(fXMutex);
    const embed_record* shown = ShownRecordLocked(window);
    if (shown == nullptr || fDisplay == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
    {
        const PRect& rect = rects[i];
        if (!rect.IsValid()) continue;
        PutSurfaceLocked(window, *shown, static_cast<int32_t>(std::floor(rect.left)),
                         static_cast<int32_t>(std::floor(rect.top)),
                         static_cast<int32_t>(std::ceil(rect.right)),
                         static_cast<int32_t>(std::ceil(rect.bottom)));
    }
    XFlush(fDisplay);
}

void X11EmbedPlatform::PutPictureLocked(unsigned long xWindow, const PDrawSurface& picture, int32_t width,
                                        int32_t height)
{
    const int screen = DefaultScreen(fDisplay);
    Visual* visual = DefaultVisual(fDisplay, screen);
    const int depth = DefaultDepth(fDisplay, screen);
    if (picture.Pixels() == nullptr || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return;
    width = std::min(width, picture.Width());
    height = std::min(height, picture.Height());
    if (width <= 0 || height <= 0) return;
    // Xlib only reads the pixels of an image it puts.
    XImage* image = XCreateImage(fDisplay, visual, static_cast<unsigned int>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(picture.Pixels())),
                                 static_cast<unsigned int>(picture.Width()),
                                 static_cast<unsigned int>(picture.Height()), 32, picture.Width() * 4);
    if (image == nullptr) return;
    // A parent of another depth than the screen's refuses it; the error is ours and ignored.
    XPutImage(fDisplay, static_cast<Window>(xWindow), static_cast<GC>(fGC), image, 0, 0, 0, 0,
              static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    image->data = nullptr;
    XDestroyImage(image);
}

void X11EmbedPlatform::PutSurfaceLocked(kit_window window, const embed_record& record, int32_t left,
                                        int32_t top, int32_t right, int32_t bottom)
{
    PDrawSurface* surface = GetWindowSurface(window);
    PRect frame;
    if (surface == nullptr || surface->Pixels() == nullptr || !GetWindowFrame(window, &frame)) return;
    const int screen = DefaultScreen(fDisplay);
    Visual* visual = DefaultVisual(fDisplay, screen);
    const int depth = DefaultDepth(fDisplay, screen);
    // Our surface is 32-bit ARGB; a display of another pixel format is not one we paint.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return;
    const int32_t width = std::min(surface->Width(), static_cast<int32_t>(frame.Width()));
    const int32_t height = std::min(surface->Height(), static_cast<int32_t>(frame.Height()));
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (right <= left || bottom <= top) return;
    XImage* image =
        XCreateImage(fDisplay, visual, static_cast<unsigned int>(depth), ZPixmap, 0,
                     reinterpret_cast<char*>(surface->Pixels()), static_cast<unsigned int>(surface->Width()),
                     static_cast<unsigned int>(surface->Height()), 32, surface->Width() * 4);
    if (image == nullptr) return;
    XPutImage(fDisplay, static_cast<Window>(record.child), static_cast<GC>(fGC), image, left, top, left, top,
              static_cast<unsigned int>(right - left), static_cast<unsigned int>(bottom - top));
    // The pixels are the surface's: the image must not free them.
    image->data = nullptr;
    XDestroyImage(image);
}

void X11EmbedPlatform::HandleXEvents()
{
    // Every event waits in the queue until it is delivered, one at a time: a press that starts a local loop
    // (a drag, a press waiting for its release) finds the release that came in the same batch there, and
    // what a menu's loop or a mouse loop read and left when it ended goes to the windows before anything
    // newer. Delivered outside our lock: a receiver takes its window's lock, which a painting thread may
    // hold while it waits for ours to present.
    PostXEvents();
    DeliverPostedEvents();
}

void X11EmbedPlatform::PostXEvents()
{
    for (const kit_event& event : TakeXEvents())
    {
        if (event.type == KitEventType::KeyDown || event.type == KitEventType::KeyUp ||
            event.type == KitEventType::MouseDown)
            SetModifiers(event.modifiers);
        Post(event);
    }
}

void X11EmbedPlatform::PumpPendingEvents()
{
    if (!IsMainThread()) return;
    PostXEvents();
    HeadlessPlatform::PumpPendingEvents();
}

void X11EmbedPlatform::RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                                     const std::function<bool()>& done)
{
    int displayFd = -1;
    int wakeFd = -1;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay != nullptr && !fEmbedded.empty())
        {
            displayFd = ConnectionNumber(fDisplay);
            wakeFd = fWakeFd;
        }
    }
    if (displayFd < 0 || !IsMainThread() || !done)
    {
        HeadlessPlatform::RunNestedLoop(filter, done);
        return;
    }
    // The host's run loop is held up while a menu or a modal loop runs on its thread: a watcher of ours reads
    // the X events meanwhile and hands them to the loop, and wakes it for the frames and jobs asked for.
    std::atomic<bool> stop{false};
    std::thread watcher(
        [this, &stop, displayFd, wakeFd]
        {
            while (!stop.load(std::memory_order_acquire))
            {
                pollfd sources[2] = {{displayFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
                poll(sources, 2, static_cast<int>(kTimerMilliseconds));
                if ((sources[1].revents & POLLIN) != 0)
                {
                    std::lock_guard lock(fXMutex);
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t read_ =
                        fWakeFd >= 0 ? read(fWakeFd, &count, sizeof count) : 0;
                }
                PostXEvents();
                WakeNestedLoop();
            }
        });
    HeadlessPlatform::RunNestedLoop(filter, done);
    stop.store(true, std::memory_order_release);
    watcher.join();
}

std::vector<kit_event> X11EmbedPlatform::TakeXEvents()
{
    std::vector<kit_event> events;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr) return events;
        while (XPending(fDisplay) > 0)
        {
            XEvent x;
            XNextEvent(fDisplay, &x);
            kit_window window = 0;
            embed_record* record = RecordOfLocked(x.xany.window, &window);
            // A drop message that names another window reached ours because that window names ours as its
            // proxy (a host forwarding what is dropped on its own window).
            if (record == nullptr && x.type == ClientMessage && fDropTarget)
                record = RecordOfLocked(fDropTarget->ProxyOf(x.xclient.window), &window);
            if (record == nullptr && fWatchedHost != 0 && (x.type == MapNotify || x.type == UnmapNotify) &&
                x.xany.window == fWatchedHost)
                FollowHostMappingLocked(x.type == MapNotify);
            if (record == nullptr) continue;
            if (xdnd::drop_result drop;
                fDropTarget && fDropTarget->Handle(x, static_cast<unsigned long>(record->child), &drop))
            {
                TakeDropLocked(window, *record, drop, &events);
                continue;
            }
            const bool embedded = fEmbedded.count(window) != 0;
            kit_event event;
            event.window = window;
            switch (x.type)
            {
            case SelectionRequest:
                AnswerSelectionRequestLocked(&x.xselectionrequest);
                continue;
            case SelectionClear:
                if (x.xselectionclear.window == fClipboardOwner) fClipboardOwner = 0;
                continue;
            case Expose:
                PutSurfaceLocked(window, *record, x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width,
                                 x.xexpose.y + x.xexpose.height);
                continue;
            case ButtonPress:
            {
                fModifiers = ModifiersFromX11(x.xbutton.state);
                event.where = PPoint(static_cast<float>(x.xbutton.x), static_cast<float>(x.xbutton.y));
                event.modifiers = fModifiers & key_modifier::kMessageBits;
                if (x.xbutton.button >= 4 && x.xbutton.button <= 7)
                {
                    event.type = KitEventType::MouseWheel;
                    event.dy = x.xbutton.button == 4 ? 1.0f : x.xbutton.button == 5 ? -1.0f : 0.0f;
                    event.dx = x.xbutton.button == 6 ? -1.0f : x.xbutton.button == 7 ? 1.0f : 0.0f;
                    break;
                }
                event.button = KitButtonFromX11(x.xbutton.button);
                if (event.button == 0) continue;
                const bool again = event.button == record->lastPressButton &&
                                   x.xbutton.time - record->lastPressTime <= kDoubleClickMs &&
                                   std::abs(x.xbutton.x - record->lastPressX) <= kDoubleClickSlop &&
                                   std::abs(x.xbutton.y - record->lastPressY) <= kDoubleClickSlop;
                record->clicks = again ? record->clicks + 1 : 1;
                record->lastPressButton = event.button;
                record->lastPressTime = x.xbutton.time;
                record->lastPressX = x.xbutton.x;
                record->lastPressY = x.xbutton.y;
                event.type = KitEventType::MouseDown;
                event.clicks = record->clicks;
                // The host may have moved its window since: the press tells where our child is now.
                if (embedded)
                    FollowChildPositionLocked(window, x.xbutton.x_root - x.xbutton.x,
                                              x.xbutton.y_root - x.xbutton.y);
                // A child window inside a host gets the keyboard only when it asks for it. An embedder that
                // speaks XEmbed is asked too: its focus on our window brings the keyboard back to it when
                // the user returns to the host's window.
                XSetInputFocus(fDisplay, static_cast<Window>(record->child), RevertToParent, CurrentTime);
                record->clickedInto = true;
                if (embedded && record->embedder != 0)
                    SendXEmbedLocked(record->embedder, kXEmbedRequestFocus, x.xbutton.time);
                break;
            }
            case ButtonRelease:
                event.button = KitButtonFromX11(x.xbutton.button);
                if (event.button == 0) continue;
                event.type = KitEventType::MouseUp;
                event.where = PPoint(static_cast<float>(x.xbutton.x), static_cast<float>(x.xbutton.y));
                break;
            case MotionNotify:
                event.type = KitEventType::MouseMoved;
                event.where = PPoint(static_cast<float>(x.xmotion.x), static_cast<float>(x.xmotion.y));
                break;
            case LeaveNotify:
                event.type = KitEventType::MouseLeft;
                break;
            case FocusIn:
            case FocusOut:
                // The focus went elsewhere in the host's window (a window manager gives it the top-level
                // window when the user comes back to it) while the embedder still gives it to ours.
                if (x.type == FocusOut && embedded && HoldEmbedderFocusLocked(*record)) continue;
                event.type = KitEventType::FocusChanged;
                event.focused = x.type == FocusIn;
                break;
            case ClientMessage:
                if (embedded && x.xclient.message_type == XInternAtom(fDisplay, "_XEMBED", False))
                {
                    const long message = x.xclient.data.l[1];
                    if (!TakeXEmbedLocked(*record, message, static_cast<unsigned long>(x.xclient.data.l[3])))
                        continue;
                    event.type = KitEventType::FocusChanged;
                    event.focused = message == kXEmbedFocusIn;
                    break;
                }
                // The window manager's close button on one of our top-level windows.
                if (embedded || static_cast<Atom>(x.xclient.data.l[0]) !=
                                    XInternAtom(fDisplay, "WM_DELETE_WINDOW", False))
                    continue;
                event.type = KitEventType::CloseRequested;
                break;
            case KeyPress:
            case KeyRelease:
            {
                char text[32];
                KeySym keysym = NoSymbol;
                const int count = XLookupString(&x.xkey, text, sizeof text, &keysym, nullptr);
                const bool pressed = x.type == KeyPress;
                uint32_t modifiers = ModifiersFromX11(x.xkey.state);
                if (const uint32_t own = ModifierOfKey(keysym); own != 0)
                    modifiers = pressed ? modifiers | own : modifiers & ~own;
                fModifiers = modifiers;
                event.type = pressed ? KitEventType::KeyDown : KitEventType::KeyUp;
                event.key = KeyCodeFromKeysym(keysym);
                event.modifierKey = IsX11ModifierKey(keysym);
                event.modifiers = modifiers;
                events.push_back(event);
                if (pressed && count > 0 && IsTextInputOn(window) &&
                    (modifiers & (key_modifier::kControl | key_modifier::kAlt)) == 0)
                {
                    kit_event typed;
                    typed.window = window;
                    typed.type = KitEventType::TextInput;
                    typed.text = Latin1ToUtf8(text, count);
                    if (typed.text.Length() > 0) events.push_back(typed);
                }
                continue;
            }
            default:
                continue;
            }
            events.push_back(event);
        }
    }
    return events;
}

void X11EmbedPlatform::TakeDropLocked(kit_window window, const embed_record& record,
                                      const xdnd::drop_result& drop, std::vector<kit_event>* events)
{
    if (drop.what == xdnd::drop_result::kind::Refused)
    {
        fLastDropRefusal = drop.refusal;
        std::fprintf(stderr, "Velquor: a drop was refused: %s\n", drop.refusal.c_str());
        // The window tells it too: a host's terminal is seldom where the user looks.
        kit_event refused;
        refused.type = KitEventType::DropRefused;
        refused.window = window;
        refused.text.SetTo(drop.refusal.c_str());
        events->push_back(std::move(refused));
        return;
    }
    if (drop.what != xdnd::drop_result::kind::Dropped) return;
    fLastDropRefusal.clear();
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(fDisplay, DefaultRootWindow(fDisplay), static_cast<Window>(record.child),
                          drop.rootX, drop.rootY, &x, &y, &child);
    kit_event entered;
    entered.type = KitEventType::FilesEntered;
    entered.window = window;
    entered.where = PPoint(static_cast<float>(x), static_cast<float>(y));
    for (const std::string& path : drop.paths)
    {
        if (entered.files.size() == kMaxDroppedFiles) break;
        if (!IsAcceptableDroppedPath(path.c_str(), path.size())) continue;
        PString file;
        file.SetTo(path.c_str(), static_cast<int>(path.size()));
        entered.files.push_back(std::move(file));
    }
    if (entered.files.empty()) return;
    // As the standalone's drops do: the window hears the files enter at the drop point, then the drop.
    kit_event dropped = entered;
    dropped.type = KitEventType::FilesDropped;
    events->push_back(std::move(entered));
    events->push_back(std::move(dropped));
}

std::string X11EmbedPlatform::LastDropRefusal()
{
    std::lock_guard lock(fXMutex);
    return fLastDropRefusal;
}

bool X11EmbedPlatform::CanDragOut(kit_window source)
{
    if (!IsMainThread()) return false;
    std::lock_guard lock(fXMutex);
    return fDisplay != nullptr && ShownRecordLocked(source) != nullptr;
}

std::unique_ptr<ExternalDrag> X11EmbedPlatform::StartExternalDrag(kit_window source,
                                                                  const std::vector<std::string>& paths)
{
    if (!IsMainThread()) return nullptr;
    std::string display;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr || ShownRecordLocked(source) == nullptr) return nullptr;
        display = DisplayString(fDisplay);
    }
    return xdnd::Source::Start(display.c_str(), paths);
}

void X11EmbedPlatform::Service()
{
    if (!IsMainThread()) return;
    HandleXEvents();
    {
        std::lock_guard lock(fXMutex);
        if (fWakeFd >= 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read_ = read(fWakeFd, &count, sizeof count);
        }
    }
    RunMainThreadJobs();
    RunFrames();
}

unsigned long X11EmbedPlatform::XCursorLocked(kit_cursor cursor)
{
    if (fDisplay == nullptr || cursor == 0) return 0;
    if (auto found = fXCursors.find(cursor); found != fXCursors.end()) return found->second;
    cursor_image image;
    if (!GetCursorImage(cursor, &image)) return 0;
    Cursor made = 0;
    if (image.isSystem)
    {
        made = XCreateFontCursor(fDisplay, FontCursorOf(image.system));
    }
    else if (image.width > 0 && image.height > 0 &&
             image.pixels.size() >= static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    {
        XcursorImage* picture = XcursorImageCreate(image.width, image.height);
        if (picture != nullptr)
        {
            picture->xhot = static_cast<XcursorDim>(std::clamp(image.hotX, 0, image.width - 1));
            picture->yhot = static_cast<XcursorDim>(std::clamp(image.hotY, 0, image.height - 1));
            // Xcursor wants its colours multiplied by their alpha.
            for (size_t i = 0; i < static_cast<size_t>(image.width) * static_cast<size_t>(image.height); ++i)
            {
                const uint32_t argb = image.pixels[i];
                const uint32_t alpha = argb >> 24;
                const auto scale = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
                picture->pixels[i] = alpha << 24 | scale((argb >> 16) & 0xFF) << 16 |
                                     scale((argb >> 8) & 0xFF) << 8 | scale(argb & 0xFF);
            }
            made = XcursorImageLoadCursor(fDisplay, picture);
            XcursorImageDestroy(picture);
        }
    }
    fXCursors[cursor] = made;
    return made;
}

void X11EmbedPlatform::ApplyCursorLocked(kit_window window, const embed_record& record)
{
    if (fDisplay == nullptr) return;
    const unsigned long cursor = XCursorLocked(CursorOf(window));
    if (cursor != 0)
        XDefineCursor(fDisplay, static_cast<Window>(record.child), static_cast<Cursor>(cursor));
    else
        XUndefineCursor(fDisplay, static_cast<Window>(record.child));
}

void X11EmbedPlatform::SetCursor(kit_window window, kit_cursor cursor)
{
    HeadlessPlatform::SetCursor(window, cursor);
    std::lock_guard lock(fXMutex);
    const embed_record* shown = ShownRecordLocked(window);
    if (shown == nullptr || fDisplay == nullptr) return;
    ApplyCursorLocked(window, *shown);
    XFlush(fDisplay);
}

unsigned long X11EmbedPlatform::ClipboardWindowLocked()
{
    for (const auto& [id, record] : fEmbedded)
        if (record.child == fClipboardOwner && fClipboardOwner != 0) return fClipboardOwner;
    return fEmbedded.empty() ? 0 : fEmbedded.begin()->second.child;
}

void X11EmbedPlatform::SetClipboardText(const char* text)
{
    HeadlessPlatform::SetClipboardText(text);
    std::lock_guard lock(fXMutex);
    const unsigned long owner = ClipboardWindowLocked();
    if (fDisplay == nullptr || owner == 0) return;
    fOwnClipboard = text != nullptr ? text : "";
    const Atom clipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
    XSetSelectionOwner(fDisplay, clipboard, static_cast<Window>(owner), CurrentTime);
    fClipboardOwner = XGetSelectionOwner(fDisplay, clipboard) == owner ? owner : 0;
    XFlush(fDisplay);
}

void X11EmbedPlatform::AnswerSelectionRequestLocked(const void* event)
{
    const auto& request = *static_cast<const XSelectionRequestEvent*>(event);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom targets = XInternAtom(fDisplay, "TARGETS", False);
    const Atom utf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
    // Clients from before the property field name none: the target names it then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = request.owner == fClipboardOwner && fClipboardOwner != 0 &&
                      request.selection == XInternAtom(fDisplay, "CLIPBOARD", False);
    if (ours && request.target == targets)
    {
        const Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(fDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        reply.property = property;
    }
    else if (ours && (request.target == utf8 || request.target == XA_STRING) &&
             fOwnClipboard.size() <= kLargestSelection)
    {
        XChangeProperty(fDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(fOwnClipboard.data()),
                        static_cast<int>(fOwnClipboard.size()));
        reply.property = property;
    }
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(fDisplay);
}

PString X11EmbedPlatform::GetClipboardText()
{
    std::string displayName;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr || fEmbedded.empty() || !IsMainThread())
            return HeadlessPlatform::GetClipboardText();
        const Atom clipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
        const Window owner = XGetSelectionOwner(fDisplay, clipboard);
        if (owner == None) return PString();
        if (owner == fClipboardOwner && fClipboardOwner != 0)
            return PString(fOwnClipboard.c_str(), static_cast<int32_t>(fOwnClipboard.size()));
        displayName = DisplayString(fDisplay);
    }
    // The owner answers in its own time, a large text in parts, over a connection of the reader's own: ours
    // stays free for the host's loop, and no lock of ours is held meanwhile.
    std::string text;
    if (ReadX11ClipboardText(displayName.c_str(), text) != x11_paste::read) return PString();
    return PString(text.c_str(), static_cast<int32_t>(text.size()));
}

int32_t X11EmbedPlatform::ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                         const char* text)
{
    bool embedded = false;
    {
        std::lock_guard lock(fXMutex);
        embedded = !fEmbedded.empty();
    }
    if (embedded)
    {
        const int32_t answer = ShowZenityMessageBox(icon, buttons, caption, text);
        if (answer >= 0) return answer;
    }
    return HeadlessPlatform::ShowMessageBox(icon, buttons, caption, text);
}
