#include "platform/kit/SdlPlatform.h"
#include "platform/kit/SdlPlatformRecords.h"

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
    {
        InstallX11ErrorHandler();
        fSharedSurfaces = true;
    }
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
    EndUsers();
    if (fAvailable && fGrab.exchange(0) != 0)
    {
        if (sdl_x11::HoldsRootGrab())
            sdl_x11::ReleaseRootGrab();
        else
            SDL_CaptureMouse(SDL_FALSE);
    }
    std::lock_guard lock(fMutex);
    fJobs.clear();
    fDropTarget.reset();
    for (auto& [id, record] : fWindows)
    {
        record->sharedImage.reset();
        if (record->native != nullptr) SDL_DestroyWindow(record->native);
    }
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
    // Files of other programs are taken over every window but a menu's.
    if (!record->popUp)
    {
        if (!fDropTarget) fDropTarget = SdlXdndTarget::Install(record->native);
        if (fDropTarget) fDropTarget->Advertise(record->native);
    }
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
    // Known before the window is first placed: it opens with its frame inside the work area.
    ReadPlacement(*record, !record->popUp);
    if (record->x >= 0 && record->y >= 0 && (record->extents.left != 0 || record->extents.top != 0))
        MoveNative(*record, record->x, record->y);
    if (record->shown)
    {
        SDL_ShowWindow(record->native);
        ReadPlacement(*record, false);
    }
}

void SdlPlatform::MoveNative(window_record& record, int32_t x, int32_t y)
{
    // SDL moves the client area to the point once it has heard of the frame; before that the window manager
    // puts the frame's top-left corner where SDL asks, and the frame is counted here instead.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    const bool known = SDL_GetWindowBordersSize(record.native, &top, &left, &bottom, &right) == 0 &&
                       (top | left | bottom | right) != 0;
    if (known || (record.extents.left == 0 && record.extents.top == 0))
    {
        SDL_SetWindowPosition(record.native, x, y);
        return;
    }
    SDL_SetWindowPosition(record.native, x - record.extents.left, y - record.extents.top);
}

void SdlPlatform::ReadPlacement(window_record& record, bool ask)
{
    if (record.native == nullptr) return;
    // A pop-up has no frame; a window the manager has not framed yet keeps the frame it was told before.
    if (!record.popUp) sdl_x11::ReadFrameExtents(record.native, ask, &record.extents);
    ReadMonitors(&record);
}

void SdlPlatform::ReadMonitors(window_record* any)
{
    // SDL's displays on X11 are its outputs, which need not be the monitors the desktop has (a monitor
    // made of two outputs, or one output split in two): X's own list counts there.
    std::vector<monitor_area> monitors;
    if (any != nullptr && any->native != nullptr && sdl_x11::ScreenMonitors(any->native, &monitors) &&
        !monitors.empty())
    {
        fMonitors = std::move(monitors);
        return;
    }
    const auto rect = [](const SDL_Rect& r)
    {
        return PRect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
                     static_cast<float>(r.y + r.h));
    };
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display)
    {
        SDL_Rect bounds;
        SDL_Rect usable;
        if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
            usable = bounds;
        monitors.push_back({rect(bounds), rect(usable)});
    }
    if (!monitors.empty()) fMonitors = std::move(monitors);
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
        // Shown through SDL's image, the window's pixels would be held twice: once drawn, once shown. The X
        // server reads a shared surface itself (a GL window copies into its texture instead).
        record->surface.SetShared(
            fSharedSurfaces &&
            (spec.popUp || fPresentDriver.load(std::memory_order_acquire) != kOpenGLPresent));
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
            [native, renderer, texture, image = std::move(gone->sharedImage)]() mutable
            {
                image.reset();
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
        [this, native, hadKeys, back, image = std::move(gone->sharedImage)]() mutable
        {
            image.reset();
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
            if (record != nullptr && record->native != nullptr) MoveNative(*record, x, y);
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
            {
                SDL_ShowWindow(record->native);
                ReadPlacement(*record, false);
            }
            else
                SDL_HideWindow(record->native);
        });
}

void SdlPlatform::ShowWindowWithoutKeys(kit_window window)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        record->shown = true;
    }
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record == nullptr || record->native == nullptr) return;
            SDL_Window* keys = nullptr;
            for (const auto& [id, other] : fWindows)
                if (id != window && other->keyboardFocus && other->shown && other->native != nullptr)
                    keys = other->native;
            if (keys == nullptr && SDL_GetKeyboardFocus() != record->native) keys = SDL_GetKeyboardFocus();
            sdl_x11::AskNotToFocusOnMap(record->native);
            SDL_ShowWindow(record->native);
            ReadPlacement(*record, false);
            // Without a window manager SDL gives the keys to the window it shows: they go back at once.
            if (keys != nullptr) SDL_SetWindowInputFocus(keys);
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

bool SdlPlatform::GetWindowStackingOrder(std::vector<kit_window>* bottomToTop)
{
    if (bottomToTop == nullptr) return false;
    bottomToTop->clear();
    if (!IsMainThread()) return false;
    std::vector<kit_window> windows;
    std::vector<SDL_Window*> natives;
    {
        std::lock_guard lock(fMutex);
        for (const auto& [window, record] : fWindows)
            if (record->native != nullptr)
            {
                windows.push_back(window);
                natives.push_back(record->native);
            }
    }
    // The native windows are the main thread's: none goes while the server is asked.
    std::vector<int> places;
    if (natives.empty() || !sdl_x11::StackingPlaces(natives, &places)) return false;
    std::vector<std::pair<int, kit_window>> stacked;
    for (size_t i = 0; i < windows.size(); ++i)
        if (places[i] >= 0) stacked.emplace_back(places[i], windows[i]);
    // Windows that share a top-level window keep the order they were made in.
    std::stable_sort(stacked.begin(), stacked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, window] : stacked)
        bottomToTop->push_back(window);
    return !bottomToTop->empty();
}

void SdlPlatform::RequestKeyboardFocus(kit_window window)
{
    OnMain(
        [this, window]
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(window);
            if (record == nullptr || record->native == nullptr || !record->shown ||
                SDL_GetKeyboardFocus() == record->native)
                return;
            SDL_SetWindowInputFocus(record->native);
        });
}

PPoint SdlPlatform::MaximumWindowSize()
{
    std::lock_guard lock(fMutex);
    return fMaximumWindowSize;
}

PRect SdlPlatform::WindowWorkArea(kit_window window)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record != nullptr && !fMonitors.empty())
        {
            // Where the window is now, as its frame's: a move the program asked for counts at once, the
            // user's once the desktop has told it.
            const auto x = static_cast<float>(std::max(record->x, 0));
            const auto y = static_cast<float>(std::max(record->y, 0));
            const window_frame_extents& e = record->extents;
            const PRect outer(x - static_cast<float>(e.left), y - static_cast<float>(e.top),
                              x + static_cast<float>(record->width + e.right),
                              y + static_cast<float>(record->height + e.bottom));
            const PRect area = MonitorWorkArea(outer, fMonitors);
            if (area.IsValid()) return area;
        }
    }
    return Platform::WindowWorkArea(window);
}

window_frame_extents SdlPlatform::WindowFrameExtents(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->extents : window_frame_extents{};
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
    if (PresentShared(*record, rects)) return;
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

bool SdlPlatform::PresentShared(window_record& record, const std::vector<PRect>& rects)
{
    const int shmId = record.surface.SharedMemoryId();
    if (shmId < 0 || record.sharedRefused) return false;
    if (record.sharedImage == nullptr) record.sharedImage = std::make_shared<sdl_x11::SharedImage>();
    if (!record.sharedImage->IsAttachedTo(shmId) &&
        !record.sharedImage->Attach(record.native, shmId, record.surface.MutablePixels(),
                                    record.surface.AllocatedWidth(), record.surface.AllocatedHeight()))
    {
        // A server that cannot read the segment (a remote one) gets the pixels through SDL's image, and the
        // window's next buffers are plain memory.
        record.surface.SetShared(false);
        record.sharedImage.reset();
        record.sharedRefused = true;
        return false;
    }
    const int32_t right = std::min(record.width, record.surface.AllocatedWidth());
    const int32_t bottom = std::min(record.height, record.surface.AllocatedHeight());
    std::vector<SDL_Rect> areas;
    for (const PRect& rect : rects)
    {
        const int32_t left = std::max(static_cast<int32_t>(std::floor(rect.left)), 0);
        const int32_t top = std::max(static_cast<int32_t>(std::floor(rect.top)), 0);
        const int32_t r = std::min(static_cast<int32_t>(std::ceil(rect.right)), right);
        const int32_t b = std::min(static_cast<int32_t>(std::ceil(rect.bottom)), bottom);
        if (r > left && b > top) areas.push_back(SDL_Rect{left, top, r - left, b - top});
    }
    return record.sharedImage->Put(areas.data(), static_cast<int>(areas.size()));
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
    if (record->sharedImage != nullptr && record->sharedImage->IsAttachedTo(record->surface.SharedMemoryId()))
    {
        // The server holds the only shown copy.
        if (x >= std::min(record->width, record->surface.AllocatedWidth()) ||
            y >= std::min(record->height, record->surface.AllocatedHeight()))
            return false;
        return record->sharedImage->ReadShownPixel(x, y, argb);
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
    std::unique_lock lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return;
    PlatformWindowEvents* old = std::exchange(record->events, events);
    // The old receiver's window may be freed once this returns.
    if (old != events) fDeliveries.WaitForOtherThreads(lock, old);
}
