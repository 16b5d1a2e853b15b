#include "platform/kit/X11ErrorHandler.h"

#include <SDL2/SDL_log.h>
#include <X11/Xlib.h>

namespace
{

int LogX11Error(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    SDL_Log("X error ignored: %s (request %d, resource 0x%lx)", text, static_cast<int>(error->request_code),
            static_cast<unsigned long>(error->resourceid));
    return 0;
}

} // namespace

void InstallX11ErrorHandler()
{
    XSetErrorHandler(&LogX11Error);
}
