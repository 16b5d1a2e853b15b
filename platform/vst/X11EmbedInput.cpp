/*
 * Turns what arrives on our X connection into kit events, and starts drags out of our windows.
 * TakeXEvents empties the connection under fXMutex, settles selection, expose and window-placement
 * events on the spot, and returns the rest in order; PostXEvents queues them, so that windows
 * receive them after the mutex is released. It may run on the host's thread or on the watcher
 * thread of RunNestedLoop, so it only collects events and calls no window. Drops go through
 * TakeDropLocked, which turns one result into the sequence of events a window expects. The
 * drag-out methods work on the main thread only.
 */
#include "platform/vst/X11EmbedPlatform.h"

#include "platform/vst/X11EmbedShared.h"

#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/X11DragImage.h"
#include "platform/kit/Xdnd.h"
#include "platform/vst/X11Keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
// The time is in the server's milliseconds; the slop is in pixels, and applies to x and y
// separately.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int32_t kDoubleClickSlop = 4;

// Gives each button its own bit. 0 stands for the wheel and the extra buttons, and callers drop
// the event on it.
uint32_t KitButtonFromX11(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return 1;
    case Button2:
        return 2;
    case Button3:
        return 4;
    default:
        return 0;
    }
}

// The modifier bits a modifier key adds while it is down (X reports the state from before the event).
uint32_t ModifierOfKey(unsigned long keysym)
{
    switch (keysym)
    {
    case XK_Shift_L:
    case XK_Shift_R:
        return key_modifier::kShift;
    case XK_Control_L:
    case XK_Control_R:
        return key_modifier::kControl;
    case XK_Alt_L:
    case XK_Alt_R:
        return key_modifier::kAlt;
    default:
        return 0;
    }
}

// XLookupString gives Latin-1; windows take UTF-8.
PString Latin1ToUtf8(const char* bytes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Return, Escape, Backspace and the like give control characters here; they reach the
        // window as keys and must not be typed as text as well.
        if (c < 0x20 || c == 0x7F) continue;
        if (c < 0x80)
            text += static_cast<char>(c);
        else
        {
            // Latin-1 codes equal Unicode code points, and those from 0x80 up take two bytes: 0xE9
            // (é) gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return PString(text.c_str(), static_cast<int32_t>(text.size()));
}
} // namespace

// Reads until nothing is pending and never waits for more. In the switch below, a case that ends
// in break has filled in the event for the push at the end of the loop, while continue means that
// the X event is dealt with or of no interest.
std::vector<kit_event> X11EmbedPlatform::TakeXEvents()
{
    std::vector<kit_event> events;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr) return events;
        // XNextEvent blocks on an empty queue, which would hold up the host with our mutex taken,
        // so it is called only when something is pending.
        while (XPending(fDisplay) > 0)
        {
            XEvent x;
            XNextEvent(fDisplay, &x);
            kit_window window = 0;
            embed_record* record = RecordOfLocked(x.xany.window, &window);
            // A drop message that names another window reached ours because that window names ours as its
            // proxy (a host forwarding what is dropped on its own window).
            if (record == nullptr && x.type == ClientMessage && fDropTarget)
                record = RecordOfLocked(fDropTarget->ProxyOf(x.xclient.window), &window);
            if (record == nullptr && fWatchedHost != 0 && (x.type == MapNotify || x.type == UnmapNotify) &&
                x.xany.window == fWatchedHost)
                FollowHostMappingLocked(x.type == MapNotify);
            // Events of windows that are not ours end here, those of the host's watched window
            // included.
            if (record == nullptr) continue;
            if (xdnd::drop_result drop;
                fDropTarget && fDropTarget->Handle(x, static_cast<unsigned long>(record->child), &drop))
            {
                // The drop target sees each event of our windows first; what it handles does not
                // reach the switch.
                TakeDropLocked(window, *record, drop, &events);
                continue;
            }
            const bool embedded = fEmbedded.count(window) != 0;
            kit_event event;
            event.window = window;
            switch (x.type)
            {
            case SelectionRequest:
                AnswerSelectionRequestLocked(&x.xselectionrequest);
                continue;
            case SelectionClear:
                // Another program has taken the clipboard. The window is compared because the
                // claim may have moved to another child of ours since; from here on
                // GetClipboardText asks the new owner.
                if (x.xselectionclear.window == fClipboardOwner) fClipboardOwner = 0;
                continue;
            case MapNotify:
                // Framed by now, also by a window manager that did not tell the frame before: the window
                // is kept inside the work area with it.
                if (!embedded && fPopUps.count(window) != 0 && !fPopUps[window])
                    KeepTopLevelInsideLocked(window, record->child, false);
                continue;
            case ConfigureNotify:
                // The window manager placed one of our top-level windows, or the user moved it: its frame
                // follows, so that it is kept inside the work area of the monitor it is on now.
                if (!embedded && fTopLevels.count(window) != 0)
                    FollowTopLevelMoveLocked(window, *record, &x.xconfigure);
                continue;
            case Expose:
                // The window's surface still holds its picture, so the uncovered part is copied
                // from there without asking the window to paint.
                PutSurfaceLocked(window, *record, x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width,
                                 x.xexpose.y + x.xexpose.height);
                continue;
            case ButtonPress:
            {
                fModifiers = ModifiersFromX11(x.xbutton.state);
                event.where = PPoint(static_cast<float>(x.xbutton.x), static_cast<float>(x.xbutton.y));
                event.modifiers = fModifiers & key_modifier::kMessageBits;
                // X reports the wheel as presses of buttons 4 to 7. They leave through this
                // branch, so scrolling neither takes the keyboard focus nor breaks a double click.
                if (x.xbutton.button >= 4 && x.xbutton.button <= 7)
                {
                    event.type = KitEventType::MouseWheel;
                    // Button 4 gives dy 1 and button 5 gives -1; button 6 gives dx -1 and button 7
                    // gives 1. The matching releases are dropped below, so one notch makes one
                    // event.
                    event.dy = x.xbutton.button == 4 ? 1.0f : x.xbutton.button == 5 ? -1.0f : 0.0f;
                    event.dx = x.xbutton.button == 6 ? -1.0f : x.xbutton.button == 7 ? 1.0f : 0.0f;
                    break;
                }
                event.button = KitButtonFromX11(x.xbutton.button);
                if (event.button == 0) continue;
                // Compared with the previous press, not the first of the row. Presses at 1000 ms
                // on (50, 50) and at 1300 ms on (53, 48) count 1 and 2; a third at 1800 ms comes
                // 500 ms later and starts again at 1.
                const bool again = event.button == record->lastPressButton &&
                                   x.xbutton.time - record->lastPressTime <= kDoubleClickMs &&
                                   std::abs(x.xbutton.x - record->lastPressX) <= kDoubleClickSlop &&
                                   std::abs(x.xbutton.y - record->lastPressY) <= kDoubleClickSlop;
                record->clicks = again ? record->clicks + 1 : 1;
                record->lastPressButton = event.button;
                record->lastPressTime = x.xbutton.time;
                record->lastPressX = x.xbutton.x;
                record->lastPressY = x.xbutton.y;
                event.type = KitEventType::MouseDown;
                event.clicks = record->clicks;
                // The host may have moved its window since: the press tells where our child is now.
                if (embedded)
                    FollowChildPositionLocked(window, x.xbutton.x_root - x.xbutton.x,
                                              x.xbutton.y_root - x.xbutton.y);
                // This also marks the window as clicked into, without which
                // HoldEmbedderFocusLocked does not take the focus back from the embedder.
                TakeKeyboardFocusLocked(*record, embedded, x.xbutton.time);
                break;
            }
            case ButtonRelease:
                event.button = KitButtonFromX11(x.xbutton.button);
                // Wheel buttons map to 0 too, so their releases end here.
                if (event.button == 0) continue;
                event.type = KitEventType::MouseUp;
                event.where = PPoint(static_cast<float>(x.xbutton.x), static_cast<float>(x.xbutton.y));
                break;
            case MotionNotify:
                event.type = KitEventType::MouseMoved;
                event.where = PPoint(static_cast<float>(x.xmotion.x), static_cast<float>(x.xmotion.y));
                break;
            case LeaveNotify:
                event.type = KitEventType::MouseLeft;
                break;
            case FocusIn:
            case FocusOut:
                // The focus went elsewhere in the host's window (a window manager gives it the top-level
                // window when the user comes back to it) while the embedder still gives it to ours.
                if (x.type == FocusOut && embedded && HoldEmbedderFocusLocked(*record)) continue;
                event.type = KitEventType::FocusChanged;
                event.focused = x.type == FocusIn;
                break;
            case ClientMessage:
                if (embedded && x.xclient.message_type == XInternAtom(fDisplay, "_XEMBED", False))
                {
                    // An XEmbed message carries its code in l[1] and its first data value in l[3],
                    // which for the embedded notification is the embedder's window.
                    const long message = x.xclient.data.l[1];
                    // Only a focus change yields true and goes on to the window; the other
                    // messages just update the record.
                    if (!TakeXEmbedLocked(*record, message, static_cast<unsigned long>(x.xclient.data.l[3])))
                        continue;
                    event.type = KitEventType::FocusChanged;
                    event.focused = message == kXEmbedFocusIn;
                    break;
                }
                // The window manager's close button on one of our top-level windows.
                if (embedded || static_cast<Atom>(x.xclient.data.l[0]) !=
                                    XInternAtom(fDisplay, "WM_DELETE_WINDOW", False))
                    continue;
                // Nothing is destroyed here: the window hears the request and its receiver
                // decides.
                event.type = KitEventType::CloseRequested;
                break;
            case KeyPress:
            case KeyRelease:
            {
                char text[32];
                KeySym keysym = NoSymbol;
                // XLookupString writes no terminating zero, so count has to go along with text.
                const int count = XLookupString(&x.xkey, text, sizeof text, &keysym, nullptr);
                const bool pressed = x.type == KeyPress;
                uint32_t modifiers = ModifiersFromX11(x.xkey.state);
                // The state is the one from before this event, so the key's own bit is corrected:
                // pressing Control adds kControl, which the state lacks, and releasing it clears
                // the bit, which the state still has.
                if (const uint32_t own = ModifierOfKey(keysym); own != 0)
                    modifiers = pressed ? modifiers | own : modifiers & ~own;
                fModifiers = modifiers;
                event.type = pressed ? KitEventType::KeyDown : KitEventType::KeyUp;
                event.key = KeyCodeFromKeysym(keysym);
                event.modifierKey = IsX11ModifierKey(keysym);
                event.modifiers = modifiers;
                // The key goes in before the text it types, so a window hears KeyDown first and
                // TextInput after it.
                events.push_back(event);
                // Control and Alt combinations are shortcuts and type nothing; Shift may be held,
                // as it has already shaped the text.
                if (pressed && count > 0 && IsTextInputOn(window) &&
                    (modifiers & (key_modifier::kControl | key_modifier::kAlt)) == 0)
                {
                    kit_event typed;
                    typed.window = window;
                    typed.type = KitEventType::TextInput;
                    typed.text = Latin1ToUtf8(text, count);
                    // Nothing is left after a key such as Return, whose only character was
                    // filtered out.
                    if (typed.text.Length() > 0) events.push_back(typed);
                }
                // The key event is in the list already; a break would add it a second time.
                continue;
            }
            default:
                continue;
            }
            events.push_back(event);
        }
    }
    return events;
}

// Turns one result of the drop target into zero or more events for the window. A hover gives
// FilesEntered or FilesMoved with a way to answer; a drop gives one of those two and then
// FilesDropped; a refusal gives DropRefused, after a FilesLeft if the window had seen the files
// enter.
void X11EmbedPlatform::TakeDropLocked(kit_window window, const embed_record& record,
                                      const xdnd::drop_result& drop, std::vector<kit_event>* events)
{
    using kind = xdnd::drop_result::kind;
    kit_event event;
    event.window = window;
    // A window that was told of the files has to hear that they are gone, also when the drop ends
    // in a refusal.
    if (drop.what == kind::Left || (drop.what == kind::Refused && drop.entered))
    {
        event.type = KitEventType::FilesLeft;
        events->push_back(event);
    }
    if (drop.what == kind::Refused)
    {
        fLastDropRefusal = drop.refusal;
        std::fprintf(stderr, "Velquor: a drop was refused: %s\n", drop.refusal.c_str());
        // The window tells it too: a host's terminal is seldom where the user looks.
        event.type = KitEventType::DropRefused;
        event.text.SetTo(drop.refusal.c_str());
        events->push_back(std::move(event));
        return;
    }
    // A plain Left stops here, with its event already in the list.
    if (drop.what != kind::Dropped && drop.what != kind::Entered && drop.what != kind::Over) return;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The drop target reports positions on the root window, while windows expect their own. With
    // the child's corner at (300, 200) on the root, a drop at (340, 260) lands at (40, 60).
    XTranslateCoordinates(fDisplay, DefaultRootWindow(fDisplay), static_cast<Window>(record.child),
                          drop.rootX, drop.rootY, &x, &y, &child);
    event.where = PPoint(static_cast<float>(x), static_cast<float>(y));
    for (const std::string& path : drop.paths)
    {
        if (event.files.size() == kMaxDroppedFiles) break;
        // A path that is not acceptable is skipped and does not count towards the limit.
        if (!IsAcceptableDroppedPath(path.c_str(), path.size())) continue;
        PString file;
        file.SetTo(path.c_str(), static_cast<int>(path.size()));
        event.files.push_back(std::move(file));
    }
    if (drop.what != kind::Dropped)
    {
        // The window's answer goes back once it has heard where the files are (its events are delivered
        // after this read of the connection).
        event.type = drop.what == kind::Entered ? KitEventType::FilesEntered : KitEventType::FilesMoved;
        event.answer = [this](bool accept)
        {
            // The window answers later, when the mutex is no longer held, so it is taken anew. The
            // connection may have been closed in between, and the answer is then dropped.
            std::lock_guard lock(fXMutex);
            if (fDisplay != nullptr && fDropTarget) fDropTarget->Answer(accept);
        };
        events->push_back(std::move(event));
        return;
    }
    // A completed drop clears the last refusal, so LastDropRefusal does not report an older one.
    fLastDropRefusal.clear();
    if (event.files.empty()) return;
    if (!drop.entered)
    {
        // Files whose list could not be read while they hovered enter at the drop point first.
        kit_event entered = event;
        // The copy keeps the position and the files. It carries no answer function, since that is
        // set only for a hover, which has returned above.
        entered.type = KitEventType::FilesEntered;
        events->push_back(std::move(entered));
    }
    else
    {
        // The drop lands where the drag last said it was.
        kit_event moved = event;
        moved.type = KitEventType::FilesMoved;
        // The window got the list when the files entered; this event only brings the position up
        // to date.
        moved.files.clear();
        events->push_back(std::move(moved));
    }
    event.type = KitEventType::FilesDropped;
    events->push_back(std::move(event));
}

// Empty when no drop was refused, or when one was completed after the last refusal. Returns a
// copy, since TakeDropLocked may change the text from another thread.
std::string X11EmbedPlatform::LastDropRefusal()
{
    std::lock_guard lock(fXMutex);
    return fLastDropRefusal;
}

// Tells whether a drag could start now. StartExternalDrag tests the same conditions again, since
// the window may be gone by then.
bool X11EmbedPlatform::CanDragOut(kit_window source)
{
    if (!IsMainThread()) return false;
    std::lock_guard lock(fXMutex);
    return fDisplay != nullptr && ShownRecordLocked(source) != nullptr;
}

std::unique_ptr<ExternalDrag> X11EmbedPlatform::StartExternalDrag(kit_window source,
                                                                  const std::vector<std::string>& paths)
{
    if (!IsMainThread()) return nullptr;
    std::string display;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr || ShownRecordLocked(source) == nullptr) return nullptr;
        // The drag is started by display name instead of on our connection; the name is copied so
        // that it outlives the mutex and the connection.
        display = DisplayString(fDisplay);
    }
    return xdnd::Source::Start(display.c_str(), paths);
}

// Like StartExternalDrag, gives null off the main thread or when the source has no shown X window,
// and calls the helper only after the mutex is released.
std::unique_ptr<DragImageWindow> X11EmbedPlatform::ShowDragImage(kit_window source, const uint32_t* pixels,
                                                                 int32_t width, int32_t height, int32_t x,
                                                                 int32_t y)
{
    if (!IsMainThread()) return nullptr;
    std::string display;
    {
        std::lock_guard lock(fXMutex);
        if (fDisplay == nullptr || ShownRecordLocked(source) == nullptr) return nullptr;
        display = DisplayString(fDisplay);
    }
    return x11_drag_image::Show(display.c_str(), pixels, width, height, x, y);
}
