#pragma once

#include "platform/kit/Platform.h"

#include <cstdint>
#include <memory>

namespace x11_drag_image
{
// A drag's picture in an override-redirect X window of exactly its size, on a display connection of its own
// (the events of the connection our windows use never meet it). The window takes no input: the pointer, and
// the XDND search for the window under it, go through it to what lies below. With a compositing manager
// running the picture keeps its alpha; without one its see-through pixels (alpha below half) are cut away
// and the rest is shown opaque. Null when the display cannot be opened, the server lacks the shape
// extension's input shapes, or the server refuses the window or its pixels.
std::unique_ptr<DragImageWindow> Show(const char* displayName, const uint32_t* pixels, int32_t width,
                                      int32_t height, int32_t x, int32_t y);
} // namespace x11_drag_image
