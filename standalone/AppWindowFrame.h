#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstdint>
#include <optional>

// Where the main window opens: the saved frame kept on a screen of the given largest window size. A right
// edge beyond the screen spans the window over the whole width; a bottom edge below the screen's height
// less 100 gives it the height from 50 to there; an edge still negative moves the frame to (10, 10) with its
// size kept.
PRect ClampAppWindowFrame(PRect frame, PPoint screen);

// The render driver of the main window: 0 the default, 3 the alternative. A missing setting, or Caps Lock
// held at start, keeps the default; any other value asks for the alternative.
uint8_t ChooseRenderDriver(std::optional<int8_t> setting, bool capsLock);
