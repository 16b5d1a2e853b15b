#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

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

std::vector<SongView::zoomed_lane_row> SongView::ZoomedLaneRows() const
{
    std::vector<zoomed_lane_row> rows;
    for (const segmentinfo& band : segments)
        if (band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_COMPOSITE_TRACK ||
            band.kind == segment_kind::SEG_CONTROLLER_LANE)
            rows.push_back({band.kind, band.track, band.curve,
                            RowSizingHeight(band.kind, band.track, band.curve), band.height});
    return rows;
}

bool SongView::SetZoomedLaneRowHeights(const std::vector<zoomed_lane_row>& rows, int32_t height)
{
    bool changed = false;
    for (const zoomed_lane_row& row : rows)
        changed = SetRowSizingHeight(row.kind, row.track, height, row.curve) || changed;
    return changed;
}

void SongView::ScaleLaneHeights(float factor)
{
    if (factor == 1.0f || !std::isfinite(factor)) return;
    // Asked for less than the fixed rows take: every lane at its smallest.
    factor = std::max(factor, 0.0f);
    const int32_t noteHeight = editor != nullptr ? editor->Options().noteHeight : 32;
    const int32_t tallest = 128 * std::clamp(noteHeight, 16, 64);
    for (const segmentinfo& band : segments)
    {
        if (band.kind != segment_kind::SEG_TRACK && band.kind != segment_kind::SEG_COMPOSITE_TRACK &&
            band.kind != segment_kind::SEG_CONTROLLER_LANE)
            continue;
        const int32_t stored = RowSizingHeight(band.kind, band.track, band.curve);
        auto height = static_cast<int32_t>(std::floor(static_cast<float>(stored) * factor + 0.5f));
        // Never below the smallest lane either: the zoom all out of the track menu goes no lower.
        height = std::clamp(height, std::max(kMinStoredHeight, ScaledMinHeight()), tallest);
        if (editing_mode == 4 && band.kind == segment_kind::SEG_TRACK)
            height = std::max(height, band.min_height);
        SetRowSizingHeight(band.kind, band.track, height, band.curve);
    }
}

void SongView::FitLanesToHeight(float total)
{
    int32_t all = 0;
    int32_t lanes = 0;
    for (const segmentinfo& band : segments)
    {
        all += band.height;
        if (band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_COMPOSITE_TRACK ||
            band.kind == segment_kind::SEG_CONTROLLER_LANE)
            lanes += band.height;
    }
    // Rows that keep their height (the envelope lanes among them) are what the lanes cannot have.
    const auto fixed = static_cast<float>(all - lanes);
    if (lanes <= 0) return;
    ScaleLaneHeights((total - fixed) / static_cast<float>(lanes));
}

void SongView::TrackZoomIn()
{
    last_press_handler = "zoom tracks in";
    if (song == nullptr || editing_mode == 5) return;
    LayoutSegments(ActiveViewFragment());
    const std::vector<zoomed_lane_row> rows = ZoomedLaneRows();
    if (rows.empty()) return;
    // The lanes share what the other rows (the pinned ones among them) leave of the view.
    int32_t lanes = 0;
    for (const zoomed_lane_row& row : rows)
        lanes += row.shown;
    const int32_t fixed = content_height - lanes;
    const int32_t smallest = std::max(kMinStoredHeight, ScaledMinHeight());
    const int32_t each =
        std::clamp((static_cast<int32_t>(GetFrame().Height()) - fixed) / static_cast<int32_t>(rows.size()),
                   smallest, kMaxStoredHeight);
    SetZoomedLaneRowHeights(rows, each);
    MakeDataPosition()->scroll.y = 0;
    UpdateLayout(false);
    FitSongToWidth();
    ClampScroll();
    if (Window() != nullptr) Invalidate();
}

void SongView::TrackZoomOut()
{
    last_press_handler = "zoom tracks out";
    if (song == nullptr || editing_mode == 5) return;
    SetZoomedLaneRowHeights(ZoomedLaneRows(), std::max(kMinStoredHeight, ScaledMinHeight()));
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
