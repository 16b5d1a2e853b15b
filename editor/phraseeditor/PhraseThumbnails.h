#pragma once

#include "framework/PDrawSurface.h"

#include <cstdint>
#include <memory>

class PhraseDef;

// Pictures of phrases and rhythms, drawn by a detached piano roll that shows the one phrase against C major:
// the pixels the drawing leaves are 0 (transparent). The caller owns the picture; null when it cannot be
// made. Each reads the theme only, so it may run off the window's thread.

// A phrase definition at width × height; a definition of length 0 becomes one bar long (written back).
std::unique_ptr<PDrawSurface> RenderPhraseThumbnail(PhraseDef& def, int32_t width, int32_t height);
// A rhythm as its hits, 64 high.
std::unique_ptr<PDrawSurface> RenderRhythmThumbnail(PhraseDef& rhythm, int32_t width);
