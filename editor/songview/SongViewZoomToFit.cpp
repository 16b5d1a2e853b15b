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

float WidthFit::ZoomToFitRoom(float width) const
{
    return width - static_cast<float>(fView.LaneX()) - kZoomFitMargin;
}

void WidthFit::ZoomToFit(SongFragment* fragment, bool structure)
{
    SongFragment* root = fView.song != nullptr ? fView.song->GetRootFragment() : nullptr;
    SongFragment* shown = fragment != nullptr ? fragment : root;
    if (shown == nullptr || shown->length <= 0) return;
    const float room = ZoomToFitRoom(fView.GetFrame().Width());
    if (room <= 0)
    {
        // Only the whole composition waits: a fragment may be gone by the first layout.
        zoom_to_fit_pending = fragment == nullptr || fragment == root;
        return;
    }
    zoom_to_fit_pending = false;
    fView.pixels_per_beat = std::max(1.0f, room * kQuarterTicks / static_cast<float>(shown->length));
    const float start = root != nullptr ? static_cast<float>(shown->start - root->start) : 0.0f;
    fView.MakeDataPosition()->scroll.x = std::max(0.0f, start * fView.pixels_per_beat / kQuarterTicks);
    const bool whole = shown == root;
    zoom_fit_width = whole ? fView.GetFrame().Width() : 0;
    zoom_fit_zoom = fView.pixels_per_beat;
    zoom_fit_scroll = fView.MakeDataPosition()->scroll.x;
    fView.UpdateLayout(false, structure);
    if (fView.Window() != nullptr) fView.Invalidate();
}

void WidthFit::KeepZoomFitted()
{
    const float width = fView.GetFrame().Width();
    if (zoom_to_fit_pending)
    {
        if (ZoomToFitRoom(width) > 0) FitFromFrame();
        return;
    }
    if (zoom_fit_width <= 0 || width == zoom_fit_width) return;
    // A zoom or scroll since the fit is the user's (or the composition's): the fit stops following.
    if (fView.pixels_per_beat != zoom_fit_zoom || fView.MakeDataPosition()->scroll.x != zoom_fit_scroll ||
        ZoomToFitRoom(width) <= 0)
    {
        zoom_fit_width = 0;
        return;
    }
    FitFromFrame();
}

void WidthFit::FitFromFrame()
{
    // The frame may have drawn the scroll bars for the old zoom already: the new range repaints them
    // (SetScrollRange). Drawing writes nothing of the song: a thread starting playback may be reading it.
    ZoomToFit(nullptr, false);
}
