#pragma once

#include "platform/kit/Platform.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

// What SDL leaves out of the X events it translates, read from the raw events it can hand on. Kept apart
// from SdlPlatform.cpp: Xlib's header defines macros (None, Status, Bool) that would meet its names.
namespace sdl_x11
{
// Asks SDL to pass the raw X events on (as SDL_SYSWMEVENT); nothing on another video driver.
void PassRawEvents();
// Sets the window manager's minimum size hint of the window's X window, keeping its other hints, without
// raising the window (SDL's own call raises it). False on another video driver. Main thread.
bool SetMinimumSizeHint(SDL_Window* window, int width, int height);
// Tells a window manager not to give the window's X window the keyboard when it is next mapped (a user time
// of 0, which the desktop's own input in the window later replaces). False on another video driver. Main
// thread.
bool AskNotToFocusOnMap(SDL_Window* window);
// The window manager's frame around the window's X window (_NET_FRAME_EXTENTS). With ask, a window manager
// that offers it is first asked to tell the frame it will give (a window not yet mapped has none), and the
// answer is waited for a moment. False, leaving out alone, when no frame is known: on another video driver,
// without a window manager, or before it has framed the window. Main thread.
bool ReadFrameExtents(SDL_Window* window, bool ask, window_frame_extents* out);
// The monitors of the X screen the window's X window is on, with their work areas: the desktop's work area
// cut to each. False, leaving out alone, on another video driver. Main thread; a few round trips.
bool ScreenMonitors(SDL_Window* window, std::vector<monitor_area>* out);
// Where each window's X window lies in the X server's stacking, from the bottom (0): the place among the root
// window's children of the top-level window that holds it (with a reparenting window manager, its frame).
// -1 for a window not found there. False on another video driver. Main thread; a round trip per level of each
// window's ancestry.
bool StackingPlaces(const std::vector<SDL_Window*>& windows, std::vector<int>* places);
// Whether the raw event tells that the window manager changed the frame of window's X window.
bool ChangesFrameExtents(const SDL_Event& event, SDL_Window* window);
// Whether the event tells that another program destroyed the X window that is the native window of
// window now (a window SDL made anew under the same SDL window is not the one destroyed).
bool DestroysNativeWindow(const SDL_Event& event, SDL_Window* window);

// The pointer grab of an open menu, taken on the root window of the window's X display. SDL ends any grab of
// our connection when it sees the pointer enter one of its windows, and a grab of one of them makes such an
// enter itself whenever the pointer is elsewhere (a menu opened from the keyboard): with the root window as
// the grab window SDL sees no crossing, and every press and move comes as a raw event on the root. False on
// another video driver and when the desktop refuses the grab (another program holds one). Main thread.
bool GrabPointerOnRoot(SDL_Window* window);
// Whether Caps Lock is on at the X server now: 1 on, 0 off, -1 on another video driver or without a
// connection. SDL learns the lock's state only when one of its windows gets the focus, so that a program
// started with Caps Lock on would not see it before then. Any thread; a round trip to the server on a
// connection of its own.
int CapsLockState();
// Ends the root grab; nothing when none is held. Main thread.
void ReleaseRootGrab();
bool HoldsRootGrab();

// Whether the raw event is another program's XDND position message about the window's X window: the point
// its drag is at, in root coordinates. SDL keeps no position of such a drag, and the desktop's pointer is no
// sure answer either: SDL answers a later ask for it from its cache while no raw motion has come in.
bool ReadDragPosition(const SDL_Event& event, SDL_Window* window, int32_t* rootX, int32_t* rootY);

struct grabbed_pointer
{
    enum Kind
    {
        kPress,
        kRelease,
        kMove,
    };
    Kind kind = kMove;
    int32_t rootX = 0;
    int32_t rootY = 0;
    int32_t button = 0; // X's number: 1 left, 2 middle, 3 right, 4 to 7 the wheel
};
// Whether the raw event is a press, release or move the root grab reported, and which.
bool ReadGrabbedPointer(const SDL_Event& event, grabbed_pointer* out);
} // namespace sdl_x11
