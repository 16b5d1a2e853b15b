// What a window manager or a user sees of the editor windows: a second connection to the same X server.
#pragma once

#include "tests/support/Xlib.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hosting_test
{
struct Observer
{
    Display* display = XOpenDisplay(nullptr);
    ~Observer()
    {
        if (display != nullptr) XCloseDisplay(display);
    }
    bool Mapped(Window window)
    {
        XWindowAttributes attributes;
        XSync(display, False);
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped;
    }
    bool Exists(Window window)
    {
        XSync(display, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes;
        const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
        XSync(display, False);
        XSetErrorHandler(previous);
        return found;
    }
    std::pair<int, int> Size(Window window)
    {
        XWindowAttributes attributes{};
        XSync(display, False);
        XGetWindowAttributes(display, window, &attributes);
        return {attributes.width, attributes.height};
    }
    std::string Title(Window window)
    {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) title = name;
        if (name != nullptr) XFree(name);
        return title;
    }
    bool FixedSize(Window window)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, window, &hints, &supplied) == 0) return false;
        return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
               hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    }
    bool OnTop(Window window)
    {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display, window, state, 0, 16, False, XA_ATOM, &type, &format, &count, &left,
                               &data) == Success &&
            data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || atoms[i] == above;
        }
        if (data != nullptr) XFree(data);
        return found;
    }
    // The smallest size the window manager is told the window may have; {0, 0} without one.
    std::pair<int, int> MinSize(Window window)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0)
            return {0, 0};
        return {hints.min_width, hints.min_height};
    }
    // The counter the window offers for resizing in steps, 0 when it offers none (or does not say so in its
    // protocols).
    XSyncCounter SyncCounter(Window window)
    {
        const Atom request = XInternAtom(display, "_NET_WM_SYNC_REQUEST", False);
        Atom* protocols = nullptr;
        int count = 0;
        bool offered = false;
        if (XGetWMProtocols(display, window, &protocols, &count) != 0)
            for (int i = 0; i < count; ++i)
                offered = offered || protocols[i] == request;
        if (protocols != nullptr) XFree(protocols);
        if (!offered) return 0;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        XSyncCounter counter = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_SYNC_REQUEST_COUNTER", False),
                               0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) == Success &&
            data != nullptr && items == 1)
            counter = static_cast<XSyncCounter>(*reinterpret_cast<const unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return counter;
    }
    // -1 when the counter cannot be read.
    long long CounterValue(XSyncCounter counter)
    {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (XSyncQueryExtension(display, &event, &error) == 0 ||
            XSyncInitialize(display, &major, &minor) == 0)
            return -1;
        XSyncValue value;
        if (XSyncQueryCounter(display, counter, &value) == 0) return -1;
        return (static_cast<long long>(XSyncValueHigh32(value)) << 32) | XSyncValueLow32(value);
    }
    // What a window manager that resizes in steps sends before each step: the value the window's counter
    // shows once the step is handled.
    void SyncRequest(Window window, unsigned long value)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "_NET_WM_SYNC_REQUEST", False));
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = static_cast<long>(value);
        event.xclient.data.l[3] = 0;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }
    // What a window manager sends for a configure that moved and sized nothing (the server sends none).
    void SyntheticConfigure(Window window, int width, int height)
    {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        XSendEvent(display, window, False, StructureNotifyMask, &event);
        XSync(display, False);
    }
    // What a window manager sends when the user presses the close button.
    void PressClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }
    // A key typed while the window has the focus.
    void TypeKey(Window window, KeySym symbol)
    {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        XSendEvent(display, window, False, KeyPressMask, &event);
        XSync(display, False);
    }
    void Resize(Window window, int width, int height)
    {
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }
    std::vector<uint32_t> Pixels(Window window, int width, int height)
    {
        std::vector<uint32_t> pixels;
        // Only what lies on the screen can be read.
        width = std::min(width, DisplayWidth(display, DefaultScreen(display)));
        height = std::min(height, DisplayHeight(display, DefaultScreen(display)));
        XSync(display, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (image == nullptr) return pixels;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
};

} // namespace hosting_test
