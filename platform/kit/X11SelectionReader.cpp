#include "platform/kit/X11SelectionReader.h"

#include <algorithm>
#include <poll.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// For the connection's own resource range only; its min and max macros would shadow std's.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
// Drops a UTF-8 sequence that a cut at the size limit split: a partial character is no text.
void EndOnWholeCharacter(std::string& text)
{
    size_t end = text.size();
    size_t lead = end;
    while (lead > 0 && lead + 4 > end && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return;
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead - 1 + length > end) text.resize(lead - 1);
}

class SelectionTransfer
{
public:
    SelectionTransfer(Display* display, const x11_selection_limits& limits)
        : fDisplay(display), fLimits(limits)
    {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        fWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                InputOnly, CopyFromParent, CWEventMask, &attributes);
        fClipboard = XInternAtom(display, "CLIPBOARD", False);
        fUtf8 = XInternAtom(display, "UTF8_STRING", False);
        fIncremental = XInternAtom(display, "INCR", False);
        fProperty = XInternAtom(display, "VQ_PASTE", False);
    }
    ~SelectionTransfer()
    {
        if (fWindow != 0) XDestroyWindow(fDisplay, fWindow);
    }

    x11_paste Run(std::string& text)
    {
        if (fWindow == 0) return x11_paste::failed;
        if (XGetSelectionOwner(fDisplay, fClipboard) == None) return x11_paste::no_owner;
        XConvertSelection(fDisplay, fClipboard, fUtf8, fProperty, fWindow, CurrentTime);
        XFlush(fDisplay);
        const auto until = std::chrono::steady_clock::now() + fLimits.deadline;
        for (;;)
        {
            while (XPending(fDisplay) > 0)
            {
                XEvent event;
                XNextEvent(fDisplay, &event);
                switch (Handle(event))
                {
                case step::more:
                    break;
                case step::done:
                    text = std::move(fText);
                    return x11_paste::read;
                case step::failed:
                    return x11_paste::failed;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return x11_paste::failed;
            pollfd readable{ConnectionNumber(fDisplay), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        }
    }

private:
    enum class step
    {
        more,
        done,
        failed
    };

    step Handle(const XEvent& event)
    {
        if (event.type == SelectionNotify && event.xselection.requestor == fWindow && !fIncrementalStarted)
        {
            if (event.xselection.property == None) return step::failed;
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(fDisplay, fWindow, fProperty, 0, 1, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data) != Success)
                return step::failed;
            if (data != nullptr) XFree(data);
            if (type == fIncremental)
            {
                // Deleting the marker asks the owner for the first part.
                fIncrementalStarted = true;
                XDeleteProperty(fDisplay, fWindow, fProperty);
                XFlush(fDisplay);
                return step::more;
            }
            if (format != 8) return step::failed;
            return Append() ? step::done : step::failed;
        }
        if (event.type == PropertyNotify && fIncrementalStarted && event.xproperty.window == fWindow &&
            event.xproperty.atom == fProperty && event.xproperty.state == PropertyNewValue)
        {
            const size_t before = fText.size();
            if (!Append()) return step::failed;
            // An empty part ends the transfer; so does the size limit, after which the rest is not ours.
            if (fText.size() == before || fText.size() >= fLimits.largest) return step::done;
            XFlush(fDisplay);
            return step::more;
        }
        return step::more;
    }

    // Reads the property up to what the limit leaves room for and deletes it, which asks an incremental owner
    // for its next part. A reply that is no 8-bit text fails the paste.
    bool Append()
    {
        const size_t room = fLimits.largest - std::min(fLimits.largest, fText.size());
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const long words = static_cast<long>((room + 3) / 4);
        if (XGetWindowProperty(fDisplay, fWindow, fProperty, 0, std::max(words, 1L), False, AnyPropertyType,
                               &type, &format, &count, &after, &data) != Success)
            return false;
        const bool text = type != None && type != fIncremental && (format == 8 || count == 0);
        if (text && data != nullptr)
            fText.append(reinterpret_cast<const char*>(data), std::min<size_t>(count, room));
        if (data != nullptr) XFree(data);
        XDeleteProperty(fDisplay, fWindow, fProperty);
        if (fText.size() >= fLimits.largest)
        {
            fText.resize(fLimits.largest);
            EndOnWholeCharacter(fText);
        }
        return text || (type == None && fIncrementalStarted);
    }

    Display* fDisplay;
    x11_selection_limits fLimits;
    Window fWindow = 0;
    Atom fClipboard = None;
    Atom fUtf8 = None;
    Atom fIncremental = None;
    Atom fProperty = None;
    bool fIncrementalStarted = false;
    std::string fText;
};
} // namespace

x11_paste ReadX11ClipboardText(const char* displayName, std::string& text, const x11_selection_limits& limits)
{
    text.clear();
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return x11_paste::failed;
    x11_paste result = x11_paste::failed;
    {
        SelectionTransfer transfer(display, limits);
        result = transfer.Run(text);
    }
    XCloseDisplay(display);
    if (result != x11_paste::read) text.clear();
    return result;
}

bool X11ConnectionOwnsClipboard(void* display)
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr) return false;
    const Window owner = XGetSelectionOwner(connection, XInternAtom(connection, "CLIPBOARD", False));
    if (owner == None) return false;
    // Every resource a connection makes carries its client's base in the bits outside the server's mask.
    const auto* inside = reinterpret_cast<const _XDisplay*>(connection);
    return (owner & ~inside->resource_mask) == inside->resource_base;
}

const char* X11DisplayName(void* display)
{
    return display != nullptr ? DisplayString(static_cast<Display*>(display)) : nullptr;
}

void* X11DisplayOfSdlWindow(SDL_Window* window)
{
    if (window == nullptr) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
