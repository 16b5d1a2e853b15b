// Other programs' ends of the X drag-and-drop protocol, written for the tests from the protocol alone: a drop
// target that takes what is dragged onto its window, and a drag source that drops a given text/uri-list on a
// window. Each runs on a thread of its own with a display connection of its own, as another program would.
#pragma once

#include "tests/support/Xlib.h"
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace xdnd_peer
{

inline Atom AtomNamed(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// Sent to the window to, naming the window about: a drop target's proxy hears messages about the target.
inline void SendMessageAbout(Display* display, Window to, Window about, const char* type, long l0, long l1,
                             long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = about;
    event.xclient.message_type = AtomNamed(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

inline void SendMessage(Display* display, Window to, const char* type, long l0, long l1, long l2, long l3,
                        long l4)
{
    SendMessageAbout(display, to, to, type, l0, l1, l2, l3, l4);
}

// Waits up to the time for an event of the display; false when none came.
inline bool NextEvent(Display* display, XEvent* event, std::chrono::milliseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (XPending(display) == 0)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
    XNextEvent(display, event);
    return true;
}

inline std::string ReadProperty(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr)
    {
        if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

// The first 32-bit item of a window's property (a version, a window id), whatever its type; 0 without one.
inline long LongProperty(Display* display, Window window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(display, window, AtomNamed(display, name), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr)
    {
        if (count == 1 && format == 32) value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

// A window of another program that takes drops: it accepts what offers text/uri-list, and on the drop reads
// the list and the plain text and answers that it took them. Results are read once done() holds.
class Target
{
public:
    // Shows the window at a place of the screen (no window manager runs under the tests' Xvfb).
    bool Start(int x, int y, int width, int height)
    {
        fDisplay = XOpenDisplay(nullptr);
        if (fDisplay == nullptr) return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(fDisplay, DefaultScreen(fDisplay));
        fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        const long version = 5;
        XChangeProperty(fDisplay, fWindow, AtomNamed(fDisplay, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(fDisplay, fWindow);
        XSync(fDisplay, False);
        fThread = std::thread([this] { Serve(); });
        return true;
    }
    ~Target()
    {
        fStop = true;
        if (fThread.joinable()) fThread.join();
        if (fDisplay != nullptr) XCloseDisplay(fDisplay);
    }
    bool Done() const { return fDone.load(std::memory_order_acquire); }
    Window window() const { return fWindow; }

    // Filled by the time Done() holds.
    std::vector<std::string> offered;
    std::string uriList;
    std::string plainText;
    // The positions heard so far, read at any time: the drag has reached the window once one came.
    std::atomic<int> positions{0};
    long enterVersion = 0;

private:
    void Serve()
    {
        Window source = 0;
        while (!fStop)
        {
            XEvent event;
            if (!NextEvent(fDisplay, &event, std::chrono::milliseconds(50))) continue;
            if (event.type == ClientMessage)
            {
                const Atom type = event.xclient.message_type;
                if (type == AtomNamed(fDisplay, "XdndEnter"))
                {
                    source = static_cast<Window>(event.xclient.data.l[0]);
                    enterVersion = (event.xclient.data.l[1] >> 24) & 0xFF;
                    for (int i = 2; i < 5; ++i)
                        if (event.xclient.data.l[i] != 0)
                        {
                            char* name = XGetAtomName(fDisplay, static_cast<Atom>(event.xclient.data.l[i]));
                            offered.emplace_back(name);
                            XFree(name);
                        }
                }
                else if (type == AtomNamed(fDisplay, "XdndPosition"))
                {
                    ++positions;
                    SendMessage(fDisplay, source, "XdndStatus", static_cast<long>(fWindow), 1, 0, 0,
                                static_cast<long>(AtomNamed(fDisplay, "XdndActionCopy")));
                }
                else if (type == AtomNamed(fDisplay, "XdndDrop"))
                {
                    XConvertSelection(fDisplay, AtomNamed(fDisplay, "XdndSelection"),
                                      AtomNamed(fDisplay, "text/uri-list"), AtomNamed(fDisplay, "PEER_URIS"),
                                      fWindow, static_cast<Time>(event.xclient.data.l[2]));
                    XFlush(fDisplay);
                }
            }
            else if (event.type == SelectionNotify && event.xselection.property != 0)
            {
                const std::string text = ReadProperty(fDisplay, fWindow, event.xselection.property);
                if (event.xselection.target == AtomNamed(fDisplay, "text/uri-list"))
                {
                    uriList = text;
                    XConvertSelection(fDisplay, AtomNamed(fDisplay, "XdndSelection"),
                                      AtomNamed(fDisplay, "text/plain"), AtomNamed(fDisplay, "PEER_TEXT"),
                                      fWindow, CurrentTime);
                    XFlush(fDisplay);
                }
                else
                {
                    plainText = text;
                    SendMessage(fDisplay, source, "XdndFinished", static_cast<long>(fWindow), 1,
                                static_cast<long>(AtomNamed(fDisplay, "XdndActionCopy")), 0, 0);
                    fDone.store(true, std::memory_order_release);
                }
            }
        }
    }

    Display* fDisplay = nullptr;
    Window fWindow = 0;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fDone{false};
};

// Another program dropping the given text/uri-list onto a window at a point of the screen.
class Source
{
public:
    enum class outcome
    {
        Running,
        // The target's status refused the drag: it was left, not dropped.
        Declined,
        Taken,
        Refused,
        NoAnswer,
    };

    // With a proxy, the messages go to it and name the target, as to a target that names that proxy.
    bool Start(Window target, int rootX, int rootY, std::string list, Window proxy = 0)
    {
        fProxy = proxy;
        fDisplay = XOpenDisplay(nullptr);
        if (fDisplay == nullptr) return false;
        fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner(fDisplay, AtomNamed(fDisplay, "XdndSelection"), fWindow, CurrentTime);
        XSync(fDisplay, False);
        fThread = std::thread([this, target, rootX, rootY, list = std::move(list)]
                              { Drop(target, rootX, rootY, list); });
        return true;
    }
    ~Source()
    {
        if (fThread.joinable()) fThread.join();
        if (fDisplay != nullptr) XCloseDisplay(fDisplay);
    }
    outcome Outcome() const { return fOutcome.load(std::memory_order_acquire); }

private:
    void Drop(Window target, int rootX, int rootY, const std::string& list)
    {
        const long self = static_cast<long>(fWindow);
        const Window to = fProxy != 0 ? fProxy : target;
        auto SendMessage = [to, target](Display* display, Window, const char* type, long l0, long l1, long l2,
                                        long l3, long l4)
        { SendMessageAbout(display, to, target, type, l0, l1, l2, l3, l4); };
        SendMessage(fDisplay, target, "XdndEnter", self, 5L << 24,
                    static_cast<long>(AtomNamed(fDisplay, "text/uri-list")), 0, 0);
        SendMessage(fDisplay, target, "XdndPosition", self, 0, (static_cast<long>(rootX) << 16) | rootY,
                    CurrentTime, static_cast<long>(AtomNamed(fDisplay, "XdndActionCopy")));
        bool dropped = false;
        for (;;)
        {
            XEvent event;
            if (!NextEvent(fDisplay, &event, std::chrono::seconds(10)))
            {
                fOutcome.store(outcome::NoAnswer, std::memory_order_release);
                return;
            }
            if (event.type == SelectionRequest)
            {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = request.property;
                XChangeProperty(fDisplay, request.requestor, request.property, request.target, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
                XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
                XFlush(fDisplay);
            }
            else if (event.type == ClientMessage &&
                     event.xclient.message_type == AtomNamed(fDisplay, "XdndStatus") && !dropped)
            {
                if ((event.xclient.data.l[1] & 1) == 0)
                {
                    SendMessage(fDisplay, target, "XdndLeave", self, 0, 0, 0, 0);
                    fOutcome.store(outcome::Declined, std::memory_order_release);
                    return;
                }
                dropped = true;
                SendMessage(fDisplay, target, "XdndDrop", self, 0, CurrentTime, 0, 0);
            }
            else if (event.type == ClientMessage &&
                     event.xclient.message_type == AtomNamed(fDisplay, "XdndFinished"))
            {
                fOutcome.store((event.xclient.data.l[1] & 1) != 0 ? outcome::Taken : outcome::Refused,
                               std::memory_order_release);
                return;
            }
        }
    }

    Display* fDisplay = nullptr;
    Window fWindow = 0;
    Window fProxy = 0;
    std::thread fThread;
    std::atomic<outcome> fOutcome{outcome::Running};
};

// Another program's drag driven step by step from the test's own thread, as a user's hand would: it comes
// over a window, moves, and leaves or lets go, and hears each answer. Serve reads what arrived and answers
// the requests for the list; call it while the other side runs (in a pump's condition).
class SteppedSource
{
public:
    // Enters the target (through its proxy when one is given) offering the text/uri-list.
    bool Start(Window target, std::string list, Window proxy = 0)
    {
        fTarget = target;
        fTo = proxy != 0 ? proxy : target;
        fList = std::move(list);
        fDisplay = XOpenDisplay(nullptr);
        if (fDisplay == nullptr) return false;
        fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner(fDisplay, AtomNamed(fDisplay, "XdndSelection"), fWindow, CurrentTime);
        XSync(fDisplay, False);
        Send("XdndEnter", 5L << 24, static_cast<long>(AtomNamed(fDisplay, "text/uri-list")), 0, 0);
        return true;
    }
    ~SteppedSource()
    {
        if (fDisplay != nullptr) XCloseDisplay(fDisplay);
    }
    // Tells the target where the drag is now; its answer counts in answers.
    void Move(int rootX, int rootY)
    {
        Send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
             static_cast<long>(AtomNamed(fDisplay, "XdndActionCopy")));
    }
    void Leave() { Send("XdndLeave", 0, 0, 0, 0); }
    void Drop()
    {
        fDropped = true;
        Send("XdndDrop", 0, CurrentTime, 0, 0);
    }
    // Handles what arrived: the target's requests for the list, its answers and its finish.
    void Serve()
    {
        while (XPending(fDisplay) > 0)
        {
            XEvent event;
            XNextEvent(fDisplay, &event);
            if (event.type == SelectionRequest)
            {
                ++listRequests;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                // A program that hands over its list only at the drop refuses to convert it before.
                const bool refuse = listOnlyAtDrop && !fDropped;
                if (!refuse)
                    XChangeProperty(fDisplay, request.requestor, request.property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(fList.data()),
                                    static_cast<int>(fList.size()));
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = refuse ? 0 : request.property;
                XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
                XFlush(fDisplay);
            }
            else if (event.type == ClientMessage &&
                     event.xclient.message_type == AtomNamed(fDisplay, "XdndStatus"))
            {
                ++answers;
                accepted = (event.xclient.data.l[1] & 1) != 0;
            }
            else if (event.type == ClientMessage &&
                     event.xclient.message_type == AtomNamed(fDisplay, "XdndFinished"))
            {
                ++finishes;
                taken = (event.xclient.data.l[1] & 1) != 0;
            }
        }
    }

    int answers = 0;
    bool accepted = false;
    int finishes = 0;
    bool taken = false;
    int listRequests = 0;
    bool listOnlyAtDrop = false;

private:
    void Send(const char* type, long l1, long l2, long l3, long l4)
    {
        SendMessageAbout(fDisplay, fTo, fTarget, type, static_cast<long>(fWindow), l1, l2, l3, l4);
    }

    Display* fDisplay = nullptr;
    Window fWindow = 0;
    Window fTarget = 0;
    Window fTo = 0;
    std::string fList;
    bool fDropped = false;
};

} // namespace xdnd_peer
