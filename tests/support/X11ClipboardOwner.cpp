// A small X client that owns the CLIPBOARD and offers a text of a given size, in X's incremental form when it
// is larger than one part: the peer the paste tests read from.
//   vq_test_clipboard_owner SIZE PART [PARTS_BEFORE_STOPPING]
// It prints "ready" once it owns the selection and ends on SIGTERM (or after a minute, should the test that
// started it be gone). With PARTS_BEFORE_STOPPING it sends that many parts of a transfer and then falls
// silent, as a client that hangs would.
#include "tests/support/X11ClipboardText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <string>
#include <utility>

namespace
{
struct transfer
{
    size_t sent = 0;
    int parts = 0;
    bool ended = false;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const size_t size = std::strtoul(argv[1], nullptr, 10);
    const size_t part = std::strtoul(argv[2], nullptr, 10);
    const int stopAfter = argc > 3 ? std::atoi(argv[3]) : -1;
    const std::string text = x11_clipboard_text::Pattern(size);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    // A requestor that goes away mid-transfer makes our next write fail; that is its business, not an end.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    XSetSelectionOwner(display, clipboard, owner, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != owner) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<std::pair<Window, Atom>, transfer> transfers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until)
    {
        if (XPending(display) == 0)
        {
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            poll(&readable, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest)
        {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property != None ? request.property : request.target;
            if (request.target == targets)
            {
                const Atom offered[] = {targets, utf8};
                XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            }
            else if (request.target == utf8 && text.size() <= part)
            {
                XChangeProperty(display, request.requestor, reply.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            }
            else if (request.target == utf8)
            {
                // The marker first; each deletion of the property asks for the next part.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long total = static_cast<long>(text.size());
                XChangeProperty(display, request.requestor, reply.property, incremental, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&total), 1);
                transfers[{request.requestor, reply.property}] = transfer{};
            }
            else
            {
                reply.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        }
        else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
        {
            auto found = transfers.find({event.xproperty.window, event.xproperty.atom});
            if (found == transfers.end()) continue;
            transfer& state = found->second;
            if (state.ended || (stopAfter >= 0 && state.parts >= stopAfter)) continue;
            const size_t length = std::min(part, text.size() - state.sent);
            XChangeProperty(display, event.xproperty.window, event.xproperty.atom, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data() + state.sent),
                            static_cast<int>(length));
            state.sent += length;
            ++state.parts;
            // The empty part ends the transfer.
            if (length == 0) state.ended = true;
            XFlush(display);
        }
        else if (event.type == SelectionClear)
        {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
