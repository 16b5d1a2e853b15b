#include "platform/vst/X11EmbedPlatform.h"
#include "platform/vst/X11EmbedShared.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/X11FrameExtents.h"
#include "platform/kit/Xdnd.h"
#include "platform/vst/X11RunLoopLink.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using x11_embed::gLastOwnError;
using x11_embed::kChildEventMask;

namespace
{
// Errors on our own connection are ours to ignore: the host may destroy its parent window (and with it our
// child) before it removes the view, and Xlib's default handler would end the host's process. Errors of
// every other connection go on to the handler that was installed before ours.
std::atomic<Display*> gOurDisplay{nullptr};
XErrorHandler gPreviousHandler = nullptr;

int x11_embed_error_handler(Display* display, XErrorEvent* error)
{
    if (display == gOurDisplay.load(std::memory_order_acquire))
    {
        gLastOwnError.store(error->error_code, std::memory_order_release);
        return 0;
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}
} // namespace

X11EmbedPlatform::X11EmbedPlatform() = default;

X11EmbedPlatform::~X11EmbedPlatform()
{
    EndUsers();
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
    // The position is the client area's; the window manager puts its frame's top-left corner where we ask.
    window_frame_extents extents;
    x11_frame::ReadFrameExtents(fDisplay, found->second.child, false, &extents);
    found->second.moveSerial = NextRequest(fDisplay);
    XMoveWindow(fDisplay, static_cast<Window>(found->second.child), x - extents.left, y - extents.top);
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

void X11EmbedPlatform::ShowWindowWithoutKeys(kit_window window)
{
    bool embedded = false;
    {
        std::lock_guard lock(fXMutex);
        embedded = fEmbedded.count(window) != 0;
    }
    if (embedded)
    {
        ShowWindow(window, true);
        return;
    }
    HeadlessPlatform::ShowWindowWithoutKeys(window);
    std::lock_guard lock(fXMutex);
    ShowTopLevelLocked(window);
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
    WakeLocked();
}

void X11EmbedPlatform::WakeLocked()
{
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
