#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/ZoomedLaneRow.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// The room left of and right of the content when the song is fitted to the width: the end row's margin.
constexpr float kTrackZoomFitMargin = 26.0f;
constexpr float kTrackZoomAnimationFactor = 0.4f;
} // namespace

float WidthFit::SongFitZoom() const
{
    if (fView.song == nullptr || fView.pixels_per_beat <= 0) return fView.pixels_per_beat;
    const auto beats = static_cast<int32_t>((static_cast<float>(fView.content_width) - kTrackZoomFitMargin) /
                                            fView.pixels_per_beat);
    if (beats <= 0) return fView.pixels_per_beat;
    const float room =
        fView.GetFrame().Width() - kTrackZoomFitMargin - static_cast<float>(fView.header_width);
    return std::max(1.0f, room / static_cast<float>(beats));
}

namespace
{
bool IsZoomedLaneRow(int32_t kind)
{
    return kind == segment_kind::SEG_TRACK || kind == segment_kind::SEG_COMPOSITE_TRACK ||
           kind == segment_kind::SEG_ENVELOPE_LANE || kind == segment_kind::SEG_CONTROLLER_LANE;
}
} // namespace

std::vector<zoomed_lane_row> LaneHeightZoom::ZoomedLaneRows() const
{
    std::vector<zoomed_lane_row> rows;
    for (const segmentinfo& band : fView.segments)
        if (IsZoomedLaneRow(band.kind))
            rows.push_back({band.kind, band.track, band.curve, band.controller, band.parameter_index,
                            fView.fRowSizing.RowSizingHeight(band.kind, band.track, band.curve,
                                                             band.controller, band.parameter_index),
                            band.height, band.min_height});
    return rows;
}

bool LaneHeightZoom::SetZoomedLaneRowHeight(const zoomed_lane_row& row, int32_t height)
{
    return fView.fRowSizing.SetRowSizingHeight(row.kind, row.track, height, row.curve, row.processor,
                                               row.parameter);
}

bool LaneHeightZoom::SetZoomedLaneRowHeights(const std::vector<zoomed_lane_row>& rows, int32_t height)
{
    bool changed = false;
    for (const zoomed_lane_row& row : rows)
        changed = SetZoomedLaneRowHeight(row, height) || changed;
    return changed;
}

bool LaneHeightZoom::StepLaneHeightsToward(const std::vector<zoomed_lane_row>& rows, int32_t height,
                                           bool last)
{
    bool changed = false;
    for (const zoomed_lane_row& row : rows)
    {
        // A track in the Idea Tool keeps room for its panel.
        const int32_t target = fView.editing_mode == 4 && row.kind == segment_kind::SEG_TRACK
                                   ? std::max(height, row.min_height)
                                   : height;
        const int32_t current =
            fView.fRowSizing.RowSizingHeight(row.kind, row.track, row.curve, row.processor, row.parameter);
        // Half the way each step; the halves alone would stop a pixel short of a taller target.
        changed = SetZoomedLaneRowHeight(row, last ? target : (target + current) / 2) || changed;
    }
    return changed;
}

void LaneHeightZoom::ScaleLaneHeights(float factor)
{
    if (factor == 1.0f || !std::isfinite(factor)) return;
    // Asked for less than the fixed rows take: every lane at its smallest.
    factor = std::max(factor, 0.0f);
    const int32_t noteHeight = fView.editor != nullptr ? fView.editor->Options().noteHeight : 32;
    const int32_t tallest = 128 * std::clamp(noteHeight, 16, 64);
    for (const zoomed_lane_row& row : ZoomedLaneRows())
    {
        auto height = static_cast<int32_t>(std::floor(static_cast<float>(row.height) * factor + 0.5f));
        // Never below the smallest lane either: the zoom all out of the track menu goes no lower.
        height = std::clamp(height, std::max(SongView::kMinStoredHeight, fView.ScaledMinHeight()), tallest);
        if (fView.editing_mode == 4 && row.kind == segment_kind::SEG_TRACK)
            height = std::max(height, row.min_height);
        SetZoomedLaneRowHeight(row, height);
    }
}

void LaneHeightZoom::FitLanesToHeight(float total)
{
    int32_t all = 0;
    int32_t lanes = 0;
    for (const segmentinfo& band : fView.segments)
    {
        all += band.height;
        if (IsZoomedLaneRow(band.kind)) lanes += band.height;
    }
    const auto fixed = static_cast<float>(all - lanes);
    if (lanes <= 0) return;
    ScaleLaneHeights((total - fixed) / static_cast<float>(lanes));
}

void LaneHeightZoom::AnimateTrackZoom(const std::vector<zoomed_lane_row>& rows, int32_t height)
{
    const float targetZoom = fView.fWidthFit.SongFitZoom();
    float zoom = fView.pixels_per_beat;
    bool last = false;
    // Heights and scale move together, a step at a time: half the way for the heights, 40 % for the scale.
    fView.RunZoomAnimation(
        [&]()
        {
            const bool changed = StepLaneHeightsToward(rows, height, last);
            fView.pixels_per_beat = std::max(1.0f, zoom);
            fView.UpdateLayout(changed);
        },
        [&](bool lastStep)
        {
            last = lastStep;
            zoom = lastStep ? targetZoom : zoom - (zoom - targetZoom) * kTrackZoomAnimationFactor;
        });
    fView.ClampScroll();
    if (fView.Window() != nullptr) fView.Invalidate();
}

void LaneHeightZoom::TrackZoomIn()
{
    fView.last_press_handler = "zoom tracks in";
    if (fView.song == nullptr || fView.editing_mode == 5) return;
    fView.LayoutSegments(fView.ActiveViewFragment());
    const std::vector<zoomed_lane_row> rows = ZoomedLaneRows();
    if (rows.empty()) return;
    // The lanes share what the other rows (the pinned ones among them) leave of the view.
    int32_t lanes = 0;
    for (const zoomed_lane_row& row : rows)
        lanes += row.shown;
    const int32_t fixed = fView.content_height - lanes;
    const int32_t smallest = std::max(SongView::kMinStoredHeight, fView.ScaledMinHeight());
    const int32_t each = std::clamp((static_cast<int32_t>(fView.GetFrame().Height()) - fixed) /
                                        static_cast<int32_t>(rows.size()),
                                    smallest, SongView::kMaxStoredHeight);
    fView.MakeDataPosition()->scroll.y = 0;
    AnimateTrackZoom(rows, each);
}

void LaneHeightZoom::TrackZoomOut()
{
    fView.last_press_handler = "zoom tracks out";
    if (fView.song == nullptr || fView.editing_mode == 5) return;
    AnimateTrackZoom(ZoomedLaneRows(), std::max(SongView::kMinStoredHeight, fView.ScaledMinHeight()));
}

void LaneHeightZoom::ScrollToTrack(Track* track)
{
    if (track == nullptr) return;
    fView.UpdateLayout(false);
    fView.SetContentScroll(PPoint{fView.RoundedScroll().x, std::max(0.0f, GetTrackRowY(track))}, false);
    fView.ClampScroll();
    if (fView.Window() != nullptr) fView.Invalidate();
}
