#include "platform/kit/SdlPlatform.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlKeys.h"
#include "platform/kit/SdlX11Events.h"
#include "platform/kit/SdlXdnd.h"
#include "platform/kit/WindowSurface.h"
#include "platform/kit/X11ErrorHandler.h"
#include "platform/kit/X11SelectionReader.h"
#include "platform/kit/ZenityMessageBox.h"
#include "platform/os/OsThread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

struct SdlPlatform::window_record
{
    SDL_Window* native = nullptr; // main thread only
    // With the GL present: its renderer and the texture the surface is copied into (main thread only).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    uint32_t nativeId = 0;
    PString title;
    int32_t x = -1;
    int32_t y = -1;
    int32_t width = 0;
    int32_t height = 0;
    float limits[4] = {-1, -1, -1, -1};
    // The minimum the native window was last given (0: none yet).
    int shownMinimum[2] = {0, 0};
    bool shown = false;
    WindowSurface surface;
    bool frameRequested = false;
    std::vector<PRect> toPresent;
    kit_cursor cursor = 0;
    PlatformWindowEvents* events = nullptr;
    bool textInput = false;
    bool popUp = false;
    bool alwaysOnTop = false;
    bool keyboardFocus = false;
    // A pop-up's: the window that had the keys when it opened, which gets them back when it goes.
    kit_window keysBack = 0;
};

struct SdlPlatform::cursor_record
{
    bool isSystem = false;
    bool destroyed = false;
    SystemCursor system = SystemCursor::Arrow;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    SDL_Cursor* native = nullptr; // made on the main thread when first shown
};

namespace
{
uint32_t SdlKitButton(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_RIGHT:
        return 4;
    default:
        return 0;
    }
}

SDL_SystemCursor SdlSystemCursor(SystemCursor kind)
{
    switch (kind)
    {
    case SystemCursor::SizeWE:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::SizeNS:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursor::SizeAll:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursor::Wait:
        return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::Arrow:
        break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}
} // namespace

// An X server busy with many clients refuses a connection now and then (its queue of waiting connections is
// full, or it resets one it could not take): a display that is named is asked again for a few seconds before
// the program gives up, as a desktop still starting or swamped for a moment is no missing display.
bool SdlPlatform::StartVideo()
{
    const char* display = std::getenv("DISPLAY");
    const bool named = display != nullptr && *display != 0;
    constexpr int kTries = 25;
    for (int attempt = 1;; ++attempt)
    {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
        if (!named || attempt == kTries) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(40 * attempt, 250)));
    }
}

SdlPlatform::SdlPlatform() : fMainThread(vq::os::OsThread::CurrentThreadId())
{
    // The program handles its own signals and decides itself when the last window closing ends it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The surface is painted in software: a GPU-backed framebuffer would only add a copy, and making one
    // recreates the native window, which forgets its size limits.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL keeps the X error handler it finds at start and puts it back when it quits, before it closes its
    // connections: an error still pending there (a wake-up sent to a window just destroyed) then meets that
    // handler. Ours must be the one it finds, or Xlib's default ends the process.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != 0)
        InstallX11ErrorHandler();
    // Only a desktop's drivers: without a display SDL would go on with its offscreen driver, and the program
    // would run where nobody sees it. A driver named in SDL_VIDEODRIVER (dummy, for running without a
    // display on purpose) is still used.
    if (const char* named = std::getenv("SDL_VIDEODRIVER"); named == nullptr || *named == 0)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
    if (!StartVideo())
    {
        SDL_Log("SDL video could not start: %s", SDL_GetError());
        return;
    }
    fAvailable = true;
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver != nullptr && std::strcmp(driver, "x11") == 0)
        InstallX11ErrorHandler();
    // A window another program destroys (xdotool's windowclose, a crashed window manager's clean-up) is
    // told only in the raw X events: it is the user's close request, so that the program ends cleanly.
    sdl_x11::PassRawEvents();
    fWakeType = SDL_RegisterEvents(1);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        fMaximumWindowSize = PPoint(static_cast<float>(usable.w), static_cast<float>(usable.h));
}

SdlPlatform::~SdlPlatform()
{
    if (fAvailable && fGrab.exchange(0) != 0)
    {
        if (sdl_x11::HoldsRootGrab())
            sdl_x11::ReleaseRootGrab();
        else
            SDL_CaptureMouse(SDL_FALSE);
    }
    std::lock_guard lock(fMutex);
    fJobs.clear();
    for (auto& [id, record] : fWindows)
        if (record->native != nullptr) SDL_DestroyWindow(record->native);
    fWindows.clear();
    for (auto& cursor : fCursors)
        if (cursor->native != nullptr) SDL_FreeCursor(cursor->native);
    fCursors.clear();
    if (fAvailable) SDL_Quit();
}

SdlPlatform::window_record* SdlPlatform::Find(kit_window window)
{
    auto found = fWindows.find(window);
    return found == fWindows.end() ? nullptr : found->second.get();
}

bool SdlPlatform::IsMainThread()
{
    return vq::os::OsThread::CurrentThreadId() == fMainThread;
}

void SdlPlatform::Wake()
{
    if (!fAvailable || fWakePending.exchange(true, std::memory_order_acq_rel)) return;
    SDL_Event wake;
    SDL_zero(wake);
    wake.type = fWakeType;
    wake.user.code = kWakeCode;
    if (SDL_PushEvent(&wake) != 1) fWakePending.store(false, std::memory_order_release);
}

void SdlPlatform::RunOnMainThread(std::function<void()> function)
{
    if (!function) return;
    if (IsMainThread())
    {
        function();
        return;
    }
    {
        std::lock_guard lock(fMutex);
        fJobs.push_back(std::move(function));
    }
    Wake();
}

void SdlPlatform::OnMain(std::function<void()> function)
{
    RunOnMainThread(std::move(function));
}

void SdlPlatform::RunJobs()
{
    fWakePending.store(false, std::memory_order_release);
    for (;;)
    {
        std::function<void()> job;
        {
            std::lock_guard lock(fMutex);
            if (fJobs.empty()) return;
            job = std::move(fJobs.front());
            fJobs.pop_front();
        }
        job();
    }
}

void SdlPlatform::MakeNativeWindow(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || record->native != nullptr || !fAvailable) return;
    const int x = record->x < 0 ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : record->x;
    const int y = record->y < 0 ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : record->y;
    const uint32_t kind = record->popUp ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU |
                                              SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR
                                        : SDL_WINDOW_RESIZABLE;
    // Kept on top before the native window existed: it is made so.
    const uint32_t onTop = record->alwaysOnTop ? SDL_WINDOW_ALWAYS_ON_TOP : 0;
    // Made for GL at once: SDL would make the native window again for its GL renderer.
    const bool openGL = !record->popUp && fPresentDriver.load(std::memory_order_acquire) == kOpenGLPresent;
    const uint32_t gl = openGL ? SDL_WINDOW_OPENGL : 0;
    record->native = SDL_CreateWindow(record->title.String(), x, y, std::max(record->width, 1),
                                      std::max(record->height, 1), SDL_WINDOW_HIDDEN | kind | onTop | gl);
    if (record->native == nullptr)
    {
        SDL_Log("SDL window could not be made: %s", SDL_GetError());
        return;
    }
    record->nativeId = SDL_GetWindowID(record->native);
    fByNativeId[record->nativeId] = window;
    if (openGL)
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        record->renderer = SDL_CreateRenderer(record->native, -1, SDL_RENDERER_ACCELERATED);
        SDL_RendererInfo info{};
        if (record->renderer != nullptr && SDL_GetRendererInfo(record->renderer, &info) == 0 &&
            std::strcmp(info.name, "opengl") == 0)
            SDL_Log("The window is shown through OpenGL");
        else
        {
            // No GL on this desktop: the window's own surface shows it, as by default.
            SDL_Log("OpenGL could not show the window (%s): it is shown through its surface", SDL_GetError());
            if (record->renderer != nullptr) SDL_DestroyRenderer(record->renderer);
            record->renderer = nullptr;
        }
    }
    record->shownMinimum[0] = record->shownMinimum[1] = 0;
    if (record->limits[0] >= 0 || record->limits[2] >= 0) ApplyMinimumSize(*record);
    if (record->shown) SDL_ShowWindow(record->native);
}

void SdlPlatform::SetPresentDriver(uint8_t driver)
{
    fPresentDriver.store(driver == kOpenGLPresent ? kOpenGLPresent : kSurfacePresent,
                         std::memory_order_release);
}

void SdlPlatform::PresentThroughRenderer(window_record& record, const std::vector<PRect>& rects)
{
    const int32_t stride = record.surface.AllocatedWidth();
    const int32_t width = std::min(record.width, stride);
    const int32_t height = std::min(record.height, record.surface.AllocatedHeight());
    if (width <= 0 || height <= 0) return;
    bool whole = false;
    if (record.texture == nullptr || record.textureWidth != width || record.textureHeight != height)
    {
        if (record.texture != nullptr) SDL_DestroyTexture(record.texture);
        record.texture = SDL_CreateTexture(record.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
        if (record.texture == nullptr) return;
        // The surface's pixels are shown as they are, not blended over what was drawn before.
        SDL_SetTextureBlendMode(record.texture, SDL_BLENDMODE_NONE);
        record.textureWidth = width;
        record.textureHeight = height;
        whole = true;
    }
    const uint32_t* pixels = record.surface.Pixels();
    auto upload = [&](int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        if (right <= left || bottom <= top) return;
        SDL_Rect area{left, top, right - left, bottom - top};
        SDL_UpdateTexture(record.texture, &area, pixels + size_t(top) * size_t(stride) + size_t(left),
                          stride * 4);
    };
    if (whole)
        upload(0, 0, width, height);
    else
        for (const PRect& rect : rects)
            upload(std::max(static_cast<int32_t>(std::floor(rect.left)), 0),
                   std::max(static_cast<int32_t>(std::floor(rect.top)), 0),
                   std::min(static_cast<int32_t>(std::ceil(rect.right)), width),
                   std::min(static_cast<int32_t>(std::ceil(rect.bottom)), height));
    // A swap leaves the back buffer undefined: every present draws the whole texture.
    const SDL_Rect target{0, 0, width, height};
    SDL_SetRenderDrawColor(record.renderer, 0, 0, 0, 255);
    SDL_RenderClear(record.renderer);
    SDL_RenderCopy(record.renderer, record.texture, nullptr, &target);
    SDL_RenderPresent(record.renderer);
}

kit_window SdlPlatform::CreateWindow(const kit_window_spec& spec)
{
    if (!fAvailable) return 0;
    kit_window id = 0;
    {
        std::lock_guard lock(fMutex);
        auto record = std::make_unique<window_record>();
        record->title = spec.title;
        record->x = spec.x;
        record->y = spec.y;
        record->popUp = spec.popUp;
        if (spec.popUp)
            for (const auto& [other, shown] : fWindows)
                if (shown->keyboardFocus) record->keysBack = other;
        record->width = std::clamp(spec.width, 0, PDrawSurface::kMaxDimension);
        record->height = std::clamp(spec.height, 0, PDrawSurface::kMaxDimension);
        record->surface.Reserve(record->width, record->height);
        id = fNextWindow++;
        fWindows[id] = std::move(record);
        fInput.Track(id);
    }
    if (!IsMainThread())
    {
        OnMain([this, id] { MakeNativeWindow(id); });
        return id;
    }
    MakeNativeWindow(id);
    std::lock_guard lock(fMutex);
    window_record* record = Find(id);
    if (record != nullptr && record->native == nullptr)
    {
        fWindows.erase(id);
        fInput.Forget(id);
        return 0;
    }
    return id;
}

void SdlPlatform::DestroyWindow(kit_window window)
{
    std::unique_ptr<window_record> gone;
    {
        std::lock_guard lock(fMutex);
        auto found = fWindows.find(window);
        if (found == fWindows.end()) return;
        gone = std::move(found->second);
        fWindows.erase(found);
        fByNativeId.erase(gone->nativeId);
        if (fDropWindow == window)
        {
            fDropWindow = 0;
            fDropFiles.clear();
        }
    }
    ReleasePointer(window);
    fInput.Forget(window);
    SDL_Window* native = gone->native;
    if (native == nullptr) return;
    if (!gone->popUp || gone->keysBack == 0)
    {
        SDL_Renderer* renderer = gone->renderer;
        SDL_Texture* texture = gone->texture;
        OnMain(
            [native, renderer, texture]
            {
                if (texture != nullptr) SDL_DestroyTexture(texture);
                if (renderer != nullptr) SDL_DestroyRenderer(renderer);
                SDL_DestroyWindow(native);
            });
        return;
    }
    // A desktop without a window manager gives the keys to every window shown (SDL does, so that a window
    // learns it has them), a pop-up menu's too, and to none when that goes: after a menu the main window
    // would hear no key until it was shown again. The keys go back to the window they came from, as a
    // window manager gives them; a pop-up that never had them (one a window manager keeps out of the
    // keyboard's way) leaves them where they are.
    const bool hadKeys = gone->keyboardFocus;
    const kit_window back = gone->keysBack;
    OnMain(
        [this, native, hadKeys, back]
        {
            const bool keys = hadKeys || SDL_GetKeyboardFocus() == native;
            SDL_DestroyWindow(native);
            if (!keys) return;
            std::lock_guard lock(fMutex);
            window_record* record = Find(back);
            if (record == nullptr || record->native == nullptr || !record->shown) return;
            // Known at once: a pop-up it opened, closing before the desktop said so, passes them on.
            record->keyboardFocus = true;
            SDL_SetWindowInputFocus(record->native);
        });
}

bool SdlPlatform::HasWindow(kit_window window)
{
    std::lock_guard lock(fMutex);
    return Find(window) != nullptr;
}

void SdlPlatform::SetWindowTitle(kit_window window, const char* title)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->title.SetTo(title != nullptr ? title : "", -1);
    }
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record != nullptr && record->native != nullptr)
                SDL_SetWindowTitle(record->native, record->title.String());
        });
}

PString SdlPlatform::GetWindowTitle(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->title : PString();
}

void SdlPlatform::SetWindowPosition(kit_window window, int32_t x, int32_t y)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->x = x;
        record->y = y;
    }
    OnMain(
        [this, window, x, y]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record != nullptr && record->native != nullptr) SDL_SetWindowPosition(record->native, x, y);
        });
}

void SdlPlatform::SetWindowSize(kit_window window, int32_t width, int32_t height)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        // A user could not make the window smaller or larger than its limits either.
        if (record->limits[0] >= 0) width = std::max(width, static_cast<int32_t>(record->limits[0]));
        if (record->limits[1] >= 0) width = std::min(width, static_cast<int32_t>(record->limits[1]));
        if (record->limits[2] >= 0) height = std::max(height, static_cast<int32_t>(record->limits[2]));
        if (record->limits[3] >= 0) height = std::min(height, static_cast<int32_t>(record->limits[3]));
        width = std::clamp(width, 0, PDrawSurface::kMaxDimension);
        height = std::clamp(height, 0, PDrawSurface::kMaxDimension);
        if (width == record->width && height == record->height) return;
        record->width = width;
        record->height = height;
        record->surface.Reserve(width, height);
    }
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record != nullptr && record->native != nullptr)
                SDL_SetWindowSize(record->native, std::max(record->width, 1), std::max(record->height, 1));
        });
}

bool SdlPlatform::GetWindowFrame(kit_window window, PRect* frame)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return false;
    const float x = static_cast<float>(std::max(record->x, 0));
    const float y = static_cast<float>(std::max(record->y, 0));
    if (frame != nullptr)
        *frame = PRect(x, y, x + static_cast<float>(record->width), y + static_cast<float>(record->height));
    return true;
}

void SdlPlatform::SetWindowSizeLimits(kit_window window, float minWidth, float maxWidth, float minHeight,
                                      float maxHeight)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->limits[0] = minWidth;
        record->limits[1] = maxWidth;
        record->limits[2] = minHeight;
        record->limits[3] = maxHeight;
    }
    // Only the minimum reaches the native window: the layout pass keeps the maximum itself.
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record == nullptr || record->native == nullptr) return;
            ApplyMinimumSize(*record);
        });
}

void SdlPlatform::ApplyMinimumSize(window_record& record)
{
    const int width = std::max(1, static_cast<int>(record.limits[0]));
    const int height = std::max(1, static_cast<int>(record.limits[2]));
    // A layout pass gives the same minimum again and again: only a new one is passed on.
    if (width == record.shownMinimum[0] && height == record.shownMinimum[1]) return;
    record.shownMinimum[0] = width;
    record.shownMinimum[1] = height;
    // On X11 SDL raises the window whenever it is given a minimum: the main window would come up over the
    // Chord Selector each time its smallest size changes. There the window manager's hint is set directly,
    // and SDL, which keeps no minimum of its own then, never holds a size against one that has shrunk.
    if (!sdl_x11::SetMinimumSizeHint(record.native, width, height))
    {
        SDL_SetWindowMinimumSize(record.native, width, height);
        return;
    }
    // As SDL's own call does, a window smaller than its new minimum grows to it.
    int shownWidth = 0;
    int shownHeight = 0;
    SDL_GetWindowSize(record.native, &shownWidth, &shownHeight);
    if (shownWidth < width || shownHeight < height)
        SDL_SetWindowSize(record.native, std::max(shownWidth, width), std::max(shownHeight, height));
}

void SdlPlatform::ShowWindow(kit_window window, bool shown)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->shown = shown;
    }
    OnMain(
        [this, window, shown]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record == nullptr || record->native == nullptr) return;
            if (shown)
                SDL_ShowWindow(record->native);
            else
                SDL_HideWindow(record->native);
        });
}

void SdlPlatform::SetWindowAlwaysOnTop(kit_window window, bool onTop)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->alwaysOnTop = onTop;
    }
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            // Without a native window yet, the record gives the flag to the one made later.
            if (record != nullptr && record->native != nullptr)
                SDL_SetWindowAlwaysOnTop(record->native, record->alwaysOnTop ? SDL_TRUE : SDL_FALSE);
        });
}

bool SdlPlatform::IsWindowAlwaysOnTop(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->alwaysOnTop;
}

bool SdlPlatform::NativeAlwaysOnTop(kit_window window)
{
    if (!IsMainThread()) return false;
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->native != nullptr &&
           (SDL_GetWindowFlags(record->native) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
}

bool SdlPlatform::HasKeyboardFocus(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->keyboardFocus;
}

bool SdlPlatform::GrabPointer(kit_window window)
{
    if (!fAvailable || !IsMainThread() || !HasWindow(window)) return false;
    if (fGrab.load(std::memory_order_acquire) != 0) return fGrab.load(std::memory_order_acquire) == window;
    SDL_Window* native = nullptr;
    {
        std::lock_guard lock(fMutex);
        if (window_record* record = Find(window)) native = record->native;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
    {
        // On X the grab is our own, on the root window: SDL's capture is ended by SDL itself as soon as the
        // pointer enters one of our windows, and at once when the pointer was outside them as it began. Every
        // press and move then arrives as a raw event, which HandleEvent gives to this window.
        if (!sdl_x11::GrabPointerOnRoot(native)) return false;
        fGrab.store(window, std::memory_order_release);
        return true;
    }
    // Elsewhere SDL's capture: every press and move comes to the window with the keyboard focus.
    if (SDL_CaptureMouse(SDL_TRUE) != 0) return false;
    fGrab.store(window, std::memory_order_release);
    return true;
}

void SdlPlatform::ReleasePointer(kit_window window)
{
    if (window == 0) return;
    kit_window expected = window;
    if (!fGrab.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return;
    OnMain(
        []
        {
            if (sdl_x11::HoldsRootGrab())
                sdl_x11::ReleaseRootGrab();
            else
                SDL_CaptureMouse(SDL_FALSE);
        });
}

kit_window SdlPlatform::PointerGrabWindow()
{
    return fGrab.load(std::memory_order_acquire);
}

bool SdlPlatform::IsWindowShown(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->shown;
}

void SdlPlatform::RaiseWindow(kit_window window)
{
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record != nullptr && record->native != nullptr) SDL_RaiseWindow(record->native);
        });
}

PPoint SdlPlatform::MaximumWindowSize()
{
    std::lock_guard lock(fMutex);
    return fMaximumWindowSize;
}

PDrawSurface* SdlPlatform::GetWindowSurface(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->surface.Surface() : nullptr;
}

bool SdlPlatform::ResizeWindowSurface(kit_window window, int32_t width, int32_t height)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->surface.Reserve(width, height);
}

void SdlPlatform::RequestFrame(kit_window window, const PRect& rect)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr || !rect.IsValid()) return;
        record->frameRequested = true;
    }
    if (!IsMainThread()) Wake();
}

void SdlPlatform::PresentRects(kit_window window, const PRect* rects, int32_t count)
{
    if (rects == nullptr || count <= 0) return;
    std::vector<PRect> list(rects, rects + count);
    if (IsMainThread())
    {
        PresentNow(window, std::move(list));
        return;
    }
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->toPresent.insert(record->toPresent.end(), list.begin(), list.end());
    }
    Wake();
}

void SdlPlatform::PresentNow(kit_window window, std::vector<PRect> rects)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || record->native == nullptr || record->surface.Pixels() == nullptr) return;
    if (record->renderer != nullptr)
    {
        PresentThroughRenderer(*record, rects);
        return;
    }
    SDL_Surface* shown = SDL_GetWindowSurface(record->native);
    if (shown == nullptr) return;
    const int32_t surfaceWidth = record->surface.AllocatedWidth();
    const int32_t surfaceHeight = record->surface.AllocatedHeight();
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(record->surface.Pixels()), surfaceWidth,
                                           surfaceHeight, 32, surfaceWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr) return;
    // The surface's pixels are shown as they are, not blended over what the window showed before.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int32_t right = std::min({record->width, surfaceWidth, shown->w});
    const int32_t bottom = std::min({record->height, surfaceHeight, shown->h});
    std::vector<SDL_Rect> updated;
    for (const PRect& rect : rects)
    {
        const int32_t left = std::max(static_cast<int32_t>(std::floor(rect.left)), 0);
        const int32_t top = std::max(static_cast<int32_t>(std::floor(rect.top)), 0);
        const int32_t r = std::min(static_cast<int32_t>(std::ceil(rect.right)), right);
        const int32_t b = std::min(static_cast<int32_t>(std::ceil(rect.bottom)), bottom);
        if (r <= left || b <= top) continue;
        SDL_Rect area{left, top, r - left, b - top};
        SDL_Rect target = area;
        if (SDL_BlitSurface(source, &area, shown, &target) == 0) updated.push_back(area);
    }
    SDL_FreeSurface(source);
    if (!updated.empty())
        SDL_UpdateWindowSurfaceRects(record->native, updated.data(), static_cast<int>(updated.size()));
}

bool SdlPlatform::ReadPresentedPixel(kit_window window, int32_t x, int32_t y, uint32_t* argb)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || record->native == nullptr) return false;
    if (record->renderer != nullptr)
    {
        // What the texture was last given: the surface's pixels, uploaded as they stood.
        if (x < 0 || y < 0 || x >= std::min(record->width, record->textureWidth) ||
            y >= std::min(record->height, record->textureHeight))
            return false;
        if (argb != nullptr)
            *argb =
                0xFF000000u |
                record->surface.Pixels()[size_t(y) * size_t(record->surface.AllocatedWidth()) + size_t(x)];
        return true;
    }
    SDL_Surface* shown = SDL_GetWindowSurface(record->native);
    if (shown == nullptr || x < 0 || y < 0 || x >= std::min(shown->w, record->width) ||
        y >= std::min(shown->h, record->height) || shown->format->BytesPerPixel != 4)
        return false;
    uint32_t raw = 0;
    std::memcpy(&raw, static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch + x * 4, 4);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(raw, shown->format, &r, &g, &b);
    if (argb != nullptr)
        *argb = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    return true;
}

uint32_t SdlPlatform::NativeWindowId(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->nativeId : 0;
}

bool SdlPlatform::GetMouseState(kit_window window, PPoint* where, uint32_t* buttons)
{
    return fInput.GetPointer(window, where, buttons);
}

bool SdlPlatform::GetScreenMouseState(kit_window window, PPoint* where, uint32_t* buttons)
{
    return fInput.GetScreenPointer(window, where, buttons);
}

uint32_t SdlPlatform::GetModifiers()
{
    uint32_t modifiers = fInput.Modifiers();
    // Caps Lock as the server has it: SDL knows nothing of a lock that was on before the program started (a
    // Caps Lock held at the start asks for the troubleshooter). Asked at most every 100 ms.
    constexpr int64_t kCapsLockAskMicros = 100000;
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int capsLock = fCapsLockState.load(std::memory_order_acquire);
    if (now - fCapsLockAskedAt.load(std::memory_order_acquire) >= kCapsLockAskMicros)
    {
        capsLock = sdl_x11::CapsLockState();
        fCapsLockState.store(capsLock, std::memory_order_release);
        fCapsLockAskedAt.store(now, std::memory_order_release);
    }
    if (capsLock == 1) modifiers |= key_modifier::kCapsLock;
    if (capsLock == 0) modifiers &= ~key_modifier::kCapsLock;
    return modifiers;
}

void SdlPlatform::SetWindowEvents(kit_window window, PlatformWindowEvents* events)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->events = events;
}

kit_cursor SdlPlatform::GetSystemCursor(SystemCursor kind)
{
    std::lock_guard lock(fMutex);
    for (size_t i = 0; i < fCursors.size(); ++i)
        if (fCursors[i]->isSystem && fCursors[i]->system == kind) return static_cast<kit_cursor>(i + 1);
    auto cursor = std::make_unique<cursor_record>();
    cursor->isSystem = true;
    cursor->system = kind;
    fCursors.push_back(std::move(cursor));
    return static_cast<kit_cursor>(fCursors.size());
}

kit_cursor SdlPlatform::CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                     int32_t hotY)
{
    return MakeImageCursor(pixels, width, height, hotX, hotY, false);
}

kit_cursor SdlPlatform::CreateTranslucentCursor(const uint32_t* pixels, int32_t width, int32_t height,
                                                int32_t hotX, int32_t hotY)
{
    return MakeImageCursor(pixels, width, height, hotX, hotY, true);
}

void SdlPlatform::DestroyCursor(kit_cursor id)
{
    OnMain(
        [this, id]
        {
            SDL_Cursor* native = nullptr;
            bool shown = false;
            {
                std::lock_guard lock(fMutex);
                if (id == 0 || id > fCursors.size() || fCursors[id - 1]->isSystem) return;
                cursor_record& cursor = *fCursors[id - 1];
                native = std::exchange(cursor.native, nullptr);
                cursor.pixels.clear();
                cursor.pixels.shrink_to_fit();
                cursor.destroyed = true;
                for (auto& [window, record] : fWindows)
                    if (record->cursor == id) record->cursor = 0;
                shown = native != nullptr && SDL_GetCursor() == native;
            }
            // SDL must not be left showing a freed cursor.
            if (shown) SDL_SetCursor(SDL_GetDefaultCursor());
            if (native != nullptr) SDL_FreeCursor(native);
        });
}

kit_cursor SdlPlatform::MakeImageCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                        int32_t hotY, bool translucent)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
    auto cursor = std::make_unique<cursor_record>();
    cursor->pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    // Plain cursor images have no partly transparent pixels: whatever is not fully transparent is opaque.
    if (!translucent)
        for (uint32_t& pixel : cursor->pixels)
            pixel = (pixel >> 24) == 0 ? 0 : (pixel | 0xFF000000u);
    cursor->width = width;
    cursor->height = height;
    cursor->hotX = std::clamp(hotX, 0, width - 1);
    cursor->hotY = std::clamp(hotY, 0, height - 1);
    std::lock_guard lock(fMutex);
    fCursors.push_back(std::move(cursor));
    return static_cast<kit_cursor>(fCursors.size());
}

void SdlPlatform::ApplyCursor(kit_cursor id)
{
    SDL_Cursor* native = nullptr;
    {
        std::lock_guard lock(fMutex);
        if (id == 0 || id > fCursors.size())
        {
            native = SDL_GetDefaultCursor();
        }
        else
        {
            cursor_record& cursor = *fCursors[id - 1];
            if (cursor.destroyed)
                native = SDL_GetDefaultCursor();
            else if (cursor.native == nullptr && cursor.isSystem)
                cursor.native = SDL_CreateSystemCursor(SdlSystemCursor(cursor.system));
            else if (cursor.native == nullptr)
            {
                SDL_Surface* image =
                    SDL_CreateRGBSurfaceWithFormatFrom(cursor.pixels.data(), cursor.width, cursor.height, 32,
                                                       cursor.width * 4, SDL_PIXELFORMAT_ARGB8888);
                if (image != nullptr)
                {
                    cursor.native = SDL_CreateColorCursor(image, cursor.hotX, cursor.hotY);
                    SDL_FreeSurface(image);
                }
            }
            native = cursor.native;
        }
    }
    if (native != nullptr) SDL_SetCursor(native);
}

void SdlPlatform::SetCursor(kit_window window, kit_cursor cursor)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->cursor = cursor;
    }
    OnMain(
        [this, window, cursor]
        {
            SDL_Window* focus = SDL_GetMouseFocus();
            {
                std::lock_guard lock(fMutex);
                window_record* record = Find(window);
                // SDL has one cursor for all windows: the one under the pointer decides.
                if (record == nullptr || (focus != nullptr && focus != record->native)) return;
            }
            ApplyCursor(cursor);
        });
}

int32_t SdlPlatform::ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                    const char* text)
{
    static const char* const kLabels[4][3] = {
        {"OK"}, {"OK", "Cancel"}, {"Yes", "No"}, {"Yes", "No", "Cancel"}};
    const int set = static_cast<int>(buttons);
    const int count = set == 0 ? 1 : (set == 3 ? 3 : 2);
    SDL_MessageBoxButtonData data[3];
    // SDL lays the buttons out from the right: list them backwards so that they read in the usual order.
    for (int i = 0; i < count; ++i)
    {
        SDL_MessageBoxButtonData& button = data[count - 1 - i];
        button.buttonid = i;
        button.text = kLabels[set][i];
        button.flags = 0;
        if (i == 0) button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == count - 1 && count > 1) button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box;
    SDL_zero(box);
    box.flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = caption != nullptr ? caption : "";
    box.message = text != nullptr ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    if (fAvailable && SDL_ShowMessageBox(&box, &chosen) == 0)
        return chosen >= 0 && chosen < count ? chosen : -1;
    return ShowZenityMessageBox(icon, buttons, caption, text);
}

void SdlPlatform::SetClipboardText(const char* text)
{
    {
        std::lock_guard lock(fMutex);
        fClipboard.SetTo(text != nullptr ? text : "", -1);
    }
    OnMain(
        [this]
        {
            PString copy;
            {
                std::lock_guard lock(fMutex);
                copy = fClipboard;
            }
            SDL_SetClipboardText(copy.String());
        });
}

PString SdlPlatform::GetClipboardText()
{
    // Only the main thread may ask SDL; others get what this program put there last.
    if (!IsMainThread() || !fAvailable)
    {
        std::lock_guard lock(fMutex);
        return fClipboard;
    }
    // SDL takes another X program's text only when it comes in one reply; a large one comes in parts, which
    // our own reader takes. What SDL's own window holds, SDL gives without asking anybody.
    SDL_Window* shown = nullptr;
    {
        std::lock_guard lock(fMutex);
        for (const auto& [id, record] : fWindows)
            if (record->native != nullptr)
            {
                shown = record->native;
                break;
            }
    }
    if (void* display = X11DisplayOfSdlWindow(shown);
        display != nullptr && !X11ConnectionOwnsClipboard(display))
    {
        std::string text;
        switch (ReadX11ClipboardText(X11DisplayName(display), text))
        {
        case x11_paste::read:
            return PString(text.c_str(), static_cast<int32_t>(text.size()));
        case x11_paste::failed:
            return PString();
        case x11_paste::no_owner:
            break;
        }
    }
    if (SDL_HasClipboardText())
    {
        char* text = SDL_GetClipboardText();
        PString result;
        result.SetTo(text != nullptr ? text : "", -1);
        SDL_free(text);
        return result;
    }
    std::lock_guard lock(fMutex);
    return fClipboard;
}

void SdlPlatform::StartTextInput(kit_window window)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->textInput = true;
    }
    OnMain([] { SDL_StartTextInput(); });
}

void SdlPlatform::StopTextInput(kit_window window)
{
    bool anyOn = false;
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->textInput = false;
        for (auto& [id, other] : fWindows)
            anyOn = anyOn || other->textInput;
    }
    // SDL's text input is one switch for the process.
    if (!anyOn) OnMain([] { SDL_StopTextInput(); });
}

void SdlPlatform::Deliver(const kit_event& event)
{
    PlatformWindowEvents* receiver = nullptr;
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(event.window);
        if (record == nullptr) return;
        receiver = record->events;
        fInput.SetOrigin(event.window, PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
    }
    if (fFilter)
    {
        DeliverKitEvent(event, fInput, nullptr);
        if (fFilter(event)) return;
    }
    DeliverKitEvent(event, fInput, receiver);
}

void SdlPlatform::HandleEvent(SDL_Event& event)
{
    if (event.type == fWakeType)
    {
        RunJobs();
        return;
    }
    auto windowOf = [this](uint32_t nativeId) -> kit_window
    {
        std::lock_guard lock(fMutex);
        auto found = fByNativeId.find(nativeId);
        return found == fByNativeId.end() ? 0 : found->second;
    };
    kit_event out;
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.type = event.type == SDL_MOUSEBUTTONDOWN ? KitEventType::MouseDown : KitEventType::MouseUp;
        out.window = windowOf(event.button.windowID);
        out.where = PPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        out.button = SdlKitButton(event.button.button);
        out.clicks = event.button.clicks;
        if (out.button == 0) return;
        break;
    case SDL_MOUSEMOTION:
        out.type = KitEventType::MouseMoved;
        out.window = windowOf(event.motion.windowID);
        out.where = PPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEWHEEL:
    {
        out.type = KitEventType::MouseWheel;
        out.window = windowOf(event.wheel.windowID);
        out.where = PPoint(static_cast<float>(event.wheel.mouseX), static_cast<float>(event.wheel.mouseY));
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        out.dx = event.wheel.preciseX * flip;
        out.dy = event.wheel.preciseY * flip;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.type = event.type == SDL_KEYDOWN ? KitEventType::KeyDown : KitEventType::KeyUp;
        out.window = windowOf(event.key.windowID);
        out.key = KeyCodeFromSdl(event.key.keysym.sym);
        out.modifierKey = IsSdlModifierKey(event.key.keysym.sym);
        out.modifiers = ModifiersFromSdl(event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        out.type = KitEventType::TextInput;
        out.window = windowOf(event.text.windowID);
        out.text.SetTo(event.text.text, static_cast<int>(strnlen(event.text.text, sizeof event.text.text)));
        break;
    case SDL_DROPBEGIN:
        fDropWindow = windowOf(event.drop.windowID);
        fDropFiles.clear();
        return;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr)
        {
            // SDL hands over the path and we own it from here.
            if (fDropWindow == 0) fDropWindow = windowOf(event.drop.windowID);
            const size_t length = strnlen(event.drop.file, kMaxDroppedPathBytes + 1);
            if (fDropFiles.size() < kMaxDroppedFiles && IsAcceptableDroppedPath(event.drop.file, length))
            {
                PString path;
                path.SetTo(event.drop.file, static_cast<int>(length));
                fDropFiles.push_back(std::move(path));
            }
            SDL_free(event.drop.file);
        }
        return;
    case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        return;
    case SDL_DROPCOMPLETE:
        out.type = KitEventType::FilesDropped;
        out.window = fDropWindow != 0 ? fDropWindow : windowOf(event.drop.windowID);
        out.files = std::move(fDropFiles);
        fDropFiles.clear();
        fDropWindow = 0;
        if (out.files.empty() || out.window == 0) return;
        {
            // SDL tells of files from another program only once they are dropped: no enter, move or leave
            // while they hover. The window hears them enter at the drop point, so that what shows a drag's
            // place (a list's insertion line) is there for the drop.
            kit_event entered;
            entered.type = KitEventType::FilesEntered;
            entered.window = out.window;
            entered.files = out.files;
            if (!DropPointer(out.window, &entered.where))
                fInput.GetPointer(out.window, &entered.where, nullptr);
            Deliver(entered);
            if (!HasWindow(out.window)) return;
        }
        break;
    case SDL_WINDOWEVENT:
    {
        out.window = windowOf(event.window.windowID);
        if (out.window == 0) return;
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        {
            out.type = KitEventType::Resized;
            out.width = std::clamp(event.window.data1, 0, PDrawSurface::kMaxDimension);
            out.height = std::clamp(event.window.data2, 0, PDrawSurface::kMaxDimension);
            std::lock_guard lock(fMutex);
            window_record* record = Find(out.window);
            // Our own SetWindowSize already has the record at this size: only the user's resize is news.
            if (record == nullptr || (record->width == out.width && record->height == out.height)) return;
            record->width = out.width;
            record->height = out.height;
            record->surface.Reserve(out.width, out.height);
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
        {
            std::lock_guard lock(fMutex);
            if (window_record* record = Find(out.window))
            {
                record->x = event.window.data1;
                record->y = event.window.data2;
            }
            return;
        }
        case SDL_WINDOWEVENT_CLOSE:
            out.type = KitEventType::CloseRequested;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.type = KitEventType::FocusChanged;
            out.focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            {
                std::lock_guard lock(fMutex);
                if (window_record* record = Find(out.window)) record->keyboardFocus = out.focused;
            }
            fInput.SetModifiers(ModifiersFromSdl(static_cast<uint16_t>(SDL_GetModState())));
            break;
        case SDL_WINDOWEVENT_LEAVE:
            out.type = KitEventType::MouseLeft;
            break;
        case SDL_WINDOWEVENT_ENTER:
        {
            kit_cursor cursor = 0;
            {
                std::lock_guard lock(fMutex);
                if (window_record* record = Find(out.window)) cursor = record->cursor;
            }
            ApplyCursor(cursor);
            return;
        }
        case SDL_WINDOWEVENT_EXPOSED:
        {
            // The desktop lost what the window showed: show the surface again, without repainting it.
            PRect all;
            {
                std::lock_guard lock(fMutex);
                window_record* record = Find(out.window);
                if (record == nullptr) return;
                all = PRect(0, 0, static_cast<float>(record->width), static_cast<float>(record->height));
            }
            PresentNow(out.window, {all});
            return;
        }
        default:
            return;
        }
        break;
    }
    case SDL_SYSWMEVENT:
    {
        if (TranslateGrabbedPointer(event, out)) break;
        std::vector<std::pair<kit_window, SDL_Window*>> natives;
        {
            std::lock_guard lock(fMutex);
            for (auto& [id, record] : fWindows)
                if (record->native != nullptr) natives.emplace_back(id, record->native);
        }
        for (const auto& [id, native] : natives)
            if (sdl_x11::DestroysNativeWindow(event, native)) out.window = id;
        if (out.window == 0) return;
        out.type = KitEventType::CloseRequested;
        break;
    }
    default:
        return;
    }
    if (out.window != 0) Deliver(out);
}

bool SdlPlatform::TranslateGrabbedPointer(const SDL_Event& event, kit_event& out)
{
    const kit_window grab = fGrab.load(std::memory_order_acquire);
    sdl_x11::grabbed_pointer pointer;
    if (grab == 0 || !sdl_x11::ReadGrabbedPointer(event, &pointer)) return false;
    PRect frame;
    if (!GetWindowFrame(grab, &frame)) return true;
    // As SDL's capture reported them: at points relative to the grabbing window, wherever the pointer is.
    out.window = grab;
    out.where =
        PPoint(static_cast<float>(pointer.rootX) - frame.left, static_cast<float>(pointer.rootY) - frame.top);
    if (pointer.kind == sdl_x11::grabbed_pointer::kMove)
    {
        out.type = KitEventType::MouseMoved;
        return true;
    }
    if (pointer.button >= 4 && pointer.button <= 7)
    {
        // X's wheel is buttons 4 to 7 (up, down, left, right), one step a press.
        if (pointer.kind != sdl_x11::grabbed_pointer::kPress)
        {
            out.window = 0;
            return true;
        }
        out.type = KitEventType::MouseWheel;
        out.dy = pointer.button == 4 ? 1.0f : pointer.button == 5 ? -1.0f : 0.0f;
        out.dx = pointer.button == 6 ? -1.0f : pointer.button == 7 ? 1.0f : 0.0f;
        return true;
    }
    out.type =
        pointer.kind == sdl_x11::grabbed_pointer::kPress ? KitEventType::MouseDown : KitEventType::MouseUp;
    out.button = pointer.button <= 3 ? SdlKitButton(static_cast<uint8_t>(pointer.button)) : 0;
    out.clicks = 1;
    if (out.button == 0) out.window = 0;
    return true;
}

bool SdlPlatform::CanDragOut(kit_window source)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return IsMainThread() && driver != nullptr && std::strcmp(driver, "x11") == 0 && HasWindow(source);
}

std::unique_ptr<ExternalDrag> SdlPlatform::StartExternalDrag(kit_window source,
                                                             const std::vector<std::string>& paths)
{
    if (!IsMainThread()) return nullptr;
    SDL_Window* native = nullptr;
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(source);
        if (record != nullptr) native = record->native;
    }
    return native != nullptr ? StartSdlXdndDrag(native, paths) : nullptr;
}

bool SdlPlatform::DropPointer(kit_window window, PPoint* where)
{
    // While another program drags, the pointer's motion is its own; X can still be asked where it is.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || record->native == nullptr) return false;
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(record->native, &left, &top);
    *where = PPoint(static_cast<float>(x - left), static_cast<float>(y - top));
    return true;
}

void SdlPlatform::RunFrames()
{
    std::vector<std::pair<kit_window, PlatformWindowEvents*>> due;
    std::vector<std::pair<kit_window, std::vector<PRect>>> presents;
    {
        std::lock_guard lock(fMutex);
        for (auto& [id, record] : fWindows)
        {
            if (!record->toPresent.empty()) presents.emplace_back(id, std::move(record->toPresent));
            record->toPresent.clear();
            if (record->frameRequested && record->events != nullptr)
            {
                record->frameRequested = false;
                due.emplace_back(id, record->events);
            }
        }
    }
    for (auto& [id, rects] : presents)
        PresentNow(id, std::move(rects));
    for (auto& [id, events] : due)
    {
        // A receiver of a window destroyed by an earlier frame is no longer ours to call.
        if (HasWindow(id)) events->OnFrame();
    }
}

int32_t SdlPlatform::PumpEvents(int32_t timeoutMs)
{
    if (!fAvailable || !IsMainThread()) return 0;
    int32_t handled = 0;
    SDL_Event event;
    if (timeoutMs > 0 ? SDL_WaitEventTimeout(&event, timeoutMs) == 1 : SDL_PollEvent(&event) == 1)
    {
        HandleEvent(event);
        ++handled;
        while (SDL_PollEvent(&event) == 1)
        {
            HandleEvent(event);
            ++handled;
        }
    }
    RunJobs();
    RunFrames();
    return handled;
}

void SdlPlatform::PumpPendingEvents()
{
    if (!fAvailable || !IsMainThread()) return;
    SDL_PumpEvents();
    SDL_Event events[kPendingEventLimit];
    const int peeked =
        SDL_PeepEvents(events, kPendingEventLimit, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    // A press stays for the loop outside; a release is the last event taken, so that a move after it is not
    // read as where the button let go.
    int take = 0;
    while (take < peeked && events[take].type != SDL_MOUSEBUTTONDOWN)
        if (events[take++].type == SDL_MOUSEBUTTONUP) break;
    if (take == 0) return;
    // Events are only ever appended, so the first ones taken are the ones looked at.
    const int got = SDL_PeepEvents(events, take, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < got; ++i)
    {
        if (events[i].type == SDL_MOUSEMOTION)
        {
            kit_window window = 0;
            {
                std::lock_guard lock(fMutex);
                auto found = fByNativeId.find(events[i].motion.windowID);
                if (found != fByNativeId.end()) window = found->second;
                if (window_record* record = window != 0 ? Find(window) : nullptr)
                    fInput.SetOrigin(window,
                                     PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
            }
            if (window != 0)
                fInput.SetPointer(window, PPoint(static_cast<float>(events[i].motion.x),
                                                 static_cast<float>(events[i].motion.y)));
            continue;
        }
        HandleEvent(events[i]);
    }
}

void SdlPlatform::Run()
{
    while (!fQuit.load(std::memory_order_acquire))
        PumpEvents(16);
    fQuit.store(false, std::memory_order_release);
}

void SdlPlatform::RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                                const std::function<bool()>& done)
{
    if (!fAvailable || !IsMainThread() || !done) return;
    std::function<bool(const kit_event&)> outer = std::exchange(fFilter, filter);
    // The quit flag stays set for the loop outside.
    while (!done() && !fQuit.load(std::memory_order_acquire))
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 16) == 1)
        {
            HandleEvent(event);
            // What arrives after the loop is done belongs to the loop outside.
            while (!done() && SDL_PollEvent(&event) == 1)
                HandleEvent(event);
        }
        RunJobs();
        RunFrames();
    }
    fFilter = std::move(outer);
}

void SdlPlatform::Quit()
{
    fQuit.store(true, std::memory_order_release);
    Wake();
}
