// What a Linux VST3 host gives a plug-in's view: an X11 parent window on the test's own display connection,
// a run loop that calls its handlers on the test's thread when their descriptors are readable and on their
// timers, and a plug frame that offers the run loop and resizes the parent when the view asks.
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include "tests/support/Xlib.h"
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace x11_test_host
{

using namespace Steinberg;

// Reference counting the way hosts do it: the objects live on the test's stack, so counting only checks.
#define X11_TEST_HOST_REFCOUNT                                                                               \
    uint32 PLUGIN_API addRef() override                                                                      \
    {                                                                                                        \
        return ++references;                                                                                 \
    }                                                                                                        \
    uint32 PLUGIN_API release() override                                                                     \
    {                                                                                                        \
        return --references;                                                                                 \
    }                                                                                                        \
    std::atomic<uint32> references{1};

class RunLoop : public Linux::IRunLoop
{
public:
    struct watch
    {
        Linux::IEventHandler* handler;
        int fd;
    };
    struct timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0) return kInvalidArgument;
        handler->addRef();
        watches.push_back({handler, fd});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        const auto gone = std::remove_if(watches.begin(), watches.end(),
                                         [&](const watch& w) { return w.handler == handler; });
        const bool found = gone != watches.end();
        for (auto it = gone; it != watches.end(); ++it)
            it->handler->release();
        watches.erase(gone, watches.end());
        return found ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr) return kInvalidArgument;
        handler->addRef();
        const auto period = std::chrono::milliseconds(std::max<Linux::TimerInterval>(ms, 1));
        timers.push_back({handler, period, std::chrono::steady_clock::now() + period});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        const auto gone = std::remove_if(timers.begin(), timers.end(),
                                         [&](const timer& t) { return t.handler == handler; });
        const bool found = gone != timers.end();
        for (auto it = gone; it != timers.end(); ++it)
            it->handler->release();
        timers.erase(gone, timers.end());
        return found ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    X11_TEST_HOST_REFCOUNT

    // One pass of the host's loop: waits up to the time given (or the next timer) for a descriptor, then
    // calls the handlers of the readable ones and the due timers.
    void PumpOnce(std::chrono::milliseconds longest)
    {
        const auto now = std::chrono::steady_clock::now();
        auto wait = longest;
        for (const timer& t : timers)
            wait =
                std::min(wait, std::max(std::chrono::milliseconds(0),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now)));
        std::vector<pollfd> fds;
        for (const watch& w : watches)
            fds.push_back({w.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        // Handlers may unregister while we call them: call from copies, checking they are still there.
        const std::vector<watch> called = watches;
        for (size_t i = 0; i < fds.size(); ++i)
        {
            if ((fds[i].revents & POLLIN) == 0) continue;
            const bool still = std::any_of(
                watches.begin(), watches.end(),
                [&](const watch& w) { return w.handler == called[i].handler && w.fd == called[i].fd; });
            if (still) called[i].handler->onFDIsSet(called[i].fd);
        }
        const auto after = std::chrono::steady_clock::now();
        const std::vector<timer> due = timers;
        for (const timer& t : due)
        {
            if (t.due > after) continue;
            for (timer& mine : timers)
                if (mine.handler == t.handler) mine.due = after + mine.period;
            const bool still = std::any_of(timers.begin(), timers.end(),
                                           [&](const timer& x) { return x.handler == t.handler; });
            if (still) t.handler->onTimer();
        }
    }
    // Pumps until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            PumpOnce(std::chrono::milliseconds(10));
            if (done()) return true;
        }
        return done();
    }

    std::vector<watch> watches;
    std::vector<timer> timers;
};

// The host's window and frame around a view.
class HostWindow final : public IPlugFrame
{
public:
    static constexpr uint32_t kBackground = 0x202020;

    HostWindow(int width, int height)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, kBackground);
        XMapWindow(display, parent);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr) return;
        if (parent != 0) XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    bool Ok() const { return display != nullptr && parent != 0; }
    void* Handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }

    std::vector<Window> Children()
    {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        XSync(display, False);
        if (XQueryTree(display, parent, &root, &up, &children, &count) != 0)
            found.assign(children, children + count);
        if (children != nullptr) XFree(children);
        return found;
    }
    // The size of a window as the server has it; false for one that is gone.
    bool Size(Window window, int* width, int* height)
    {
        XWindowAttributes attributes;
        XSync(display, False);
        if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }
    // The window's pixels as the server shows them (0x00RRGGBB, rows top first); empty when unreadable (a
    // window that is not viewable, or reaches past the screen, cannot be read).
    std::vector<uint32_t> Screenshot(Window window, int width, int height)
    {
        std::vector<uint32_t> pixels;
        XSync(display, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (image == nullptr) return pixels;
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr) return kInvalidArgument;
        ++resizes;
        XResizeWindow(display, parent, static_cast<unsigned>(newSize->getWidth()),
                      static_cast<unsigned>(newSize->getHeight()));
        XSync(display, False);
        return view->onSize(newSize);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *object = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) return runLoop.queryInterface(iid, object);
        *object = nullptr;
        return kNoInterface;
    }
    X11_TEST_HOST_REFCOUNT

    Display* display = nullptr;
    Window parent = 0;
    RunLoop runLoop;
    int resizes = 0;
};

#undef X11_TEST_HOST_REFCOUNT

} // namespace x11_test_host
