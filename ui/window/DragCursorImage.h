#pragma once

#include <cstdint>
#include <vector>

class PDrawSurface;

// A drag's picture with its hot spot (the pointer's place in it). As a cursor: the drag image with rounded
// corners, about 7/8 as opaque as given, and the drag arrow with its top-left corner on the hot spot.
struct drag_cursor_image
{
    std::vector<uint32_t> pixels; // ARGB, straight alpha, top row first
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
};

// The largest cursor side the platforms take; a bigger picture is cut to the part around the hot spot.
constexpr int32_t kMaxDragCursorSide = 256;
// How far each further image of a drag lies right of and below the one before it: the second and third
// images show as a pile behind the first.
constexpr int32_t kDragPileStep = 8;

// The picture a drag shows in a window that follows the pointer, whole and sized to what it holds: the
// image on top, the second image behind it and the third behind that (each kDragPileStep further right and
// down), each with rounded corners, all of it about 7/8 as opaque as given; no arrow (the pointer's cursor
// shows it). The hot spot stays the image's, even outside the picture. A missing image leaves its place
// empty; false when none of the three has colour pixels.
bool BuildDragPicture(const PDrawSurface* image, int32_t hotX, int32_t hotY, const PDrawSurface* second,
                      const PDrawSurface* third, drag_cursor_image* out);

// The cursor that carries a drag picture where no window can show it: the part of the picture around the hot
// spot that a cursor takes, with the drag arrow at the hot spot (clamped into the cut picture).
void DragCursorFromPicture(const drag_cursor_image& picture, drag_cursor_image* out);

// The cursor of a drag image alone: BuildDragPicture then DragCursorFromPicture. False for an image without
// colour pixels.
bool BuildDragCursorImage(const PDrawSurface& image, int32_t hotX, int32_t hotY, drag_cursor_image* out);

// One pixel of the fade: the alpha byte of (p >> 1) + (p >> 2) + (p >> 3), the colour bytes kept.
uint32_t FadeDragPixel(uint32_t pixel);
