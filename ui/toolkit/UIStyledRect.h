#pragma once

#include <cstdint>

class PDrawSurface;
struct PRect;

// Which corners of a styled rectangle are rounded.
namespace styled_corners
{
constexpr uint8_t kRight = 0x1;
constexpr uint8_t kLeft = 0x2;
constexpr uint8_t kAll = 0x3;
} // namespace styled_corners

// The styled body of buttons and panels: shading 0 flat, 1 to 3 vertical gradients brightening towards the
// top, 4 to 6 glossy two-band gradients (any other value draws as 3); corners of the given radius (0: square
// path, which shrinks *rect by the edge), an edge of edgeWidth units (at most 8) in edgeColour. opaque copies
// pixels instead of blending them; on darkens the rounded glossy shadings. Everything is clipped to the
// surface's clip rectangle, which is left as it was found.
void DrawStyledRect(PDrawSurface* surface, PRect* rect, int edgeWidth, uint32_t edgeColour, int radius,
                    uint32_t fill, int shading, bool on, bool opaque, uint8_t corners);
