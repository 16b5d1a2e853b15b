#pragma once

// The platform's records of its windows and cursors, shared by the files of the SDL platform only.

#include "framework/PString.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/WindowSurface.h"
#include "platform/kit/X11SharedImage.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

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
    // On X11: the server reads the surface's segment itself (main thread only; shared with the job that
    // destroys the native window, which lets the server forget the segment first).
    std::shared_ptr<sdl_x11::SharedImage> sharedImage;
    bool sharedRefused = false;
    bool frameRequested = false;
    std::vector<PRect> toPresent;
    kit_cursor cursor = 0;
    PlatformWindowEvents* events = nullptr;
    bool textInput = false;
    bool popUp = false;
    bool alwaysOnTop = false;
    bool keyboardFocus = false;
    // The window manager's frame around the window, as last read on the main thread.
    window_frame_extents extents;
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
