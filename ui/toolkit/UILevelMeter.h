#pragma once

class PDrawSurface;
struct PRect;

// A horizontal two-channel peak meter: level1 (linear amplitude, 1.0 = 0 dB) in the upper bar, level2 in the
// lower one, on a scale from -60 dB to +12 dB, green up to -12 dB, then through yellow to red at 0 dB. Pixels
// are written, not blended, within the surface's clip rectangle.
void DrawLevelMeter(PDrawSurface* surface, const PRect& rect, float level1, float level2);
