#pragma once

#include "platform/kit/Platform.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Windows in memory: each window is a record with a surface of its size. Nothing reaches a screen; tests set
// the pointer, run the queued main-thread jobs, look at what was asked for and read the pixels back.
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
    bool IsWindowShown(kit_window window) override;
    void RaiseWindow(kit_window window) override;
    PPoint MaximumWindowSize() override;
    PDrawSurface* GetWindowSurface(kit_window window) override;
    void RequestFrame(kit_window window, const PRect& rect) override;
    void PresentRects(kit_window window, const PRect* rects, int32_t count) override;
    bool GetMouseState(kit_window window, PPoint* where, uint32_t* buttons) override;
    kit_cursor GetSystemCursor(SystemCursor kind) override;
    kit_cursor CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                            int32_t hotY) override;
    void SetCursor(kit_window window, kit_cursor cursor) override;
    bool IsMainThread() override;
    void RunOnMainThread(std::function<void()> function) override;

    // What tests drive and read.
    void SetMouseState(kit_window window, PPoint where, uint32_t buttons);
    void SetMaximumWindowSize(PPoint size);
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
    // The window's pixels as a PNG file.
    bool SaveWindowPng(kit_window window, const char* path);

private:
    struct window_record;
    window_record* Find(kit_window window); // under fMutex

    std::mutex fMutex;
    std::map<kit_window, std::unique_ptr<window_record>> fWindows;
    kit_window fNextWindow = 1;
    std::vector<cursor_image> fCursors; // cursor n is fCursors[n - 1]
    PPoint fMaximumWindowSize{8192, 8192};
    uint32_t fMainThread = 0;
    std::deque<std::function<void()>> fJobs;
};
