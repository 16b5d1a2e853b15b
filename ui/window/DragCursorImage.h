#pragma once

#include <cstdint>
#include <vector>

class PDrawSurface;

// The picture of the cursor that shows what is being dragged: the drag image with rounded corners, about
// 7/8 as opaque as given, and the drag arrow with its top-left corner on the hot spot.
struct drag_cursor_image
{
    std::vector<uint32_t> pixels; // ARGB, straight alpha, top row first
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
};

// The largest cursor side the platforms take; a bigger image is cut to the part around the hot spot.
constexpr int32_t kMaxDragCursorSide = 256;

// False for an image without colour pixels. The hot spot is clamped into the (cut) picture.
bool BuildDragCursorImage(const PDrawSurface& image, int32_t hotX, int32_t hotY, drag_cursor_image* out);

// One pixel of the fade: the alpha byte of (p >> 1) + (p >> 2) + (p >> 3), the colour bytes kept.
uint32_t FadeDragPixel(uint32_t pixel);
