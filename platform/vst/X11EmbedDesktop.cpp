/*
 * Puts the cursors, clipboard text and message boxes of our windows on the X desktop. SetCursor
 * and SetClipboardText update HeadlessPlatform first and then repeat the change to X under
 * fXMutex; the methods ending in Locked expect that mutex to be held. Clipboard text goes out in
 * two steps: SetClipboardText claims the CLIPBOARD selection for one of our child windows, and
 * AnswerSelectionRequestLocked hands the text over when another program asks. Reading the
 * clipboard and showing a box release the mutex before they wait on anything outside.
 */
#include "platform/vst/X11EmbedPlatform.h"

#include "platform/vst/X11EmbedShared.h"

#include "platform/kit/X11SelectionReader.h"
#include "platform/kit/ZenityMessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>

namespace
{
// Kinds without a shape of their own end at the plain arrow, as Arrow itself does.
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
} // namespace

// Makes the X cursor on first use and keeps it in fXCursors until CloseDisplayLocked frees it. A
// result of 0 means there is none to define, and ApplyCursorLocked then clears the window's
// cursor.
unsigned long X11EmbedPlatform::XCursorLocked(kit_cursor cursor)
{
    if (fDisplay == nullptr || cursor == 0) return 0;
    if (auto found = fXCursors.find(cursor); found != fXCursors.end()) return found->second;
    cursor_image image;
    // A failed lookup is not remembered, so the next call tries again; a cursor that X could not
    // make is remembered as 0 further down.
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
            // X refuses a hot spot outside the picture, so it is clamped: in a picture 16 wide, a
            // hotX of 20 becomes 15.
            picture->xhot = static_cast<XcursorDim>(std::clamp(image.hotX, 0, image.width - 1));
            picture->yhot = static_cast<XcursorDim>(std::clamp(image.hotY, 0, image.height - 1));
            // Xcursor wants its colours multiplied by their alpha.
            for (size_t i = 0; i < static_cast<size_t>(image.width) * static_cast<size_t>(image.height); ++i)
            {
                const uint32_t argb = image.pixels[i];
                const uint32_t alpha = argb >> 24;
                // Adding 127 rounds to the nearest value. The pixel 0x80FF4000 has alpha 128: red
                // 255 becomes 128, green 64 becomes 32 and blue stays 0, giving 0x80802000.
                const auto scale = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
                picture->pixels[i] = alpha << 24 | scale((argb >> 16) & 0xFF) << 16 |
                                     scale((argb >> 8) & 0xFF) << 8 | scale(argb & 0xFF);
            }
            made = XcursorImageLoadCursor(fDisplay, picture);
            // The cursor lives in the server by now and no longer needs the picture.
            XcursorImageDestroy(picture);
        }
    }
    fXCursors[cursor] = made;
    return made;
}

// Sends the request without flushing: Embed and SetCursor flush once they are done.
void X11EmbedPlatform::ApplyCursorLocked(kit_window window, const embed_record& record)
{
    if (fDisplay == nullptr) return;
    // With no cursor defined, the child shows that of its parent, which is the host's window when
    // embedded.
    const unsigned long cursor = XCursorLocked(CursorOf(window));
    if (cursor != 0)
        XDefineCursor(fDisplay, static_cast<Window>(record.child), static_cast<Cursor>(cursor));
    else
        XUndefineCursor(fDisplay, static_cast<Window>(record.child));
}

void X11EmbedPlatform::SetCursor(kit_window window, kit_cursor cursor)
{
    // The base call comes first, because ApplyCursorLocked is given no cursor and asks CursorOf
    // for it.
    HeadlessPlatform::SetCursor(window, cursor);
    std::lock_guard lock(fXMutex);
    const embed_record* shown = ShownRecordLocked(window);
    if (shown == nullptr || fDisplay == nullptr) return;
    ApplyCursorLocked(window, *shown);
    XFlush(fDisplay);
}

// Picks the child window that owns the selection: the present owner while it is still embedded,
// otherwise the first embedded child. Top-level windows do not count, so without an embedded one
// the result is 0.
unsigned long X11EmbedPlatform::ClipboardWindowLocked()
{
    for (const auto& [id, record] : fEmbedded)
        if (record.child == fClipboardOwner && fClipboardOwner != 0) return fClipboardOwner;
    return fEmbedded.empty() ? 0 : fEmbedded.begin()->second.child;
}

// A null text is offered as an empty one. Without an embedded window the text stays with
// HeadlessPlatform, where GetClipboardText then finds it.
void X11EmbedPlatform::SetClipboardText(const char* text)
{
    HeadlessPlatform::SetClipboardText(text);
    std::lock_guard lock(fXMutex);
    const unsigned long owner = ClipboardWindowLocked();
    if (fDisplay == nullptr || owner == 0) return;
    fOwnClipboard = text != nullptr ? text : "";
    const Atom clipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
    XSetSelectionOwner(fDisplay, clipboard, static_cast<Window>(owner), CurrentTime);
    // XSetSelectionOwner reports no failure, so the server is asked who owns the selection now. A
    // nonzero fClipboardOwner therefore means that the claim held and fOwnClipboard is what others
    // may paste.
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
    // None tells the requestor that it was refused. The reply is sent in every case, since a
    // program left without one would wait for it.
    reply.property = None;
    const Atom targets = XInternAtom(fDisplay, "TARGETS", False);
    const Atom utf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
    // Clients from before the property field name none: the target names it then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = request.owner == fClipboardOwner && fClipboardOwner != 0 &&
                      request.selection == XInternAtom(fDisplay, "CLIPBOARD", False);
    if (ours && request.target == targets)
    {
        // TARGETS asks which forms the text can be had in; the answer is a list of atoms, in
        // format 32.
        const Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(fDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        reply.property = property;
    }
    else if (ours && (request.target == utf8 || request.target == XA_STRING) &&
             fOwnClipboard.size() <= kLargestSelection)
    {
        // The property is written before the notification goes out, because the requestor reads it
        // as soon as it is notified.
        XChangeProperty(fDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(fOwnClipboard.data()),
                        static_cast<int>(fOwnClipboard.size()));
        reply.property = property;
    }
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(fDisplay);
}

// Takes the text from HeadlessPlatform when nothing is embedded or the caller is not on the main
// thread, from fOwnClipboard when the selection is ours, and otherwise from the program that owns
// it.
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
        // Our own text is not asked for through X: TakeXEvents would have to answer the request
        // while this thread waits for the answer.
        if (owner == fClipboardOwner && fClipboardOwner != 0)
            return PString(fOwnClipboard.c_str(), static_cast<int32_t>(fOwnClipboard.size()));
        // The name is copied because the connection may be closed once the mutex is released.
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
        // The mutex is held for this check alone: a painting thread needs it to present while the
        // box is open.
        embedded = !fEmbedded.empty();
    }
    if (embedded)
    {
        const int32_t answer = ShowZenityMessageBox(icon, buttons, caption, text);
        // A negative answer means the box gave no result, and the base class takes over.
        if (answer >= 0) return answer;
    }
    return HeadlessPlatform::ShowMessageBox(icon, buttons, caption, text);
}
