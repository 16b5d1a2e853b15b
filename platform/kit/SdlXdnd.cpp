#include "platform/kit/SdlXdnd.h"

#include "platform/kit/Xdnd.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

std::unique_ptr<ExternalDrag> StartSdlXdndDrag(SDL_Window* window, const std::vector<std::string>& paths)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return nullptr;
    // The conversation runs on a connection of its own to the same display: SDL's connection keeps its own
    // events, and SDL never answers for a selection it does not know.
    return xdnd::Source::Start(DisplayString(info.info.x11.display), paths);
}
