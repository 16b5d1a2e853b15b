#include "platform/kit/SdlXdnd.h"

#include "platform/kit/X11DragImage.h"

#include <cstdint>
#include <deque>
#include <mutex>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
// For the hooks that take events off the connection as Xlib reads them; its min and max macros would shadow
// std's.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// What the wire hooks take off SDL's connection: Xlib calls them wherever it reads the connection, with the
// display locked, so they only copy the event for the main thread.
std::mutex gHeardMutex;
std::deque<XEvent> gHeard; // guarded by gHeardMutex
// Set and cleared on the main thread while no Xlib call runs on the display.
Display* gHookedDisplay = nullptr;
WireToEvent gFormerClientMessage = nullptr;
WireToEvent gFormerSelectionNotify = nullptr;
Atom gDropMessages[4] = {};
Atom gDndSelection = 0;

bool IsDropMessage(const XEvent& event)
{
    if (event.type != ClientMessage || event.xclient.format != 32) return false;
    for (const Atom atom : gDropMessages)
        if (event.xclient.message_type == atom) return true;
    return false;
}

Bool HoldClientMessage(Display* display, XEvent* event, xEvent* wire)
{
    if (gFormerClientMessage == nullptr || !gFormerClientMessage(display, event, wire)) return False;
    if (display != gHookedDisplay || !IsDropMessage(*event)) return True;
    std::lock_guard lock(gHeardMutex);
    gHeard.push_back(*event);
    return False;
}

Bool HoldSelectionNotify(Display* display, XEvent* event, xEvent* wire)
{
    if (gFormerSelectionNotify == nullptr || !gFormerSelectionNotify(display, event, wire)) return False;
    if (display != gHookedDisplay || event->xselection.selection != gDndSelection) return True;
    std::lock_guard lock(gHeardMutex);
    gHeard.push_back(*event);
    return False;
}

unsigned long XWindowOf(SDL_Window* window, Display** display)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return 0;
    if (display != nullptr) *display = info.info.x11.display;
    return info.info.x11.window;
}
} // namespace

std::unique_ptr<ExternalDrag> StartSdlXdndDrag(SDL_Window* window, const std::vector<std::string>& paths)
{
    Display* display = nullptr;
    if (XWindowOf(window, &display) == 0) return nullptr;
    // The conversation runs on a connection of its own to the same display: SDL's connection keeps its own
    // events, and SDL never answers for a selection it does not know.
    return xdnd::Source::Start(DisplayString(display), paths);
}

std::unique_ptr<DragImageWindow> ShowSdlDragImage(SDL_Window* window, const uint32_t* pixels, int32_t width,
                                                  int32_t height, int32_t x, int32_t y)
{
    Display* display = nullptr;
    if (XWindowOf(window, &display) == 0) return nullptr;
    return x11_drag_image::Show(DisplayString(display), pixels, width, height, x, y);
}

std::unique_ptr<SdlXdndTarget> SdlXdndTarget::Install(SDL_Window* window)
{
    Display* display = nullptr;
    if (XWindowOf(window, &display) == 0 || gHookedDisplay != nullptr) return nullptr;
    const char* names[] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"};
    for (int i = 0; i < 4; ++i)
        gDropMessages[i] = XInternAtom(display, names[i], False);
    gDndSelection = XInternAtom(display, "XdndSelection", False);
    std::unique_ptr<SdlXdndTarget> target(new SdlXdndTarget());
    target->fDisplay = display;
    target->fTarget = std::make_unique<xdnd::Target>(display);
    gHookedDisplay = display;
    gFormerClientMessage = XESetWireToEvent(display, ClientMessage, HoldClientMessage);
    gFormerSelectionNotify = XESetWireToEvent(display, SelectionNotify, HoldSelectionNotify);
    // SDL's own drop events would only ever come from what it no longer sees; turned off, SDL no longer
    // marks its windows as taking drops, which Advertise does instead.
    for (const uint32_t type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_DISABLE);
    return target;
}

SdlXdndTarget::~SdlXdndTarget()
{
    if (fDisplay == nullptr) return;
    XESetWireToEvent(fDisplay, ClientMessage, gFormerClientMessage);
    XESetWireToEvent(fDisplay, SelectionNotify, gFormerSelectionNotify);
    gHookedDisplay = nullptr;
    gFormerClientMessage = nullptr;
    gFormerSelectionNotify = nullptr;
    for (const uint32_t type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_ENABLE);
    std::lock_guard lock(gHeardMutex);
    gHeard.clear();
}

void SdlXdndTarget::Advertise(SDL_Window* window)
{
    const unsigned long native = XWindowOf(window, nullptr);
    if (native == 0) return;
    fTarget->Advertise(native);
    XFlush(fDisplay);
}

bool SdlXdndTarget::Take(const std::vector<SDL_Window*>& windows, SDL_Window** window, int* x, int* y,
                         xdnd::drop_result* result)
{
    auto ours = [&](unsigned long native) -> SDL_Window*
    {
        for (SDL_Window* candidate : windows)
            if (native != 0 && XWindowOf(candidate, nullptr) == native) return candidate;
        return nullptr;
    };
    for (;;)
    {
        XEvent event;
        {
            std::lock_guard lock(gHeardMutex);
            if (gHeard.empty()) return false;
            event = gHeard.front();
            gHeard.pop_front();
        }
        // A message names the window the source is over: ours, or another that names ours as its proxy.
        unsigned long receiver = 0;
        if (event.type == SelectionNotify)
            receiver = event.xselection.requestor;
        else if (ours(event.xclient.window) != nullptr)
            receiver = event.xclient.window;
        else
            receiver = fTarget->ProxyOf(event.xclient.window);
        SDL_Window* over = ours(receiver);
        const bool handled = over != nullptr && fTarget->Handle(event, receiver, result);
        if (handled && result->what != xdnd::drop_result::kind::Nothing)
        {
            Window child = 0;
            XTranslateCoordinates(fDisplay, DefaultRootWindow(fDisplay), receiver, result->rootX,
                                  result->rootY, x, y, &child);
            *window = over;
        }
        if (handled && result->what != xdnd::drop_result::kind::Nothing) return true;
    }
}

void SdlXdndTarget::Answer(bool accept)
{
    // A source that went away meanwhile only makes the answer an error that the program's handler logs.
    fTarget->Answer(accept);
}
