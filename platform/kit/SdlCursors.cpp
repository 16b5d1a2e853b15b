/*
 * Cursors are records in one list, and a cursor's id is its place there plus one, so 0 is free to
 * mean none. Making a cursor only stores what it should look like; the SDL cursor is made in
 * ApplyCursor when a window first needs it, and kept in the record for later uses. SetCursor notes
 * the choice in the window's record and then applies it through OnMain. The list and the window
 * records are read and changed under fMutex.
 */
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

namespace
{
// Arrow leaves the switch and shares the final return, which also serves a value outside the
// enumeration.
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

kit_cursor SdlPlatform::GetSystemCursor(SystemCursor kind)
{
    std::lock_guard lock(fMutex);
    // Each system cursor gets one record, so asking again gives the same id: a match at index 2
    // returns 3.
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

// The record stays in the list, emptied and marked, because erasing it would shift the ids of all
// later cursors. A second call for the same id finds no native cursor and frees nothing.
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
                // Taking the pointer out under the lock means that no later ApplyCursor can pick
                // up the cursor about to be freed.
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
    // Refusing sizes outside 1 to 256 also bounds the copy below to 65536 pixels.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
    auto cursor = std::make_unique<cursor_record>();
    cursor->pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    // Plain cursor images have no partly transparent pixels: whatever is not fully transparent is opaque.
    if (!translucent)
        for (uint32_t& pixel : cursor->pixels)
            pixel = (pixel >> 24) == 0 ? 0 : (pixel | 0xFF000000u);
    cursor->width = width;
    cursor->height = height;
    // The hot spot must lie inside the image: with a width of 32, a hotX of 40 becomes 31 and -5
    // becomes 0.
    cursor->hotX = std::clamp(hotX, 0, width - 1);
    cursor->hotY = std::clamp(hotY, 0, height - 1);
    // The lock is taken only now, since until here the record is known to this call alone.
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
                // The surface borrows the record's pixels instead of copying them, so they must
                // stay in place while it exists; the lock sees to that. A row takes 4 bytes a
                // pixel, 128 for a width of 32.
                SDL_Surface* image =
                    SDL_CreateRGBSurfaceWithFormatFrom(cursor.pixels.data(), cursor.width, cursor.height, 32,
                                                       cursor.width * 4, SDL_PIXELFORMAT_ARGB8888);
                if (image != nullptr)
                {
                    // SDL copies the image into the cursor, so the surface can go right after.
                    cursor.native = SDL_CreateColorCursor(image, cursor.hotX, cursor.hotY);
                    SDL_FreeSurface(image);
                }
            }
            native = cursor.native;
        }
    }
    // Where SDL could not make the cursor, the one on the screen stays, and the next call for this
    // id tries again.
    if (native != nullptr) SDL_SetCursor(native);
}

void SdlPlatform::SetCursor(kit_window window, kit_cursor cursor)
{
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(window);
        if (record == nullptr) return;
        // Stored even when the pointer is over another window, so the choice isn't lost if the job
        // below returns early.
        record->cursor = cursor;
    }
    OnMain(
        [this, window, cursor]
        {
            SDL_Window* focus = SDL_GetMouseFocus();
            {
                std::lock_guard lock(fMutex);
                // Looked up again because the window may have gone before this job runs. With the
                // pointer over none of our windows, focus is null and the cursor is set anyway.
                window_record* record = Find(window);
                // SDL has one cursor for all windows: the one under the pointer decides.
                if (record == nullptr || (focus != nullptr && focus != record->native)) return;
            }
            ApplyCursor(cursor);
        });
}
