#include "platform/kit/SdlPlatform.h"
#include "platform/kit/SdlPlatformRecords.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlKeys.h"
#include "platform/kit/SdlMessageBoxProcess.h"
#include "platform/kit/SdlX11Events.h"
#include "platform/kit/SdlXdnd.h"
#include "platform/kit/WindowSurface.h"
#include "platform/kit/X11ErrorHandler.h"
#include "platform/kit/X11SelectionReader.h"
#include "platform/kit/ZenityMessageBox.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/OsThread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

int32_t SdlPlatform::ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                    const char* text)
{
    // SDL shows its box from a child it forks that goes on running X11 and C library code (locale, allocator)
    // without exec; forked from this process of many threads, such a child can wait forever on a lock
    // another thread held at the fork, and this thread with it. zenity, started by exec at once, comes first;
    // where it is missing SDL's box is shown by our helper program, a fresh process of one thread. Without
    // either, or without a display, nothing can be shown.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return -1;
    if (vq::os::IsOnPath("zenity")) return ShowZenityMessageBox(icon, buttons, caption, text);
    return sdl_message_box::ShowApart(icon, buttons, caption, text).value_or(-1);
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
