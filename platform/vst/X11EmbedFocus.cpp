#include "platform/vst/X11EmbedPlatform.h"

#include "platform/vst/X11EmbedShared.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

void X11EmbedPlatform::TakeKeyboardFocusLocked(embed_record& record, bool embedded, unsigned long time)
{
    // A child window inside a host gets the keyboard only when it asks for it. An embedder that speaks
    // XEmbed is asked too: its focus on our window brings the keyboard back to it when the user returns to
    // the host's window.
    XSetInputFocus(fDisplay, static_cast<Window>(record.child), RevertToParent, CurrentTime);
    record.clickedInto = true;
    if (embedded && record.embedder != 0) SendXEmbedLocked(record.embedder, kXEmbedRequestFocus, time);
    XFlush(fDisplay);
}

void X11EmbedPlatform::RequestKeyboardFocus(kit_window window)
{
    HeadlessPlatform::RequestKeyboardFocus(window);
    std::lock_guard lock(fXMutex);
    if (fDisplay == nullptr) return;
    if (auto found = fEmbedded.find(window); found != fEmbedded.end())
        TakeKeyboardFocusLocked(found->second, true, CurrentTime);
    else if (auto top = fTopLevels.find(window); top != fTopLevels.end())
        TakeKeyboardFocusLocked(top->second, false, CurrentTime);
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
