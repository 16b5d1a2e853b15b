// The zoom that shows a whole fragment (the composition by default) in the view's width. A view that has no
// width yet (the window lays it out at its first frame, after the window's build asked) fits at the first
// frame that shows it with one, unless a composition's own zoom arrived first. The composition's fit follows
// the view's width from then on, until a zoom or scroll of another kind: a real window's first layout may
// come at another size than the one it settles at, and the fit is the one of the size it settles at.
#include "editor/songview/SongView.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>

namespace
{
// Room left after the lanes' last beat for the song's end marker, as the other fits leave it.
constexpr float kZoomFitMargin = 26.0f;
constexpr float kQuarterTicks = 256.0f;
} // namespace

float SongView::ZoomToFitRoom(float width) const
{
    return width - static_cast<float>(LaneX()) - kZoomFitMargin;
}

void SongView::ZoomToFit(SongFragment* fragment, bool structure)
{
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    SongFragment* shown = fragment != nullptr ? fragment : root;
    if (shown == nullptr || shown->length <= 0) return;
    const float room = ZoomToFitRoom(GetFrame().Width());
    if (room <= 0)
    {
        // Only the whole composition waits: a fragment may be gone by the first layout.
        zoom_to_fit_pending = fragment == nullptr || fragment == root;
        return;
    }
    zoom_to_fit_pending = false;
    pixels_per_beat = std::max(1.0f, room * kQuarterTicks / static_cast<float>(shown->length));
    const float start = root != nullptr ? static_cast<float>(shown->start - root->start) : 0.0f;
    MakeDataPosition()->scroll.x = std::max(0.0f, start * pixels_per_beat / kQuarterTicks);
    const bool whole = shown == root;
    zoom_fit_width = whole ? GetFrame().Width() : 0;
    zoom_fit_zoom = pixels_per_beat;
    zoom_fit_scroll = MakeDataPosition()->scroll.x;
    UpdateLayout(false, structure);
    if (Window() != nullptr) Invalidate();
}

void SongView::KeepZoomFitted()
{
    const float width = GetFrame().Width();
    if (zoom_to_fit_pending)
    {
        if (ZoomToFitRoom(width) > 0) FitFromFrame();
        return;
    }
    if (zoom_fit_width <= 0 || width == zoom_fit_width) return;
    // A zoom or scroll since the fit is the user's (or the composition's): the fit stops following.
    if (pixels_per_beat != zoom_fit_zoom || MakeDataPosition()->scroll.x != zoom_fit_scroll ||
        ZoomToFitRoom(width) <= 0)
    {
        zoom_fit_width = 0;
        return;
    }
    FitFromFrame();
}

void SongView::FitFromFrame()
{
    // The frame may have drawn the scroll bars for the old zoom already: the new range repaints them
    // (SetScrollRange). Drawing writes nothing of the song: a thread starting playback may be reading it.
    ZoomToFit(nullptr, false);
}
