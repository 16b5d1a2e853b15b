#include "standalone/hosting/PluginEditorWindow.h"

#include "standalone/hosting/HostRunLoop.h"

#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "platform/kit/X11FrameExtents.h"
#include "platform/kit/X11Monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/sync.h>
#include <X11/keysym.h>

#include <atomic>
#include <map>

using namespace Steinberg;

namespace
{
// The shared connection and the windows made on it (main thread only).
struct EditorDisplay;
EditorDisplay* gDisplay = nullptr;

// The run loop calls this when the connection has something to read.
class DisplayHandler : public Linux::IEventHandler
{
public:
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { PluginEditorWindow::DispatchPending(); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *object = static_cast<Linux::IEventHandler*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Lives as long as the process's connection: counting does nothing.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
};

struct EditorDisplay
{
    Display* display = nullptr;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmState = 0;
    Atom netWmStateAbove = 0;
    Atom netActiveWindow = 0;
    Atom netWmSyncRequest = 0;
    Atom netWmSyncRequestCounter = 0;
    // The server's synchronisation extension, through which a window manager that resizes in steps waits
    // for each step to be drawn before it sends the next.
    bool hasSync = false;
    std::map<Window, PluginEditorWindow*> windows;
    DisplayHandler handler;
};

void CloseSharedDisplay()
{
    if (gDisplay == nullptr) return;
    if (gDisplay->display != nullptr)
    {
        HostRunLoop::Get()->unregisterEventHandler(&gDisplay->handler);
        XCloseDisplay(gDisplay->display);
    }
    delete gDisplay;
    gDisplay = nullptr;
}

int32_t ProgramKeyOf(KeySym symbol)
{
    switch (symbol)
    {
    case XK_space:
        return key_code::kSpace;
    case XK_Return:
    case XK_KP_Enter:
        return key_code::kReturn;
    case XK_Left:
        return key_code::kLeft;
    case XK_Right:
        return key_code::kRight;
    case XK_Up:
        return key_code::kUp;
    case XK_Down:
        return key_code::kDown;
    case XK_Escape:
        return key_code::kEscape;
    case XK_Tab:
        return key_code::kTab;
    case XK_Home:
        return key_code::kHome;
    case XK_End:
        return key_code::kEnd;
    default:
        return 0;
    }
}

EditorDisplay* SharedDisplay()
{
    if (gDisplay != nullptr) return gDisplay;
    Display* opened = XOpenDisplay(nullptr);
    if (opened == nullptr) return nullptr;
    gDisplay = new EditorDisplay();
    gDisplay->display = opened;
    Display* d = gDisplay->display;
    gDisplay->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    gDisplay->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    gDisplay->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    gDisplay->utf8String = XInternAtom(d, "UTF8_STRING", False);
    gDisplay->netWmState = XInternAtom(d, "_NET_WM_STATE", False);
    gDisplay->netWmStateAbove = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    gDisplay->netActiveWindow = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    gDisplay->netWmSyncRequest = XInternAtom(d, "_NET_WM_SYNC_REQUEST", False);
    gDisplay->netWmSyncRequestCounter = XInternAtom(d, "_NET_WM_SYNC_REQUEST_COUNTER", False);
    int syncEvent = 0;
    int syncError = 0;
    int major = 0;
    int minor = 0;
    gDisplay->hasSync =
        XSyncQueryExtension(d, &syncEvent, &syncError) != 0 && XSyncInitialize(d, &major, &minor) != 0;
    HostRunLoop::Get()->registerEventHandler(&gDisplay->handler, ConnectionNumber(d));
    return gDisplay;
}
} // namespace

std::unique_ptr<PluginEditorWindow> PluginEditorWindow::Create(const std::string& title, int32_t width,
                                                               int32_t height, bool resizable,
                                                               Callbacks callbacks)
{
    if (width <= 0 || height <= 0) return nullptr;
    EditorDisplay* shared = SharedDisplay();
    if (shared == nullptr) return nullptr;
    Display* d = shared->display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask | KeyPressMask | FocusChangeMask;
    // No background: the plug-in's window covers the client area, and erasing first would only flicker.
    attributes.background_pixmap = None;
    const Window window = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    if (window == 0)
    {
        if (shared->windows.empty()) CloseSharedDisplay();
        return nullptr;
    }
    std::unique_ptr<PluginEditorWindow> made(new PluginEditorWindow());
    made->fWindow = window;
    made->fWidth = width;
    made->fHeight = height;
    made->fResizable = resizable;
    made->fCallbacks = std::move(callbacks);
    Atom protocols[] = {shared->deleteWindow, shared->netWmSyncRequest};
    int protocolCount = 1;
    if (resizable && shared->hasSync)
    {
        // A window manager that knows the counter sends each step of a drag only after the editor followed
        // the one before: the plug-in's view is sized along with the frame instead of after the drag.
        XSyncValue start;
        XSyncIntToValue(&start, 0);
        made->fSyncCounter = XSyncCreateCounter(d, start);
        if (made->fSyncCounter != 0)
        {
            const long counter = static_cast<long>(made->fSyncCounter);
            XChangeProperty(d, window, shared->netWmSyncRequestCounter, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&counter), 1);
            protocolCount = 2;
        }
    }
    XSetWMProtocols(d, window, protocols, protocolCount);
    made->SetTitle(title);
    made->SetSizeHints(width, height);
    shared->windows[window] = made.get();
    // The plug-in reaches the window through a connection of its own: it must exist on the server first.
    XSync(d, False);
    return made;
}

PluginEditorWindow::~PluginEditorWindow()
{
    if (gDisplay == nullptr || gDisplay->display == nullptr || fWindow == 0) return;
    gDisplay->windows.erase(fWindow);
    if (fSyncCounter != 0) XSyncDestroyCounter(gDisplay->display, fSyncCounter);
    XDestroyWindow(gDisplay->display, fWindow);
    XSync(gDisplay->display, False);
    // The connection lives while editor windows do, so a program that opens none holds none.
    if (gDisplay->windows.empty()) CloseSharedDisplay();
}

void PluginEditorWindow::SetSizeHints(int32_t width, int32_t height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = PPosition;
    hints->x = 0;
    hints->y = 0;
    if (!fResizable)
    {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    else
    {
        // The limits the owner found keep a drag within what the editor takes while it lasts.
        if (fMinWidth > 0 && fMinHeight > 0)
        {
            hints->flags |= PMinSize;
            hints->min_width = fMinWidth;
            hints->min_height = fMinHeight;
        }
        if (fMaxWidth > 0 && fMaxHeight > 0)
        {
            hints->flags |= PMaxSize;
            hints->max_width = fMaxWidth;
            hints->max_height = fMaxHeight;
        }
    }
    XSetWMNormalHints(gDisplay->display, fWindow, hints);
    XFree(hints);
}

void PluginEditorWindow::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                       int32_t maxHeight)
{
    fMinWidth = minWidth;
    fMinHeight = minHeight;
    fMaxWidth = maxWidth;
    fMaxHeight = maxHeight;
    SetSizeHints(fWidth, fHeight);
    // Synced, not flushed: the window manager (and anyone else reading the hints) sees the limits once this
    // returns, before the user can start the next drag.
    XSync(gDisplay->display, False);
}

void PluginEditorWindow::SetTitle(const std::string& title)
{
    fTitle = title;
    Display* d = gDisplay->display;
    XStoreName(d, fWindow, title.c_str());
    XChangeProperty(d, fWindow, gDisplay->netWmName, gDisplay->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XSync(d, False);
}

void PluginEditorWindow::Show()
{
    Display* d = gDisplay->display;
    // Asked before mapping, so that the frame is known by the time the window manager has placed the window
    // and the window is kept inside the work area.
    window_frame_extents extents;
    if (!fShown) x11_frame::ReadFrameExtents(d, fWindow, true, &extents);
    XMapRaised(d, fWindow);
    fShown = true;
    XFlush(d);
}

void PluginEditorWindow::Hide()
{
    Display* d = gDisplay->display;
    XWithdrawWindow(d, fWindow, DefaultScreen(d));
    fShown = false;
    XFlush(d);
}

void PluginEditorWindow::Raise()
{
    Display* d = gDisplay->display;
    XRaiseWindow(d, fWindow);
    // The window manager gives the focus on this request; without one nothing listens, which is harmless.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = fWindow;
    event.xclient.message_type = gDisplay->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager-like source: the user asked for it
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

void PluginEditorWindow::SetOnTop(bool onTop)
{
    fOnTop = onTop;
    Display* d = gDisplay->display;
    // The property is read when the window is mapped; a mapped window asks the window manager.
    if (onTop)
        XChangeProperty(d, fWindow, gDisplay->netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&gDisplay->netWmStateAbove), 1);
    else
        XDeleteProperty(d, fWindow, gDisplay->netWmState);
    if (fShown)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fWindow;
        event.xclient.message_type = gDisplay->netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = onTop ? 1 : 0; // add or remove
        event.xclient.data.l[1] = static_cast<long>(gDisplay->netWmStateAbove);
        event.xclient.data.l[3] = 1;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XSync(d, False);
}

void PluginEditorWindow::ResizeClient(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    // The size it had before, read now: the window manager may answer the resize before the dispatch below,
    // whose configure then already holds the new size.
    const bool grew = width > fWidth || height > fHeight;
    const int32_t placedWidth = fWidth;
    const int32_t placedHeight = fHeight;
    Display* d = gDisplay->display;
    if (!fResizable) SetSizeHints(width, height);
    XResizeWindow(d, fWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d, False);
    // The configure this causes is handled now, as a window system that sizes synchronously would: the
    // owner's size handler sees the new size before this returns, but it is not offered for correction.
    fOwnResize = true;
    DispatchPending();
    fOwnResize = false;
    fWidth = width;
    fHeight = height;
    if (grew && fShown) KeepInsideWorkArea(placedWidth, placedHeight);
}

void PluginEditorWindow::KeepInsideWorkArea(int32_t placedWidth, int32_t placedHeight)
{
    Display* d = gDisplay->display;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, fWindow, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return;
    const PRect client(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + fWidth),
                       static_cast<float>(y + fHeight));
    window_frame_extents extents;
    x11_frame::ReadFrameExtents(d, fWindow, false, &extents);
    const PRect placed(
        client.left - static_cast<float>(extents.left), client.top - static_cast<float>(extents.top),
        client.left + static_cast<float>((placedWidth > 0 ? placedWidth : fWidth) + extents.right),
        client.top + static_cast<float>((placedHeight > 0 ? placedHeight : fHeight) + extents.bottom));
    const PPoint at = KeepFrameInsideArea(client, extents, x11_monitors::FrameWorkArea(d, placed));
    if (at.x == client.left && at.y == client.top) return;
    // A window manager places the frame's top-left corner where the client asks to be (north-west gravity).
    XMoveWindow(d, fWindow, static_cast<int>(at.x) - extents.left, static_cast<int>(at.y) - extents.top);
    XSync(d, False);
}

void PluginEditorWindow::DispatchPending()
{
    if (gDisplay == nullptr || gDisplay->display == nullptr) return;
    Display* d = gDisplay->display;
    while (XPending(d) > 0)
    {
        XEvent event;
        XNextEvent(d, &event);
        const auto found = gDisplay->windows.find(event.xany.window);
        if (found != gDisplay->windows.end()) found->second->HandleEvent(&event);
    }
}

void PluginEditorWindow::AcknowledgeSync()
{
    if (!fSyncPending || fSyncCounter == 0) return;
    fSyncPending = false;
    XSyncValue value;
    XSyncIntsToValue(&value, fSyncLow, fSyncHigh);
    XSyncSetCounter(gDisplay->display, fSyncCounter, value);
    XFlush(gDisplay->display);
}

void PluginEditorWindow::SetAllOnTop(bool onTop)
{
    if (gDisplay == nullptr) return;
    for (const auto& [handle, window] : gDisplay->windows)
        window->SetOnTop(onTop);
}

void PluginEditorWindow::HandleEvent(const void* raw)
{
    const XEvent& event = *static_cast<const XEvent*>(raw);
    switch (event.type)
    {
    case ClientMessage:
        if (event.xclient.message_type != gDisplay->protocols) break;
        if (static_cast<Atom>(event.xclient.data.l[0]) == gDisplay->deleteWindow && fCallbacks.onClose)
            fCallbacks.onClose();
        else if (static_cast<Atom>(event.xclient.data.l[0]) == gDisplay->netWmSyncRequest &&
                 fSyncCounter != 0)
        {
            // The value to show once the configure that follows has been handled.
            fSyncPending = true;
            fSyncLow = static_cast<uint32_t>(event.xclient.data.l[2]);
            fSyncHigh = static_cast<int32_t>(event.xclient.data.l[3]);
        }
        break;
    case ConfigureNotify:
    {
        // However this step ends, the window manager may send the next one after it.
        struct Acknowledge
        {
            PluginEditorWindow* window;
            ~Acknowledge() { window->AcknowledgeSync(); }
        } acknowledge{this};
        int32_t width = event.xconfigure.width;
        int32_t height = event.xconfigure.height;
        if (width <= 0 || height <= 0) break;
        if (width == fWidth && height == fHeight) break;
        const int32_t offeredWidth = width;
        const int32_t offeredHeight = height;
        if (!fOwnResize && fCallbacks.onSizing) fCallbacks.onSizing(width, height);
        fWidth = width;
        fHeight = height;
        if (width != offeredWidth || height != offeredHeight)
            XResizeWindow(gDisplay->display, fWindow, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        if (fCallbacks.onSized) fCallbacks.onSized(width, height);
        break;
    }
    case MapNotify:
        // Where the window manager placed it, which may leave part of it off the work area.
        KeepInsideWorkArea();
        break;
    case KeyPress:
        if (fCallbacks.onKey)
        {
            XKeyEvent key = event.xkey;
            if (const int32_t code = ProgramKeyOf(XLookupKeysym(&key, 0)); code != 0) fCallbacks.onKey(code);
        }
        break;
    default:
        break;
    }
}
