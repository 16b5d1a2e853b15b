#pragma once

#include "editor/songview/ZoomedLaneRow.h"

#include <cstdint>
#include <vector>

class SongView;
class Track;
struct track_zoom_animation;

// The song view's zooms of its lanes' heights: one track's double click and its animated zoom, the manual
// zoom drag, zoom all in and out, the scroll bar's zoom and the lanes fitted to a height. A class of its own
// because these resize the rows alone and count their own animations; the view lays the rows out again.
class LaneHeightZoom
{
public:
    explicit LaneHeightZoom(SongView& view);
    ~LaneHeightZoom();
    LaneHeightZoom(const LaneHeightZoom&) = delete;
    LaneHeightZoom& operator=(const LaneHeightZoom&) = delete;

    // A double press toggles between the lane filling the view and the height it had before.
    void ZoomTrackOnDoubleClick(Track* track);
    // The scroll y that puts the track's row at the top of the scrolling rows (0 when not shown).
    float GetTrackRowY(Track* track) const;
    // The lane grows or shrinks to the height in the zoom animation's steps, its row scrolled to the top.
    void TrackZoomOnly(Track* track, int32_t height);
    // Takes the steps due after elapsed µs; false once the last is taken (or the track is gone).
    bool StepTrackZoom(track_zoom_animation& zoom, int64_t elapsed);
    // Counts the track zooms started: a step of an older one does nothing.
    uint64_t fTrackZoomSerial = 0;
    void ZoomTrackToFill(Track* track);
    // Dragging up or down scales every lane by one percent per pixel.
    void ZoomTracksManually();
    // ---- the whole track list's heights (SongViewTrackZoom.cpp), as the track menu asks for them
    // Every shown lane shares the view's height (never below the smallest lane) and the song fits the width.
    void TrackZoomIn();
    // Every shown lane to the smallest lane height; the song fits the width.
    void TrackZoomOut();
    // The rows these zooms and the manual zoom resize.
    std::vector<zoomed_lane_row> ZoomedLaneRows() const;
    // Every zoomed row to height; true when one changed.
    bool SetZoomedLaneRowHeight(const zoomed_lane_row& row, int32_t height);
    bool SetZoomedLaneRowHeights(const std::vector<zoomed_lane_row>& rows, int32_t height);
    // One step of zoom all in or out: each row half the way to height (on the last step the height itself);
    // true when one changed. No new layout.
    bool StepLaneHeightsToward(const std::vector<zoomed_lane_row>& rows, int32_t height, bool last);
    // Zoom all in or out: the rows step toward height while the song's scale steps to fit the view's width,
    // in the zoom animation's steps.
    void AnimateTrackZoom(const std::vector<zoomed_lane_row>& rows, int32_t height);
    // The scroll bar's zoom: every lane row scaled by factor, rounded, never above 128 times the preference
    // "noteheight2" nor below the smallest lane (a track in the Idea Tool never below its panel). No new
    // layout.
    void ScaleLaneHeights(float factor);
    // The lane rows scaled in proportion so that all rows take total pixels.
    void FitLanesToHeight(float total);
    // Scrolls the track's row to the top of the scrolling rows, below the pinned ones.
    void ScrollToTrack(Track* track);

private:
    SongView& fView;
};
