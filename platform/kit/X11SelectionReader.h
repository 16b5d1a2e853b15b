#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Reading what another X client offers on the clipboard. Owners send a large text in parts (X's incremental
// form: a marker first, then one part each time we delete the last); a paste takes at most its first
// `largest` bytes, and an owner that stops answering leaves the paste empty once `deadline` has passed.
struct x11_selection_limits
{
    size_t largest = 256 * 1024;
    std::chrono::milliseconds deadline{2000};
};

enum class x11_paste
{
    no_owner,
    read,
    failed
};

// Asks the CLIPBOARD's owner on the X display `displayName` (null: $DISPLAY) for its text as UTF-8, over a
// connection of its own, so that the caller's connection and its event queue are left alone. `text` is left
// empty unless the whole reply (up to the limit) came in time. A text cut at `largest` ends on a whole
// character.
x11_paste ReadX11ClipboardText(const char* displayName, std::string& text,
                               const x11_selection_limits& limits = {});

// Whether the CLIPBOARD's owner on `display` (an Xlib Display*) is a window that this very connection made:
// asking ourselves would wait for an answer only our own event loop could give.
bool X11ConnectionOwnsClipboard(void* display);

// The name of the X display `display` (an Xlib Display*) is connected to.
const char* X11DisplayName(void* display);

struct SDL_Window;
// The Xlib Display* SDL shows `window` on, or null when SDL runs on another video driver.
void* X11DisplayOfSdlWindow(SDL_Window* window);
