#pragma once

#include "framework/PRect.h"

#include <cstdint>

class PDrawSurface;

// The small value scales at the right edge of a rectangle beside a controller lane: tick marks up the height
// and labels for the bottom, middle and top values. The colour is copied into the pixels; everything is
// clipped by the surface's clip and no state changes.

// Ten marks from the bottom, the caller's labels (a null or empty text is skipped).
void DrawLaneScaleLabels(PDrawSurface* surface, PRect rect, uint32_t colour, const char* bottom,
                         const char* middle, const char* top);
// Ten marks from the bottom, "0%", "50%", "100%".
void DrawLaneScalePercent(PDrawSurface* surface, PRect rect, uint32_t colour);
// Sixteen marks from the middle, the caller's labels (a null text is drawn as an empty one).
void DrawLaneScaleSixteenths(PDrawSurface* surface, PRect rect, uint32_t colour, const char* bottom,
                             const char* middle, const char* top);
// Twenty marks from the middle, "-100%", "0%", "100%".
void DrawLaneScaleBipolar(PDrawSurface* surface, PRect rect, uint32_t colour);
