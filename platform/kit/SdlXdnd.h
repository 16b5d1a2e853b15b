#pragma once

#include "platform/kit/Platform.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// A drag of the files out of an SDL window by XDND, on the X display SDL's window lives on; null when SDL
// does not run on X11 or the display cannot be reached. Main thread.
std::unique_ptr<ExternalDrag> StartSdlXdndDrag(SDL_Window* window, const std::vector<std::string>& paths);
