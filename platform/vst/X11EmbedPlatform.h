#pragma once

#include "platform/kit/HeadlessPlatform.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PDrawSurface;
class X11RunLoopLink;
struct _XDisplay;
namespace xdnd
{
class Target;
struct drop_result;
} // namespace xdnd

// The plug-in's window platform: windows live in memory as in the headless platform until the host hands
// one an X11 parent window (Embed). The window then gets a child X window of our own inside that parent,
// on a display connection of our own: presenting copies the surface's rectangles into it with XPutImage,
// resizing the window resizes the child, and the child's mouse, key and focus events reach the window's
// receiver as the other backends deliver theirs.
//
// The other windows the editor opens while one of its windows is embedded (menus, file panels, alerts, tool
// windows) show as top-level X windows of our connection: pop-ups without the window manager's frame, the
// others as dialogs that stay above the host's window. They paint, take input and close as the embedded one
// does, and go when they are hidden, destroyed or the last embedded window leaves. Their screen positions are
// those the windows are given; an embedded window's own position follows where its child really is, so that
// a menu opened at a point of it lands there.
//
// Inside a host the plug-in runs no X event loop: the host's UI thread, which must be the thread that made
// the platform (the platform's main thread), calls us through its run loop when the display connection or
// our wake-up eventfd is readable and on a timer. Work for the main thread and frames asked for from other
// threads write the eventfd, so that they run at the host's next pass.
class X11EmbedPlatform : public HeadlessPlatform
{
public:
    // The timer's period: pending X events and frames are looked at this often even without a wake-up.
    static constexpr uint64_t kTimerMilliseconds = 15;

    X11EmbedPlatform();
    ~X11EmbedPlatform() override;

    // Puts the window into the host's parent window (an X window id) and registers with the host's run loop.
    // False, the window staying in memory, without a display, an eventfd or a run loop that takes us. A
    // window already embedded moves to the new parent. Main thread.
    bool Embed(kit_window window, uint64_t parent, Steinberg::Linux::IRunLoop* runLoop);
    // Takes the window out of its parent: the child X window is destroyed and the run loop no longer calls
    // us for it; the window keeps its pixels in memory. The display is closed with the last embedded window.
    // Main thread.
    void Unembed(kit_window window);
    // As Unembed, and the host's parent window is left showing the picture (at its top left, as far as the
    // parent reaches) where the child was: a host that keeps its window after taking the view away shows why
    // it is empty, until it paints that window itself. Nothing of ours stays in the parent: no window, no
    // handler in the host's run loop. A parent the host has destroyed already takes no picture. Main thread.
    void UnembedLeaving(kit_window window, const PDrawSurface& picture);
    // The child X window of an embedded window; 0 otherwise.
    uint64_t ChildWindow(kit_window window);
    bool IsEmbedded(kit_window window) { return ChildWindow(window) != 0; }

    // What the host's run loop calls on the main thread: the X events that arrived, then the main-thread
    // jobs and the frames asked for.
    void Service();

    // The X screen's size, as the standalone reports its screen's: menus and tool windows are kept on it,
    // and the editor sizes its fonts for it. Without a display, the platform's own.
    PPoint MaximumWindowSize() override;
    // The same, but (0, 0) without a display: the platform's own size stands for no screen at all, which
    // nothing should size its text for.
    PPoint ScreenSize();
    // The part of the screen a window may take (the desktop's work area: the screen without its panels) on
    // the monitor the host's window around the parent is on, or of the whole default screen for 0; the whole
    // monitor where the desktop names no work area, and an empty rectangle without a display or for a parent
    // that is no window. For a parent inside a host's window, less what that window (with its frame) shows
    // above and left of the parent. Any thread.
    PRect WorkArea(uint64_t parent);
    // Our top-level windows show on the default screen: for a window shown on its own (or to be shown so,
    // while a display is open), the work area of the monitor it is on now, with its frame; the platform's own
    // for the others.
    PRect WindowWorkArea(kit_window window) override;
    // A top-level window's frame as the window manager set it on its X window; none for the others.
    window_frame_extents WindowFrameExtents(kit_window window) override;
    kit_window CreateWindow(const kit_window_spec& spec) override;
    void DestroyWindow(kit_window window) override;
    void SetWindowPosition(kit_window window, int32_t x, int32_t y) override;
    void RaiseWindow(kit_window window) override;
    // With a display, the X server's stacking of the top-level windows that show ours (the host's window for
    // an embedded one); windows shown in memory only are left out. Without one, the platform's own order.
    bool GetWindowStackingOrder(std::vector<kit_window>* bottomToTop) override;
    // As a click into the window asks: X's focus on its child, and an XEmbed host is asked for its focus.
    void RequestKeyboardFocus(kit_window window) override;
    // The top-level X window that shows a window that is not embedded; 0 when none does.
    uint64_t TopLevelWindow(kit_window window);
    void SetWindowSize(kit_window window, int32_t width, int32_t height) override;
    void ShowWindow(kit_window window, bool shown) override;
    // As ShowWindow's showing, and a top-level window asks the window manager not to give it the keyboard:
    // the window that has the keys keeps them. An embedded window takes them only when clicked into anyway.
    void ShowWindowWithoutKeys(kit_window window) override;
    void RequestFrame(kit_window window, const PRect& rect) override;
    void PresentRects(kit_window window, const PRect* rects, int32_t count) override;
    void RunOnMainThread(std::function<void()> function) override;
    // A menu's or modal loop's own loop on the host's thread: the X events keep arriving while it runs.
    void RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                       const std::function<bool()>& done) override;
    // A local mouse loop (a drag, a press waiting for its release) on the host's thread holds up the host's
    // run loop too: it reads the X events that arrived itself, so that it sees the pointer move and the
    // button go up.
    void PumpPendingEvents() override;
    // An embedded window shows its cursor in its child; the platform keeps it as well.
    void SetCursor(kit_window window, kit_cursor cursor) override;
    // While a window is embedded the clipboard is X's CLIPBOARD selection, which our child owns after a
    // copy; reading asks the owner, takes a large text's parts up to 256 KiB and gives up (an empty paste)
    // after 2 s without the whole. Main thread for X; elsewhere, or with no window embedded, the platform's
    // own clipboard.
    void SetClipboardText(const char* text) override;
    PString GetClipboardText() override;
    // Inside a host the message boxes are zenity's (the host's window stays usable behind it); without an
    // embedded window, or without zenity, the platform's own.
    int32_t ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                           const char* text) override;

    // Files dragged out of an embedded window or one of our top-level ones reach other programs by XDND.
    bool CanDragOut(kit_window source) override;
    std::unique_ptr<ExternalDrag> StartExternalDrag(kit_window source,
                                                    const std::vector<std::string>& paths) override;
    // A drag's picture follows the pointer in a window of its own on the host's display (x11_drag_image).
    std::unique_ptr<DragImageWindow> ShowDragImage(kit_window source, const uint32_t* pixels, int32_t width,
                                                   int32_t height, int32_t x, int32_t y) override;
    // Why the last drop onto an embedded window was refused; empty after one that was taken.
    std::string LastDropRefusal();
    // What the child's _XEMBED_INFO property says: the protocol's version and, while the window is shown,
    // its "mapped" flag.
    static constexpr long kXEmbedVersion = 0;
    static constexpr long kXEmbedMapped = 1;
    // The XEmbed messages of its protocol that we read or send.
    static constexpr long kXEmbedEmbeddedNotify = 0;
    static constexpr long kXEmbedWindowActivate = 1;
    static constexpr long kXEmbedWindowDeactivate = 2;
    static constexpr long kXEmbedRequestFocus = 3;
    static constexpr long kXEmbedFocusIn = 4;
    static constexpr long kXEmbedFocusOut = 5;

private:
    struct embed_record
    {
        unsigned long child = 0;
        unsigned long parent = 0;
        X11RunLoopLink* link = nullptr;
        // For double clicks: the last press's time, place and count.
        unsigned long lastPressTime = 0;
        int32_t lastPressX = -100;
        int32_t lastPressY = -100;
        uint32_t lastPressButton = 0;
        int32_t clicks = 0;
        // The host's window that told us, by XEmbed, that it embeds ours (0 for a host that does not speak
        // XEmbed): it keeps the keyboard focus of its top-level window and hands on the keys while it gives
        // ours the focus.
        unsigned long embedder = 0;
        // What its messages last said: whether it gives our window its focus, and whether its window is
        // the active one.
        bool embedderFocus = false;
        bool embedderActive = false;
        // Set by the first click into the window: from then on it keeps the keyboard while the embedder
        // gives it the focus (until then the host's shortcuts work in its window as they always did).
        bool clickedInto = false;
        // A top-level window's: the request number of our last move of it. The server's notices of where
        // it is that come from before that move are stale.
        unsigned long moveSerial = 0;
    };

    // The X cursor of one of our cursors, made on first use; 0 when X cannot make it. Under fXMutex.
    unsigned long XCursorLocked(kit_cursor cursor);
    void ApplyCursorLocked(kit_window window, const embed_record& record);
    // Our child that owns the clipboard, or any embedded child when none does; 0 without one.
    unsigned long ClipboardWindowLocked();
    void AnswerSelectionRequestLocked(const void* request);
    void SetXEmbedInfoLocked(unsigned long child, bool mapped);
    // One XEmbed message to the embedder's window.
    void SendXEmbedLocked(unsigned long embedder, long message, unsigned long time);
    // Follows one XEmbed message of the embedder; true when it changed our window's focus.
    bool TakeXEmbedLocked(embed_record& record, long message, unsigned long embedder);
    // X's focus on our child, which from then on keeps it while its embedder gives it the focus; an embedded
    // child's embedder is asked for its focus at the time (an X timestamp, or CurrentTime).
    void TakeKeyboardFocusLocked(embed_record& record, bool embedded, unsigned long time);
    // Takes X's keyboard focus for a child clicked into while its embedder gives it the focus in its active
    // window and the focus is elsewhere in the host's window; true when it did.
    bool HoldEmbedderFocusLocked(embed_record& record);
    // The child of the root that holds an X window (the window itself for a top-level one); 0 when X tells
    // none.
    unsigned long TopLevelOfLocked(unsigned long window);
    // The window events a finished drop onto the window makes.
    void TakeDropLocked(kit_window window, const embed_record& record, const xdnd::drop_result& drop,
                        std::vector<kit_event>* events);
    void ShowTopLevelLocked(kit_window window);
    // Moves the top-level X window of a window back inside the work area with the window manager's frame
    // around it (with ask, a frame not known yet is asked for first); the point the frame's top-left corner
    // is asked to go to. Under fXMutex.
    PPoint KeepTopLevelInsideLocked(kit_window window, unsigned long top, bool ask);
    // WorkArea's answer on the open display, under fXMutex. For parent 0, a valid frame (a window with its
    // frame, in root coordinates) picks the monitor it is on.
    PRect WorkAreaLocked(uint64_t parent, const PRect& frame = PRect());
    // Follows a move of one of our top-level windows that the window manager or another program made, as
    // the server's notice tells it. Under fXMutex.
    void FollowTopLevelMoveLocked(kit_window window, const embed_record& record, const void* configure);
    void DestroyTopLevelLocked(kit_window window);
    // The record of our X window (embedded child or top-level) that an event names; null for another.
    embed_record* RecordOfLocked(unsigned long xWindow, kit_window* window);
    // The embedded child or the top-level window that shows the window; null when none does.
    const embed_record* ShownRecordLocked(kit_window window) const;
    // The host's top-level window around the first embedded window's parent; 0 when none is known.
    unsigned long HostTopLevelLocked();
    // Follows the mapping of the host's top-level window (a host may hide its window for the editor
    // without taking the view away): our top-level windows, its dialogs, go and come back with it.
    void WatchHostTopLevelLocked();
    void FollowHostMappingLocked(bool mapped);
    // Moves the window's frame to where its child is on the screen.
    void FollowChildPositionLocked(kit_window window, int32_t rootX, int32_t rootY);
    bool OpenDisplayLocked();
    void CloseDisplayLocked();
    void Wake();
    void WakeLocked();
    // Delivers the X events that arrived, behind those a local loop read ahead and left queued.
    void HandleXEvents();
    // Queues the X events that arrived behind those already queued, for a loop of the main thread.
    void PostXEvents();
    // The X events that arrived, as our windows' events (those that need no answer from a window are
    // handled here); under fXMutex inside.
    std::vector<kit_event> TakeXEvents();
    void UnembedLocked(kit_window window, const PDrawSurface* picture);
    // Copies the picture into an X window of the display's format at its top left; under fXMutex.
    void PutPictureLocked(unsigned long xWindow, const PDrawSurface& picture, int32_t width, int32_t height);
    // Copies a rectangle of the window's surface into its child; under fXMutex.
    void PutSurfaceLocked(kit_window window, const embed_record& record, int32_t left, int32_t top,
                          int32_t right, int32_t bottom);

    // Guards the display connection and the records: Xlib calls come from several threads (frames are
    // presented under window locks on other threads), and our connection is ours alone.
    std::recursive_mutex fXMutex;
    _XDisplay* fDisplay = nullptr;
    void* fGC = nullptr;
    int fWakeFd = -1;
    std::map<kit_window, embed_record> fEmbedded;
    std::map<kit_window, embed_record> fTopLevels;
    std::map<kit_window, bool> fPopUps;
    std::set<kit_window> fEverEmbedded;
    // The host's top-level window whose mapping we follow, and whether it is unmapped.
    unsigned long fWatchedHost = 0;
    bool fHostHidden = false;
    std::map<kit_cursor, unsigned long> fXCursors;
    // The text we offer while our child owns the CLIPBOARD selection.
    std::string fOwnClipboard;
    std::unique_ptr<xdnd::Target> fDropTarget;
    std::string fLastDropRefusal;
    unsigned long fClipboardOwner = 0;
    uint32_t fModifiers = 0;
    // The screen's size once a display told it.
    PPoint fScreenSize{0, 0};
    bool fScreenAsked = false;
};
