#pragma once

#include <memory>

class UIElementWindow;

// A small window of its own for the path prompt of a file panel that has no window to ask in: made on the
// current platform, centred on its screen and titled as the prompt. The user's close of the window cancels
// the prompt; the window goes once its holder lets go of it. Null without a platform or when no native
// window can be made. Not on a thread that holds a window lock.
std::shared_ptr<UIElementWindow> LendPathPromptWindow(const char* title);

// Window units of the prompt's window.
inline constexpr float kPathPromptWindowWidth = 520;
inline constexpr float kPathPromptWindowHeight = 170;
