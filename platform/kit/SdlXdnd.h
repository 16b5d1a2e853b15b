#pragma once

#include "platform/kit/Platform.h"
#include "platform/kit/Xdnd.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// A drag of the files out of an SDL window by XDND, on the X display SDL's window lives on; null when SDL
// does not run on X11 or the display cannot be reached. Main thread.
std::unique_ptr<ExternalDrag> StartSdlXdndDrag(SDL_Window* window, const std::vector<std::string>& paths);
// A drag's picture in a window of its own on the X display SDL's window lives on (x11_drag_image::Show); null
// when SDL does not run on X11. Main thread.
std::unique_ptr<DragImageWindow> ShowSdlDragImage(SDL_Window* window, const uint32_t* pixels, int32_t width,
                                                  int32_t height, int32_t x, int32_t y);

// Other programs' drags over our SDL windows, taken by XDND on SDL's own X connection. SDL answers every drop
// message about one of its windows itself (it takes whatever offers a type it knows, before any view is
// asked, and reads the data at the drop for its own drop events), so the drop messages and the replies with
// their data are taken off the connection as Xlib reads them, before SDL sees them, and an xdnd::Target
// handles them on the main thread. One at a time in the process: SDL has one connection.
class SdlXdndTarget
{
public:
    // Null unless the window is an X11 one, or while another SdlXdndTarget is installed. Main thread.
    static std::unique_ptr<SdlXdndTarget> Install(SDL_Window* window);
    // Gives SDL back its own handling of what arrives. Before SDL closes its connection.
    ~SdlXdndTarget();
    SdlXdndTarget(const SdlXdndTarget&) = delete;
    SdlXdndTarget& operator=(const SdlXdndTarget&) = delete;

    // Tells other programs that the window takes drops, for itself and for a window that names it as its
    // proxy.
    void Advertise(SDL_Window* window);
    // What the next of the drop messages that arrived for one of the windows came to: false when none is
    // left. *window is the window it is about and *x, *y the result's point in that window.
    bool Take(const std::vector<SDL_Window*>& windows, SDL_Window** window, int* x, int* y,
              xdnd::drop_result* result);
    // The window's answer to the last Entered or Over result.
    void Answer(bool accept);

private:
    SdlXdndTarget() = default;

    _XDisplay* fDisplay = nullptr;
    std::unique_ptr<xdnd::Target> fTarget;
};
