#pragma once

#include "framework/PDrawSurface.h"

#include <algorithm>

// The song view's painters narrow the surface's clip to the part they draw and put it back afterwards.

// Puts back the clip the surface had when it was made.
class SongViewSavedClip
{
public:
    explicit SongViewSavedClip(PDrawSurface* surface) : fSurface(surface), fClip(surface->Clip()) {}
    ~SongViewSavedClip() { fSurface->SetClip(fClip); }
    SongViewSavedClip(const SongViewSavedClip&) = delete;
    SongViewSavedClip& operator=(const SongViewSavedClip&) = delete;

private:
    PDrawSurface* fSurface;
    PRect fClip;
};

// Narrows the clip to area; false (clip untouched) when nothing of it is left.
inline bool NarrowSongViewClip(PDrawSurface* surface, const PRect& area)
{
    const PRect clip = surface->Clip();
    const PRect cut{std::max(clip.left, area.left), std::max(clip.top, area.top),
                    std::min(clip.right, area.right), std::min(clip.bottom, area.bottom)};
    if (cut.left >= cut.right || cut.top >= cut.bottom) return false;
    surface->SetClip(cut);
    return true;
}
