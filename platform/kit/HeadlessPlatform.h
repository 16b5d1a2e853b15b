#pragma once

#include "platform/kit/InputSnapshot.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/Platform.h"
#include "platform/kit/ReceiverDeliveries.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Windows in memory: each window is a record with a surface and a "screen" that presenting copies into.
// Nothing reaches a display; tests inject input events, set the pointer, answer message boxes, run the
// queued main-thread jobs and the frames, look at what was asked for and read the pixels back.
class HeadlessPlatform : public Platform
{
public:
    struct cursor_image
    {
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        int32_t hotX = 0;
        int32_t hotY = 0;
        SystemCursor system = SystemCursor::Arrow;
        bool isSystem = false;
        bool translucent = false;
        bool destroyed = false;
    };

    // The calling thread becomes the main thread.
    HeadlessPlatform();
    ~HeadlessPlatform() override;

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
    // Focus here changes only by injected events, so either showing leaves the keys where they are; the
    // window remembers which of the two showed it last.
    void ShowWindowWithoutKeys(kit_window window) override;
    bool IsWindowShown(kit_window window) override;
    // Puts the window on top; making a window and showing a hidden one do too, as on a desktop.
    void RaiseWindow(kit_window window) override;
    // Every window, hidden ones too; those kept on top above the rest.
    bool GetWindowStackingOrder(std::vector<kit_window>* bottomToTop) override;
    // Only counted: there is no desktop to give the focus.
    void RequestKeyboardFocus(kit_window window) override;
    void SetWindowAlwaysOnTop(kit_window window, bool onTop) override;
    bool IsWindowAlwaysOnTop(kit_window window) override;
    bool HasKeyboardFocus(kit_window window) override;
    bool GrabPointer(kit_window window) override;
    void ReleasePointer(kit_window window) override;
    kit_window PointerGrabWindow() override;
    PPoint MaximumWindowSize() override;
    window_frame_extents WindowFrameExtents(kit_window window) override;
    PDrawSurface* GetWindowSurface(kit_window window) override;
    bool ResizeWindowSurface(kit_window window, int32_t width, int32_t height) override;
    void RequestFrame(kit_window window, const PRect& rect) override;
    void PresentRects(kit_window window, const PRect* rects, int32_t count) override;
    bool GetMouseState(kit_window window, PPoint* where, uint32_t* buttons) override;
    bool GetScreenMouseState(kit_window window, PPoint* where, uint32_t* buttons) override;
    uint32_t GetModifiers() override;
    void SetWindowEvents(kit_window window, PlatformWindowEvents* events) override;
    int32_t ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                           const char* text) override;
    void SetClipboardText(const char* text) override;
    PString GetClipboardText() override;
    void StartTextInput(kit_window window) override;
    void StopTextInput(kit_window window) override;
    kit_cursor GetSystemCursor(SystemCursor kind) override;
    kit_cursor CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                            int32_t hotY) override;
    void SetCursor(kit_window window, kit_cursor cursor) override;
    kit_cursor CreateTranslucentCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                       int32_t hotY) override;
    void DestroyCursor(kit_cursor cursor) override;
    bool IsMainThread() override;
    void RunOnMainThread(std::function<void()> function) override;
    void PumpPendingEvents() override;
    // Runs the main-thread jobs, the posted events and the frames until Quit; between them it sleeps until
    // something arrives.
    void Run() override;
    void Quit() override;
    // Besides the loop's own ending, a nested loop that has waited kNestedIdleLimitMs for anything to arrive
    // ends: a test whose script runs short fails instead of hanging.
    void RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                       const std::function<bool()>& done) override;
    void WakeNestedLoop() override;
    static constexpr int32_t kNestedIdleLimitMs = 10000;
    int32_t CountPostedEvents();

    struct message_box_record
    {
        MessageBoxIcon icon = MessageBoxIcon::Information;
        MessageBoxButtons buttons = MessageBoxButtons::OK;
        PString caption;
        PString text;
    };

    // What tests drive and read.
    // Delivers an input event as the SDL pump delivers one of SDL's, on the calling thread (the main one).
    void Inject(const kit_event& event);
    // Queues an input event as one that arrives while the main thread is busy: PumpPendingEvents, Run or
    // DeliverPostedEvents delivers it. Any thread.
    void Post(const kit_event& event);
    // Delivers every posted event; the number delivered.
    int32_t DeliverPostedEvents();
    // Runs the frame of each window that asked for one (forgetting the request); the number run.
    int32_t RunFrames();
    void SetMouseState(kit_window window, PPoint where, uint32_t buttons);
    void SetModifiers(uint32_t mask);
    // The answers the next message boxes give, in order; a box without one gives -1 (closed).
    void AnswerMessageBoxes(std::vector<int32_t> answers);
    std::vector<message_box_record> ShownMessageBoxes();
    bool IsTextInputOn(kit_window window);
    // A pixel of what was presented last (the surface as it stood at its last present); false outside it.
    bool ReadPresentedPixel(kit_window window, int32_t x, int32_t y, uint32_t* argb);
    void SetMaximumWindowSize(PPoint size);
    // A window manager that frames every window so (all 0 by default: none).
    void SetFrameExtents(window_frame_extents extents);
    // Runs the queued main-thread jobs on the calling thread; the number run.
    int32_t RunMainThreadJobs();
    // The bounding box of the frames asked for since the last call (invalid when none), and forgets it.
    PRect TakeRequestedFrame(kit_window window);
    int32_t CountFrameRequests(kit_window window);
    int32_t CountPresented(kit_window window);
    kit_cursor CursorOf(kit_window window);
    // A copy of the cursor's record; false for an unknown cursor.
    bool GetCursorImage(kit_cursor cursor, cursor_image* out);
    void GetWindowSizeLimits(kit_window window, float* minWidth, float* maxWidth, float* minHeight,
                             float* maxHeight);
    // Whether the window's last showing was one that leaves the keyboard where it is.
    bool ShownWithoutKeys(kit_window window);
    // How many grabs of the pointer were taken so far.
    int32_t CountPointerGrabs();
    // How often the window asked for the keyboard focus so far.
    int32_t CountKeyboardFocusRequests(kit_window window);

private:
    struct window_record;
    window_record* Find(kit_window window); // under fMutex

    std::mutex fMutex;
    ReceiverDeliveries fDeliveries; // under fMutex
    std::map<kit_window, std::unique_ptr<window_record>> fWindows;
    // The pixel buffers of the last window destroyed, for the next window of the same size (under fMutex):
    // tests and fuzz targets make a window after another, and a fresh buffer of a window's size is mapped,
    // faulted in page by page and unmapped again each time.
    std::vector<uint32_t> fSpareSurface;
    std::vector<uint32_t> fSpareScreen;
    kit_window fNextWindow = 1;
    uint64_t fRaises = 0;               // under fMutex
    std::vector<cursor_image> fCursors; // cursor n is fCursors[n - 1]
    PPoint fMaximumWindowSize{8192, 8192};
    window_frame_extents fFrameExtents;
    uint32_t fMainThread = 0;
    std::deque<std::function<void()>> fJobs;
    std::deque<kit_event> fPosted;
    std::condition_variable fArrived;
    bool fQuit = false;
    bool fNestedWake = false;
    // Main thread only.
    std::function<bool(const kit_event&)> fFilter;
    InputSnapshot fInput;
    std::deque<int32_t> fAnswers;
    std::vector<message_box_record> fBoxes;
    PString fClipboard;
    kit_window fGrab = 0;
    int32_t fGrabsTaken = 0;
};
