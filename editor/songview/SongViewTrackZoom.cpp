#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>

namespace
{
// The room left of and right of the content when the song is fitted to the width: the end row's margin.
constexpr float kTrackZoomFitMargin = 26.0f;
} // namespace

void SongView::FitSongToWidth()
{
    if (song == nullptr || pixels_per_beat <= 0) return;
    const auto beats =
        static_cast<int32_t>((static_cast<float>(content_width) - kTrackZoomFitMargin) / pixels_per_beat);
    if (beats > 0)
    {
        const float room = GetFrame().Width() - kTrackZoomFitMargin - static_cast<float>(header_width);
        pixels_per_beat = std::max(1.0f, room / static_cast<float>(beats));
    }
    UpdateLayout(false);
}

void SongView::TrackZoomIn()
{
    last_press_handler = "zoom tracks in";
    if (song == nullptr || editing_mode == 5) return;
    // The lanes share what the pinned rows and the fixed rows leave of the view.
    FitTracksToHeight(static_cast<int32_t>(GetFrame().Height()));
    FitSongToWidth();
    ClampScroll();
    if (Window() != nullptr) Invalidate();
}

void SongView::TrackZoomOut()
{
    last_press_handler = "zoom tracks out";
    if (song == nullptr || editing_mode == 5) return;
    const int32_t smallest = std::max(kMinStoredHeight, ScaledMinHeight());
    for (Track* track : song->tracks)
        if (track != nullptr && TrackIsShown(track)) track->laneHeight = smallest;
    UpdateLayout(false);
    FitSongToWidth();
    ClampScroll();
    if (Window() != nullptr) Invalidate();
}

void SongView::ScrollToTrack(Track* track)
{
    if (track == nullptr) return;
    UpdateLayout(false);
    SetContentScroll(PPoint{RoundedScroll().x, std::max(0.0f, GetTrackRowY(track))}, false);
    ClampScroll();
    if (Window() != nullptr) Invalidate();
}
