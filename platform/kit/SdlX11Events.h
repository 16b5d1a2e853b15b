#pragma once

#include <SDL2/SDL.h>

// What SDL leaves out of the X events it translates, read from the raw events it can hand on. Kept apart
// from SdlPlatform.cpp: Xlib's header defines macros (None, Status, Bool) that would meet its names.
namespace sdl_x11
{
// Asks SDL to pass the raw X events on (as SDL_SYSWMEVENT); nothing on another video driver.
void PassRawEvents();
// Whether the event tells that another program destroyed the X window that is the native window of
// window now (a window SDL made anew under the same SDL window is not the one destroyed).
bool DestroysNativeWindow(const SDL_Event& event, SDL_Window* window);
} // namespace sdl_x11
