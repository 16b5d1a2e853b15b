#pragma once

#include "framework/PString.h"

#include <cstdint>

class UIElement;
class UIString;

// The splash's colours.
namespace splash_color
{
inline constexpr uint32_t kBackground = 0xFF222222;
inline constexpr uint32_t kVersion = 0xFFBBBBBB;
inline constexpr uint32_t kStatus = 0xFFDDDDDD;
inline constexpr uint32_t kError = 0xFFFF6060;
} // namespace splash_color

// The splash's start-up log: a new title opens a new line (red when it names an error), the same title again
// shows its status on that line, "Done" shows the title with the tick icon. Before the splash exists only
// the last title and status are remembered.
void SplashLogLine(const PString& title, const PString& status);

// What the splash shows now (tests and the window build read it).
PString SplashLastTitle();
PString SplashLastStatus();
// The group holding the log lines, and the current line; null while there is no splash.
UIElement* SplashLineGroup();
UIString* SplashCurrentLine();
// The splash element is going (the window's root is replaced): later lines are only remembered.
void ForgetSplash();
