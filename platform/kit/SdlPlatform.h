#pragma once

#include "platform/kit/InputSnapshot.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/Platform.h"
#include "platform/kit/ReceiverDeliveries.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

union SDL_Event;
class SdlXdndTarget;
namespace xdnd
{
struct drop_result;
}

// Windows on a desktop through SDL2. The thread that makes the platform becomes its main thread: it owns SDL
// and every native window and runs the event loop (Run or PumpEvents). Other threads may call every
// operation: queries read what the main thread last published, changes update the window's record at once and
// reach SDL through the main thread's queue, which a user event with code 2024 (carrying no pointer) wakes.
//
// SDL also runs without a display (SDL_VIDEODRIVER=dummy or offscreen), which is how tests drive this class.
class SdlPlatform : public Platform
{
public:
    // The code of the user event that wakes the loop for queued main-thread work.
    static constexpr int32_t kWakeCode = 2024;

    SdlPlatform();
    ~SdlPlatform() override;

    // Whether SDL's video started; without it no window can be made.
    bool IsAvailable() const { return fAvailable; }

    kit_window CreateWindow(const kit_window_spec& spec) override;
    void DestroyWindow(kit_window window) override;
    bool HasWindow(kit_window window) override;
    void SetWindowTitle(kit_window window, const char* title) override;
    PString GetWindowTitle(kit_window window) override;
    void SetWindowPosition(kit_window window, int32_t x, int32_t y) override;
    void SetWindowSize(kit_window window, int32_t width, int32_t height) override;
    bool GetWindowFrame(kit_window window, PRect* frame) override;
    void SetWindowSizeLimits(kit_window window, float minWidth, float maxWidth, float minHeight,
                             float maxHeight) override;
    void ShowWindow(kit_window window, bool shown) override;
    bool IsWindowShown(kit_window window) override;
    void ShowWindowWithoutKeys(kit_window window) override;
    void RaiseWindow(kit_window window) override;
    // On X11 the X server's stacking of our windows' top-level windows; no order on other video drivers.
    bool GetWindowStackingOrder(std::vector<kit_window>* bottomToTop) override;
    // X's focus on the window itself: a desktop without a window manager (where the keys follow the
    // pointer or the last window shown) gives it as one with does.
    void RequestKeyboardFocus(kit_window window) override;
    void SetWindowAlwaysOnTop(kit_window window, bool onTop) override;
    bool IsWindowAlwaysOnTop(kit_window window) override;
    bool HasKeyboardFocus(kit_window window) override;
    bool GrabPointer(kit_window window) override;
    void ReleasePointer(kit_window window) override;
    kit_window PointerGrabWindow() override;
    PPoint MaximumWindowSize() override;
    // The work area of the monitor the window (with its frame) is on now, from the monitors the desktop last
    // told on the main thread; the first display's until a window has shown.
    PRect WindowWorkArea(kit_window window) override;
    window_frame_extents WindowFrameExtents(kit_window window) override;
    void SetPresentDriver(uint8_t driver) override;
    PDrawSurface* GetWindowSurface(kit_window window) override;
    bool ResizeWindowSurface(kit_window window, int32_t width, int32_t height) override;
    void RequestFrame(kit_window window, const PRect& rect) override;
    void PresentRects(kit_window window, const PRect* rects, int32_t count) override;
    bool GetMouseState(kit_window window, PPoint* where, uint32_t* buttons) override;
    bool GetScreenMouseState(kit_window window, PPoint* where, uint32_t* buttons) override;
    uint32_t GetModifiers() override;
    void SetWindowEvents(kit_window window, PlatformWindowEvents* events) override;
    kit_cursor GetSystemCursor(SystemCursor kind) override;
    kit_cursor CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                            int32_t hotY) override;
    void SetCursor(kit_window window, kit_cursor cursor) override;
    kit_cursor CreateTranslucentCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                       int32_t hotY) override;
    void DestroyCursor(kit_cursor cursor) override;
    int32_t ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                           const char* text) override;
    void SetClipboardText(const char* text) override;
    PString GetClipboardText() override;
    void StartTextInput(kit_window window) override;
    void StopTextInput(kit_window window) override;
    bool IsMainThread() override;
    void RunOnMainThread(std::function<void()> function) override;

    // On the main thread: handles the events that arrived, waiting up to timeoutMs for the first (0 does not
    // wait), then the queued main-thread work and the frames asked for. The number of SDL events handled.
    int32_t PumpEvents(int32_t timeoutMs);
    void PumpPendingEvents() override;
    // Pumps until Quit is called.
    void Run() override;
    // Ends Run; any thread.
    void Quit() override;
    void RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                       const std::function<bool()>& done) override;
    void WakeNestedLoop() override { Wake(); }
    // On X11 (asked of SDL with SDL_GetWindowWMInfo) the files go out by XDND; elsewhere null.
    bool CanDragOut(kit_window source) override;
    std::unique_ptr<ExternalDrag> StartExternalDrag(kit_window source,
                                                    const std::vector<std::string>& paths) override;
    // On X11 the picture's own window (x11_drag_image); elsewhere null.
    std::unique_ptr<DragImageWindow> ShowDragImage(kit_window source, const uint32_t* pixels, int32_t width,
                                                   int32_t height, int32_t x, int32_t y) override;

    // Whether SDL has the native window above the others; false without one. Main thread.
    bool NativeAlwaysOnTop(kit_window window);
    // SDL's id of the window's native window (events pushed for it carry it); 0 while it has none.
    uint32_t NativeWindowId(kit_window window);
    // A pixel of the native window's shown surface as opaque ARGB; false outside it or without one. Main
    // thread.
    bool ReadPresentedPixel(kit_window window, int32_t x, int32_t y, uint32_t* argb);

private:
    struct window_record;
    struct cursor_record;

    // SDL's video and events, with a named display asked again a few times when it refuses at first.
    static bool StartVideo();
    window_record* Find(kit_window window); // under fMutex
    // Main thread, under fMutex: the record's minimum to its native window, when it is a new one.
    void ApplyMinimumSize(window_record& record);
    // Reads the window's frame and the desktop's monitors; with ask, a frame not known yet is asked for.
    // Main thread, under fMutex.
    void ReadPlacement(window_record& record, bool ask);
    // Reads the monitors with their work areas: X's through a window's native window on X11 (any window's;
    // null for none), SDL's displays on another video driver. Main thread, under fMutex.
    void ReadMonitors(window_record* any);
    // Moves the native window's client area to the point. Main thread, under fMutex.
    void MoveNative(window_record& record, int32_t x, int32_t y);
    // Runs the function at once on the main thread, else queues it there.
    void OnMain(std::function<void()> function);
    void Wake();
    void RunJobs();
    void RunFrames();
    void HandleEvent(SDL_Event& event);
    // A press, release or move the root pointer grab reported, as an event of the grabbing window: false when
    // the event is none of those (out.window stays 0 for one that is dropped).
    bool TranslateGrabbedPointer(const SDL_Event& event, kit_event& out);
    void Deliver(const kit_event& event);
    void MakeNativeWindow(kit_window window);
    void PresentNow(kit_window window, std::vector<PRect> rects);
    // Main thread, under fMutex: the rectangles of the surface to the window's GL texture, and the texture
    // to the screen.
    void PresentThroughRenderer(window_record& record, const std::vector<PRect>& rects);
    // Shows the rectangles from the surface's shared segment, which the X server reads itself; false when the
    // window is not shown that way.
    bool PresentShared(window_record& record, const std::vector<PRect>& rects);
    void ApplyCursor(kit_cursor cursor);
    // The point in the window where another program's files were let go: where its drag last told the window
    // it was, else the pointer as the desktop tells it; false where neither is known.
    bool DropPointer(kit_window window, PPoint* where);
    // Hands what other programs' drags did over our windows (XDND on X11) to the windows. Main thread.
    void TakeDrops();
    void DeliverDrop(kit_window window, PPoint where, const xdnd::drop_result& drop);
    kit_cursor MakeImageCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                               int32_t hotY, bool translucent);

    bool fAvailable = false;
    // The X11 driver: windows draw into memory the server can read (WindowSurface::SetShared).
    bool fSharedSurfaces = false;
    uint32_t fMainThread = 0;
    uint32_t fWakeType = 0;
    std::atomic<bool> fWakePending{false};
    std::atomic<bool> fQuit{false};
    std::atomic<kit_window> fGrab{0};
    // Main thread only.
    std::function<bool(const kit_event&)> fFilter;

    std::mutex fMutex;
    ReceiverDeliveries fDeliveries; // under fMutex
    std::map<kit_window, std::unique_ptr<window_record>> fWindows;
    std::map<uint32_t, kit_window> fByNativeId;
    kit_window fNextWindow = 1;
    std::vector<std::unique_ptr<cursor_record>> fCursors; // cursor n is fCursors[n - 1]
    std::deque<std::function<void()>> fJobs;
    PPoint fMaximumWindowSize{8192, 8192};
    // The desktop's monitors as last read (under fMutex): a window's work area is its monitor's.
    std::vector<monitor_area> fMonitors;
    std::atomic<uint8_t> fPresentDriver{kSurfacePresent};
    PString fClipboard;
    InputSnapshot fInput;
    // The server's Caps Lock (sdl_x11::CapsLockState) and when it was last asked (steady clock, µs).
    std::atomic<int> fCapsLockState{-1};
    std::atomic<int64_t> fCapsLockAskedAt{INT64_MIN / 2};
    // Files of a drop that is still arriving, one SDL event per file.
    kit_window fDropWindow = 0;
    std::vector<PString> fDropFiles;
    // Takes other programs' drags on X11, made with the first window (main thread only).
    std::unique_ptr<SdlXdndTarget> fDropTarget;
    // Where another program's drag over one of our windows last said it was, in root coordinates.
    kit_window fDragWindow = 0;
    int32_t fDragRootX = 0;
    int32_t fDragRootY = 0;
};
