#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PDrawSurface;
class PlatformWindowEvents;

// Names one native window of a platform; 0 names none.
using kit_window = uint32_t;
// Names one cursor made by a platform; 0 names none (the platform's default arrow).
using kit_cursor = uint32_t;

// The system cursors a window can show besides the ones made from images.
enum class SystemCursor
{
    Arrow,
    SizeWE,
    SizeNS,
    SizeAll,
    Wait,
};

// The look of a message box and the buttons it offers. The answer is the index of the chosen button in the
// order the name gives (OK 0, Cancel 1; Yes 0, No 1, Cancel 2), or -1 when the box was closed otherwise or
// could not be shown.
enum class MessageBoxIcon
{
    Information,
    Warning,
    Error,
    Question,
};
enum class MessageBoxButtons
{
    OK,
    OKCancel,
    YesNo,
    YesNoCancel,
};

struct kit_window_spec
{
    PString title;
    // Screen position; a negative coordinate leaves the placement to the platform.
    int32_t x = -1;
    int32_t y = -1;
    int32_t width = 100;
    int32_t height = 100;
    // The native window of a host the window is embedded into; 0 for a top-level window.
    uint64_t parentHandle = 0;
    // A pop-up menu window: no frame, above the others, not in the task bar, not resizable.
    bool popUp = false;
};

struct kit_event;

// How far the window manager's frame (title bar and borders) reaches past a window's client area on each
// side, in native units; all 0 without a window manager or for a frameless window.
struct window_frame_extents
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Where a window's client area goes so that, with its frame around it, it lies inside the area: it moves
// only as far as it must. A frame larger than the area keeps its top-left corner in it, so that the title bar
// stays within reach. An invalid area leaves the window where it is.
PPoint KeepFrameInsideArea(const PRect& client, const window_frame_extents& extents, const PRect& area);

// One monitor of the desktop, in screen coordinates: where it lies, and the part of it windows may take (the
// monitor without the desktop's panels).
struct monitor_area
{
    PRect bounds;
    PRect workArea;
};
// The monitors with their work areas, from their bounds and the one work area a desktop names for all of
// them together: each monitor's part of that area, or the whole monitor where the area misses it (or is
// invalid).
std::vector<monitor_area> MonitorAreas(const std::vector<PRect>& bounds, const PRect& desktopArea);
// The work area of the monitor a window's frame is on now: the one holding the frame's centre, else the one
// it overlaps most, else the nearest (a window left where a monitor has gone). Invalid without monitors.
PRect MonitorWorkArea(const PRect& frame, const std::vector<monitor_area>& monitors);

// How a drag of files to another program's window stands.
enum class external_drag_state
{
    Running,
    // The other program took the files.
    Dropped,
    // It refused them, the button went up over no taker, or the taker fell silent.
    Refused,
};

// A drag of files that reaches other programs' windows while the pointer is outside ours. The drag loop asks
// it for one step at a time; a step never waits for the other program.
class ExternalDrag
{
public:
    virtual ~ExternalDrag() = default;
    // overOurWindows: the pointer is over one of our windows, where the in-process drag serves it; released:
    // the button has gone up. Once released, steps go on until the result is no longer Running.
    virtual external_drag_state Step(bool overOurWindows, bool released) = 0;
};

// The picture of what is being dragged, in a window of its own that follows the pointer: above every window,
// sized to the picture, and letting the pointer through to the windows under it. Destroying it hides it.
class DragImageWindow
{
public:
    virtual ~DragImageWindow() = default;
    // Puts the picture's top-left corner at the screen point.
    virtual void MoveTo(int32_t x, int32_t y) = 0;
};

// What keeps using a platform besides its windows' events (a window's timers and tick thread, which post to
// it from threads of their own): told when the platform ends, so that none of it reaches the platform
// afterwards.
class PlatformUser
{
public:
    virtual ~PlatformUser() = default;

    // On the thread that destroys the platform, before any of it goes. The user stops whatever would still
    // call the platform and forgets it; it must not call the platform from here, nor take itself out.
    virtual void OnPlatformEnding() = 0;
};

// The users of one platform. Shared with them, it outlives the platform: a user that goes after its platform
// (a plug-in's window that its host still held when it unloaded the module, which ends our platform) still
// takes itself out here.
class PlatformUsers
{
public:
    // False once the platform has ended: the user then must not use it.
    bool Add(PlatformUser* user);
    // While the platform's end is telling this user, waits until it has; afterwards the user is never told.
    // Any thread but the one telling it.
    void Remove(PlatformUser* user);
    // Tells every user, once, one after the other, and refuses later additions. Later calls do nothing.
    void End();

private:
    std::mutex fMutex;
    std::condition_variable fTold;
    std::vector<PlatformUser*> fUsers; // guarded by fMutex; those not told yet
    PlatformUser* fTelling = nullptr;  // guarded by fMutex
    bool fEnded = false;               // guarded by fMutex
};

// What windows need of the screen: native windows with a 32-bit ARGB surface that the window layer paints in
// software, the pointer and the cursors. Sizes are native units (element sizes divided by the UI scale).
//
// Native windows belong to the platform's main thread: a call from another thread that changes a window is
// handed to it (RunOnMainThread) by the caller, except for the queries, which any thread may make.
class Platform
{
public:
    virtual ~Platform() { EndUsers(); }

    // The platform windows use unless they are given another; null until one is installed.
    static Platform* Current();
    static void SetCurrent(Platform* platform);

    // A new hidden window, or 0 when none can be made.
    virtual kit_window CreateWindow(const kit_window_spec& spec) = 0;
    virtual void DestroyWindow(kit_window window) = 0;
    virtual bool HasWindow(kit_window window) = 0;

    virtual void SetWindowTitle(kit_window window, const char* title) = 0;
    virtual PString GetWindowTitle(kit_window window) = 0;
    virtual void SetWindowPosition(kit_window window, int32_t x, int32_t y) = 0;
    // Resizes the window and grows its surface when it no longer covers the window; the surface's old pixels
    // are kept where they still fit.
    virtual void SetWindowSize(kit_window window, int32_t width, int32_t height) = 0;
    // The window's frame on the screen; false for an unknown window.
    virtual bool GetWindowFrame(kit_window window, PRect* frame) = 0;
    // Limits of a window the user resizes; a negative value leaves that side unlimited.
    virtual void SetWindowSizeLimits(kit_window window, float minWidth, float maxWidth, float minHeight,
                                     float maxHeight) = 0;
    virtual void ShowWindow(kit_window window, bool shown) = 0;
    // Shows the window and leaves the keyboard with the window that has it: a desktop would otherwise give
    // the keys to the new window, away from a notice waiting for its Return. Where showing never moves the
    // keyboard, as ShowWindow.
    virtual void ShowWindowWithoutKeys(kit_window window) { ShowWindow(window, true); }
    virtual bool IsWindowShown(kit_window window) = 0;
    virtual void RaiseWindow(kit_window window) = 0;
    // This platform's windows as the desktop stacks them, the bottom one first (hidden ones may be left out).
    // False, leaving the list empty, where the platform knows no order. Main thread.
    virtual bool GetWindowStackingOrder(std::vector<kit_window>* bottomToTop)
    {
        if (bottomToTop != nullptr) bottomToTop->clear();
        return false;
    }
    // Asks the desktop, or the host whose window holds the window, for the keyboard focus, without raising
    // the window: the pointer coming into it may ask as well as a click. Any thread.
    virtual void RequestKeyboardFocus(kit_window window) = 0;
    // Keeps the window above the other windows of the desktop (or lets it go back among them). The window
    // keeps the choice and gives it to its native window whenever that exists, also when it is made later.
    virtual void SetWindowAlwaysOnTop(kit_window window, bool onTop) = 0;
    virtual bool IsWindowAlwaysOnTop(kit_window window) = 0;
    // Whether the window has the keyboard focus, as the main thread last heard from the desktop; any thread.
    virtual bool HasKeyboardFocus(kit_window window) = 0;
    // While the pointer is grabbed, every press and move on the desktop, also over other programs' windows,
    // arrives at our windows (a press outside closes a menu), at the point relative to the window that
    // reports it. False when the desktop refuses. One grab at a time; releasing a window that holds none
    // does nothing. Main thread.
    virtual bool GrabPointer(kit_window window) = 0;
    virtual void ReleasePointer(kit_window window) = 0;
    // The window holding the grab; 0 when none does.
    virtual kit_window PointerGrabWindow() = 0;
    // The largest window the screen allows.
    virtual PPoint MaximumWindowSize() = 0;
    // The work area (the monitor without the desktop's panels) of the monitor the window is on now, in screen
    // coordinates: where the window with its frame belongs. Any thread.
    virtual PRect WindowWorkArea(kit_window window)
    {
        (void)window;
        const PPoint size = MaximumWindowSize();
        return PRect(0, 0, size.x, size.y);
    }
    // The window manager's frame around the window as last heard from the desktop. Any thread.
    virtual window_frame_extents WindowFrameExtents(kit_window window)
    {
        (void)window;
        return {};
    }
    // How the windows made from now on bring their pixels to the screen: kSurfacePresent through the
    // window's own software surface, kOpenGLPresent as an OpenGL texture drawn by the desktop's GL driver
    // (a window whose GL renderer cannot be made uses its surface). The pixels are the same either way.
    static constexpr uint8_t kSurfacePresent = 0;
    static constexpr uint8_t kOpenGLPresent = 3;
    virtual void SetPresentDriver(uint8_t driver) { (void)driver; }

    // The window's surface in pixels, (0, 0) at its top-left; null for an unknown window. It stays valid
    // until the window is resized or destroyed; callers paint it under their window lock. It may be larger
    // than the window: it only grows, so that shrinking and growing back costs no allocation.
    virtual PDrawSurface* GetWindowSurface(kit_window window) = 0;
    // Makes the surface at least width x height pixels. False when the size is refused or cannot be
    // allocated; the surface is then empty (0 x 0) until a later call succeeds.
    virtual bool ResizeWindowSurface(kit_window window, int32_t width, int32_t height) = 0;
    // Asks for a frame that shows at least the rectangle (pixels).
    virtual void RequestFrame(kit_window window, const PRect& rect) = 0;
    // Shows already painted rectangles of the surface at once.
    virtual void PresentRects(kit_window window, const PRect* rects, int32_t count) = 0;

    // The pointer in window pixels and the pressed buttons (1 primary, 2 secondary, 4 middle) as the main
    // thread last saw them; any thread may ask. False, with both outputs set to zero, for an unknown window.
    virtual bool GetMouseState(kit_window window, PPoint* where, uint32_t* buttons) = 0;
    // The same pointer on the screen: relative to where the window stood when the pointer last moved.
    virtual bool GetScreenMouseState(kit_window window, PPoint* where, uint32_t* buttons) = 0;
    // The modifier mask (key_modifier bits) as the main thread last saw it; any thread may ask.
    virtual uint32_t GetModifiers() = 0;

    // Who hears the window's input, size changes, close requests and frames (on the main thread); null
    // for nobody. The receiver must outlive the window or be taken away first.
    virtual void SetWindowEvents(kit_window window, PlatformWindowEvents* events) = 0;

    // A box on the calling thread, owned by no window (a worker may ask while the main thread is busy).
    virtual int32_t ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                   const char* text) = 0;

    virtual void SetClipboardText(const char* text) = 0;
    virtual PString GetClipboardText() = 0;

    // Between the two, typed text arrives as text input besides the keys.
    virtual void StartTextInput(kit_window window) = 0;
    virtual void StopTextInput(kit_window window) = 0;

    // Cursors live as long as the platform.
    virtual kit_cursor GetSystemCursor(SystemCursor kind) = 0;
    // A cursor from 32-bit ARGB pixels (top row first): pixels with alpha 0 are transparent, all others
    // opaque. 0 when it cannot be made.
    virtual kit_cursor CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                    int32_t hotY) = 0;
    virtual void SetCursor(kit_window window, kit_cursor cursor) = 0;
    // A cursor that keeps the pixels' alpha (a drag image shown see-through); as CreateCursor otherwise.
    virtual kit_cursor CreateTranslucentCursor(const uint32_t* pixels, int32_t width, int32_t height,
                                               int32_t hotX, int32_t hotY) = 0;
    // Frees a cursor made from pixels; its id is not given out again. A window still showing it goes back
    // to the default arrow. System cursors and unknown ids are left alone.
    virtual void DestroyCursor(kit_cursor cursor) = 0;

    // The thread that owns the native windows.
    virtual bool IsMainThread() = 0;
    // Runs the function on the main thread: at once when called there, else queued to it.
    virtual void RunOnMainThread(std::function<void()> function) = 0;

    // On the main thread, inside a local mouse loop: handles up to 20 input events that arrived, stopping
    // before a button press, which stays queued with everything after it. Pointer moves only update the
    // pointer that GetMouseState reports; they are not delivered.
    virtual void PumpPendingEvents() = 0;
    // The main thread's event loop: runs until Quit. Main thread only.
    virtual void Run() = 0;
    // A loop inside the main thread's loop (a menu being tracked): runs the main-thread jobs, the input and
    // the frames until done() is true or Quit is called; a Quit also ends the outer loop afterwards. While it
    // runs, every input event of every window goes to the filter first, after the pointer and modifier
    // snapshot has taken it; the filter returns true when it took the event, else the window gets it. Input
    // that arrives after done() turned true stays queued for the outer loop. Main thread only.
    virtual void RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                               const std::function<bool()>& done) = 0;
    // Wakes a nested loop so that it looks at done() again; any thread.
    virtual void WakeNestedLoop() = 0;
    // Ends Run; any thread.
    virtual void Quit() = 0;

    // Whether a drag from the window can reach other programs' windows (asked before anything is written for
    // one). Main thread.
    virtual bool CanDragOut(kit_window /*source*/) { return false; }
    // A drag of the files from the window to other programs' windows; null where the platform has no
    // desktop drag and drop. Main thread.
    virtual std::unique_ptr<ExternalDrag> StartExternalDrag(kit_window /*source*/,
                                                            const std::vector<std::string>& /*paths*/)
    {
        return nullptr;
    }

    // Shows a drag's picture (32-bit ARGB with straight alpha, top row first) with its top-left corner at the
    // screen point; null where the platform has no such window (the drag's cursor then carries the picture).
    // Main thread.
    virtual std::unique_ptr<DragImageWindow> ShowDragImage(kit_window /*source*/, const uint32_t* /*pixels*/,
                                                           int32_t /*width*/, int32_t /*height*/,
                                                           int32_t /*x*/, int32_t /*y*/)
    {
        return nullptr;
    }

    // Tells platforms apart over the process's life: no two get the same serial, even at one address, so a
    // record of something made by a platform that has gone is never taken for the new one's.
    uint64_t Serial() const { return fSerial; }

    // Who is told when this platform ends; a user keeps the pointer to take itself out, also after the end.
    const std::shared_ptr<PlatformUsers>& Users() const { return fUsers; }

protected:
    // Every platform's destructor calls this first, while all of the platform still works: a user's thread
    // that posts to it at that moment is waited for. (The base's destructor calls it too, for a platform that
    // did not, but by then the derived part is gone.)
    void EndUsers() { fUsers->End(); }

private:
    static uint64_t NextSerial();
    const uint64_t fSerial = NextSerial();
    const std::shared_ptr<PlatformUsers> fUsers = std::make_shared<PlatformUsers>();
};

// The modifier mask of the current platform; 0 without one.
uint32_t GetModifiers();
