#pragma once

#include "framework/PRect.h"

#include <cstdint>

class PDrawSurface;

// The vertical beat grid behind notes, shared by every view that lines up with the piano roll (the song
// view, the controller curve editor, the chord voicing editor): one blended column per grid point, the
// beats in the beat colour. Lines closer than 8 pixels are thinned to every second (or, for triplets, to
// whole beats).
void DrawGridLines(PDrawSurface* surface, PRect area, float pixelsPerQuarter, int division);
