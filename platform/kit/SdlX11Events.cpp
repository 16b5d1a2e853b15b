#include "platform/kit/SdlX11Events.h"

#include <SDL2/SDL_syswm.h>

#include <cstring>

namespace sdl_x11
{
void PassRawEvents()
{
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool DestroysNativeWindow(const SDL_Event& event, SDL_Window* window)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || window == nullptr) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& raw = message.msg.x11.event;
    // The notice on the window itself, not the one its parent gets about a child.
    if (raw.type != DestroyNotify || raw.xdestroywindow.event != raw.xdestroywindow.window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    return info.info.x11.window == raw.xdestroywindow.window;
}
} // namespace sdl_x11
