#include "ui/toolkit/UIRoundedShape.h"

#include "framework/PDrawSurface.h"
#include "framework/PRect.h"

#include <algorithm>
#include <cmath>

namespace
{

// Beyond this a radius only makes each corner square the whole body; capping it keeps the circle
// arithmetic in floats finite.
constexpr float kLargestRadius = 1.0e6f;

struct rounded_corner
{
    PRect square;
    float cx;
    float cy;
};

// Top-left, top-right, bottom-left, bottom-right.
void CornersOf(const PRect& body, float r, rounded_corner (&corners)[4])
{
    const float c = body.left, b = body.top, d = body.right, a = body.bottom;
    corners[0] = {{c, b, c + r, b + r}, c + r, b + r};
    corners[1] = {{d - r, b, d, b + r}, d - r, b + r};
    corners[2] = {{c, a - r, c + r, a}, c + r, a - r};
    corners[3] = {{d - r, a - r, d, a}, d - r, a - r};
}

bool UsableRadius(float* radius)
{
    if (!(*radius > 0)) return false;
    *radius = std::min(*radius, kLargestRadius);
    return true;
}

// Runs the drawing with the clip narrowed to the corner's square; an empty intersection is the empty
// rectangle (0, 0, -1, -1), which draws nothing.
template <typename Draw> void InCorner(PDrawSurface* surface, const rounded_corner& corner, Draw draw)
{
    const PRect saved = surface->Clip();
    surface->SetClip(saved & corner.square);
    draw();
    surface->SetClip(saved);
}

} // namespace

void CutRoundedCorners(PDrawSurface* surface, const PRect& body, float radius)
{
    if (surface == nullptr || !UsableRadius(&radius)) return;
    rounded_corner corners[4];
    CornersOf(body, radius, corners);
    for (const rounded_corner& corner : corners)
        InCorner(surface, corner,
                 [&] { surface->DrawCircle(corner.cx, corner.cy, radius, -1.0f, 0, pixel_mode::SetAlpha); });
}

void DrawRoundedEdge(PDrawSurface* surface, const PRect& body, float radius, float width, uint32_t colour)
{
    if (surface == nullptr) return;
    const float r = std::isfinite(radius) ? std::clamp(radius, 0.0f, kLargestRadius) : 0.0f;
    const float w = width;
    const float c = body.left, b = body.top, d = body.right, a = body.bottom;
    surface->FillRect({c + r, b, d - r, b + w}, pixel_mode::Blend, colour);
    surface->FillRect({c + r, a - w, d - r, a}, pixel_mode::Blend, colour);
    surface->FillRect({c, b + r, c + w, a - r}, pixel_mode::Blend, colour);
    surface->FillRect({d - w, b + r, d, a - r}, pixel_mode::Blend, colour);
    if (!(w > 0) || !(r > 0)) return;
    rounded_corner corners[4];
    CornersOf(body, r, corners);
    for (const rounded_corner& corner : corners)
        InCorner(surface, corner,
                 [&] { surface->DrawCircle(corner.cx, corner.cy, r, w, colour, pixel_mode::Blend); });
}

void DrawRoundedBevel(PDrawSurface* surface, const PRect& body, float radius, float width, uint32_t light,
                      uint32_t dark)
{
    if (surface == nullptr) return;
    const float r = std::isfinite(radius) ? std::clamp(radius, 0.0f, kLargestRadius) : 0.0f;
    const float w = width;
    const float c = body.left, b = body.top, d = body.right, a = body.bottom;
    surface->FillRect({c + r, b, d - r, b + w}, pixel_mode::Blend, light);
    surface->FillRect({c, b + r, c + w, a - r}, pixel_mode::Blend, light);
    surface->FillRect({c + r, a - w, d - r, a}, pixel_mode::Blend, dark);
    surface->FillRect({d - w, b + r, d, a - r}, pixel_mode::Blend, dark);
    if (!(w > 0) || !(r > 0)) return;
    rounded_corner corners[4];
    CornersOf(body, r, corners);
    InCorner(surface, corners[0],
             [&] { surface->DrawCircle(corners[0].cx, corners[0].cy, r, w, light, pixel_mode::Blend); });
    // The two mixed corners turn from light to dark as x + y crosses the corner's diagonal.
    InCorner(surface, corners[1],
             [&]
             {
                 surface->DrawCircle(corners[1].cx, corners[1].cy, r, w, light, pixel_mode::Blend, 3,
                                     d + b - r, light, d + b + r, dark);
             });
    InCorner(surface, corners[2],
             [&]
             {
                 surface->DrawCircle(corners[2].cx, corners[2].cy, r, w, light, pixel_mode::Blend, 3,
                                     c + a - r, light, c + a + r, dark);
             });
    InCorner(surface, corners[3],
             [&] { surface->DrawCircle(corners[3].cx, corners[3].cy, r, w, dark, pixel_mode::Blend); });
}
