#pragma once

#include <cstdint>

class PDrawSurface;
struct PRect;

// The rounded body that rounded backgrounds and bubbles share, drawn over a rectangle already filled: the
// corners cut out of the fill, a solid edge and a bevel along the rounded outline. Each corner works inside
// its r x r square of the body, with the surface's clip narrowed to that square and restored afterwards, so
// that a radius larger than half the body still touches each corner square only.
//
// A radius that is not positive leaves the corners square; edge widths that are not positive draw no ring.

// Clears the alpha of the corner pixels outside the quarter circles of radius r; the pixels inside get alpha
// 255, those on the arc the share of the pixel the circle covers. Red, green and blue stay.
void CutRoundedCorners(PDrawSurface* surface, const PRect& body, float radius);

// Blends the colour over the four straight bands of the given width between the corners and over a ring of
// that width in each corner.
void DrawRoundedEdge(PDrawSurface* surface, const PRect& body, float radius, float width, uint32_t colour);

// A bevel: the light colour over the top and left bands, the dark one over the bottom and right bands, and
// corner rings of the same width, light at the top left, dark at the bottom right, and running from light
// to dark along the diagonal in the two other corners.
void DrawRoundedBevel(PDrawSurface* surface, const PRect& body, float radius, float width, uint32_t light,
                      uint32_t dark);
