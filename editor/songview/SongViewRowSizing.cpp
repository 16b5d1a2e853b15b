// The drags that change how the song view is laid out rather than what the composition holds: the header
// column's width, a row's height (its lower edge) with the time axis's zoom (its corner), the timeline's
// combined zoom-and-pan drag and its pan drag. None of them leaves an undo step: the heights they set live in
// the tracks and the song and are saved with the composition.
#include "editor/songview/SongView.h"

#include "editor/songview/LaneHeight.h"
#include "editor/songview/SongEditorContext.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The tallest chord row a drag gives the master track.
constexpr int32_t kMaxChordRowHeight = 400;
// A drag never zooms the time axis below this many pixels per beat.
constexpr float kMinDragPixelsPerBeat = 4;

// Raises the window's mouse-tracking counter for the drag's life, so that hover and help wait meanwhile.
class row_sizing_tracking
{
public:
    // The cast gives null for a null window or one of another class; the counter is then left
    // alone at both ends.
    explicit row_sizing_tracking(UIElementWindow* window) : fWindow(dynamic_cast<UIWindowBase*>(window))
    {
        if (fWindow != nullptr) fWindow->RaiseMouseTracking();
    }
    ~row_sizing_tracking()
    {
        if (fWindow != nullptr) fWindow->LowerMouseTracking();
    }
    // A copy would lower the counter a second time for a single raise.
    row_sizing_tracking(const row_sizing_tracking&) = delete;
    row_sizing_tracking& operator=(const row_sizing_tracking&) = delete;

private:
    UIWindowBase* fWindow;
};

// The tick under a lane pixel offset at the press, truncated at each step as the zoom drags measure it.
int32_t RowSizingTickAt(int32_t offset, float scrollX, float pixelsPerBeat)
{
    // With a lane offset of 100, a scroll of 60 and 40 pixels per beat, 160 pixels give 160 * 256
    // / 40 = tick 1024. The product is taken in 64 bits because far into a long, magnified
    // timeline it could exceed 32.
    const auto pixels = static_cast<int32_t>(static_cast<float>(offset) + scrollX);
    return static_cast<int32_t>(static_cast<float>(static_cast<int64_t>(pixels) * 256) / pixelsPerBeat);
}
} // namespace

// Applies a zoom together with the horizontal scroll the caller worked out for it; the vertical
// scroll stays. The layout is updated between the two, so the scroll is set against content
// already measured at the new scale.
void RowSizing::ChangeZoomKeepingScroll(float pixelsPerBeat, float scrollX)
{
    // No frame may show the new scale with the old scroll: drawing waits while both change.
    UIElementWindow* window = fView.Window();
    if (window != nullptr) window->AdjustUpdateCounter(-1);
    // The change goes ahead even without the lock, and the unlock happens only if this call took
    // it.
    const bool locked = window != nullptr && window->TryLockWindow();
    fView.pixels_per_beat = std::max(1.0f, pixelsPerBeat);
    fView.UpdateLayout(false);
    fView.SetContentScroll(PPoint{std::max(scrollX, 0.0f), fView.RoundedScroll().y}, false);
    if (locked) window->UnlockWindow();
    // The counter must be raised again on the way out. If it is still below zero, someone else is
    // holding drawing back, and no redraw is asked for here.
    if (window != nullptr && window->AdjustUpdateCounter(1) >= 0) fView.Invalidate();
}

// Supplies the start point of a layout drag: the noted press if there is one, otherwise the
// current mouse position. A true result also means that the view has a window.
bool RowSizing::TakeLayoutDragPress(PPoint* press)
{
    const PPoint noted = layout_drag_press;
    // The note is used up before anything can fail, so a stale press cannot become the start of a
    // later drag. A negative x means that none is noted.
    layout_drag_press = PPoint{-1, -1};
    UIElementWindow* window = fView.Window();
    if (window == nullptr) return false;
    uint32_t buttons = 0;
    if (!window->GetMouse(press, &buttons)) return false;
    if (noted.x >= 0) *press = noted;
    return true;
}

// Each width is computed from the width at the press plus the total movement, so rounding and
// clamping on the way do not accumulate.
void RowSizing::ResizeTrackHeaderHorizontally()
{
    fView.last_press_handler = "resize header column";
    UIElementWindow* window = fView.Window();
    if (window == nullptr) return;
    PPoint press{0, 0};
    uint32_t buttons = 0;
    if (!window->GetMouse(&press, &buttons)) return;
    const int32_t startWidth = fView.header_width;
    // The two limits are put in order first, because std::clamp requires the lower bound not to
    // exceed the upper.
    const int32_t low = std::min(fView.header_width_min, fView.header_width_max);
    const int32_t high = std::max(fView.header_width_min, fView.header_width_max);
    int32_t last = 0;
    const row_sizing_tracking tracking(window);
    UICursor::SetTo(CURSOR_SIZE_WE, window);
    window->TrackMouse(
        [&](PPoint where)
        {
            const auto dx = static_cast<int32_t>(where.x - press.x);
            if (dx == last) return;
            last = dx;
            // Pulling past a limit holds the width there, and the edge moves again once the
            // pointer returns to the range.
            fView.header_width = std::clamp(startWidth + dx, low, high);
            fView.UpdateLayout(true);
            // The spacer is aligned after the layout has taken up the new width.
            if (fView.chord_context != nullptr) fView.chord_context->AlignToolbarSpacer();
            if (fView.Window() != nullptr) fView.Invalidate();
        },
        false);
    UICursor::Restore(window);
}

namespace
{
// One key for each track, controller and channel: track 5, controller 7 and channel 0 give
// "cc_lane_height/5/7/0". Changing the format would lose the heights already saved under it.
std::string ControllerLaneHeightKey(const Track& track, const MIDICCCurve& curve)
{
    return "cc_lane_height/" + std::to_string(track.id) + "/" + std::to_string(curve.Controller()) + "/" +
           std::to_string(curve.Channel());
}
} // namespace

// Falls back to the default height when something is missing or nothing is stored. The range is
// enforced on reading as well as on writing, so an out-of-range value in a saved song still gives
// a usable row.
int32_t RowSizing::ControllerLaneHeight(const Track* track, const MIDICCCurve* curve) const
{
    if (fView.song == nullptr || track == nullptr || curve == nullptr) return SongView::kControllerLaneHeight;
    const int32_t stored = fView.song->viewState.Get<int32_t>(ControllerLaneHeightKey(*track, *curve),
                                                              SongView::kControllerLaneHeight);
    return std::clamp(stored, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
}

namespace
{
// The envelope lane's key, or empty when the track's chain no longer holds the processor.
std::string EnvelopeLaneHeightKey(const Track& track, const PhraseController* processor, int32_t parameter)
{
    // The processor is identified by its position in the track's chain, not by its pointer, which
    // would mean nothing in a saved song. The stored height therefore goes with the position.
    for (int32_t p = 0; p < track.processors.CountItems(); ++p)
        if (track.processors.ItemAt(p) == processor)
            return "envelope_lane_height/" + std::to_string(track.id) + "/" + std::to_string(p) + "/" +
                   std::to_string(parameter);
    return "";
}
} // namespace

int32_t RowSizing::EnvelopeLaneHeight(const Track* track, const PhraseController* processor,
                                      int32_t parameter) const
{
    if (fView.song == nullptr || track == nullptr || processor == nullptr)
        return SongView::kControllerLaneHeight;
    const std::string key = EnvelopeLaneHeightKey(*track, processor, parameter);
    // A processor that is not in the chain has no key and so gets the default height.
    if (key.empty()) return SongView::kControllerLaneHeight;
    return std::clamp(fView.song->viewState.Get<int32_t>(key, SongView::kControllerLaneHeight),
                      SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
}

// Reads the height a row kind is drawn from, wherever that kind keeps it: the track, a field of
// the view or the song's view state. SetRowSizingHeight writes to the same places, so a new
// resizable kind needs a case in both.
int32_t RowSizing::RowSizingHeight(int32_t kind, const Track* track, const MIDICCCurve* curve,
                                   const PhraseController* processor, int32_t parameter) const
{
    switch (kind)
    {
    case segment_kind::SEG_TRACK:
        return track != nullptr ? SanitisedLaneHeight(track->laneHeight) : 10;
    case segment_kind::SEG_MASTER_TRACK:
        return fView.master_track_height;
    case segment_kind::SEG_VOICING_TRACK:
        return fView.VoicingHeight();
    case segment_kind::SEG_COMPOSITE_TRACK:
        return fView.composite_track_height;
    case segment_kind::SEG_ENVELOPE_LANE:
        return EnvelopeLaneHeight(track, processor, parameter);
    case segment_kind::SEG_CONTROLLER_LANE:
        return ControllerLaneHeight(track, curve);
    default:
        return 10;
    }
}

// Returns true only when a height really changed, which tells the drag whether a new layout is
// needed. Missing objects and kinds without a height of their own return false.
bool RowSizing::SetRowSizingHeight(int32_t kind, Track* track, int32_t height, const MIDICCCurve* curve,
                                   const PhraseController* processor, int32_t parameter)
{
    switch (kind)
    {
    case segment_kind::SEG_TRACK:
        // Clamping comes before the comparison, so pulling further past a limit counts as no
        // change.
        height = std::clamp(height, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
        if (track == nullptr || track->laneHeight == height) return false;
        track->laneHeight = height;
        return true;
    case segment_kind::SEG_MASTER_TRACK:
        // This height and the composite one are stored as given; the limits come from
        // ResizeSegment.
        if (fView.master_track_height == height) return false;
        fView.master_track_height = height;
        return true;
    case segment_kind::SEG_VOICING_TRACK:
        height = std::clamp(height, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
        if (fView.song == nullptr || fView.VoicingHeight() == height) return false;
        fView.voicing_track_height = height;
        // This height is kept twice, in the view's field and in the song's view state, and both
        // are written together.
        fView.song->viewState.Set("voicing_track_height", KeyedValue(fView.voicing_track_height));
        return true;
    case segment_kind::SEG_COMPOSITE_TRACK:
        if (fView.composite_track_height == height) return false;
        fView.composite_track_height = height;
        return true;
    case segment_kind::SEG_CONTROLLER_LANE:
        height = std::clamp(height, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
        // Compared with the height in effect, which may be the default, so a lane that has never
        // been resized gets no entry until its height differs.
        if (fView.song == nullptr || track == nullptr || curve == nullptr ||
            ControllerLaneHeight(track, curve) == height)
            return false;
        fView.song->viewState.Set(ControllerLaneHeightKey(*track, *curve), KeyedValue(height));
        return true;
    case segment_kind::SEG_ENVELOPE_LANE:
    {
        height = std::clamp(height, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
        const std::string key = fView.song != nullptr && track != nullptr
                                    ? EnvelopeLaneHeightKey(*track, processor, parameter)
                                    : "";
        // An empty key covers a missing song, a missing track and a processor that has left the
        // chain.
        if (key.empty() || EnvelopeLaneHeight(track, processor, parameter) == height) return false;
        fView.song->viewState.Set(key, KeyedValue(height));
        return true;
    }
    default:
        return false;
    }
}

// One drag for a row's lower edge (vertical), the time axis's zoom (horizontal) or both at the
// corner. Heights and zoom are worked out from the values at the press, not from the previous
// move.
void RowSizing::ResizeSegment(segmentinfo* segment, bool horizontal, bool vertical)
{
    fView.last_press_handler = "resize row";
    UIElementWindow* window = fView.Window();
    PPoint press{0, 0};
    // The press is taken first in this condition, so the noted point is used up even when the drag
    // is then refused.
    if (!TakeLayoutDragPress(&press) || segment == nullptr || (!horizontal && !vertical)) return;
    // A relayout may rebuild the rows: the drag keeps what it needs of its row, never the row itself.
    const int32_t kind = segment->kind;
    Track* track = segment->track;
    const int32_t minHeight = segment->min_height;
    const PRect frame = fView.GetFrame();
    const float startZoom = fView.pixels_per_beat;
    const auto offset = static_cast<int32_t>(press.x - frame.left - static_cast<float>(SongView::kEdgeZone) -
                                             static_cast<float>(segment->x));
    // The tick under the pointer at the press, which the zoom keeps in place on screen.
    const int32_t tick = RowSizingTickAt(offset, fView.RoundedScroll().x, startZoom);
    const MIDICCCurve* curve = segment->curve;
    const PhraseController* processor = segment->controller;
    const int32_t parameter = segment->parameter_index;
    int32_t startHeight = RowSizingHeight(kind, track, curve, processor, parameter);
    // A track grown for its LIVE rows is dragged from the height it shows, so that the edge follows the
    // pointer from the first pixel.
    if (segment->live_controls != nullptr) startHeight = std::max(startHeight, segment->height);
    // A track shown in several rows of one kind grows by each of them: the lowest edge follows the pointer.
    int32_t rows = 1;
    for (const segmentinfo& band : fView.segments)
    {
        // The count covers matching rows down to and including the dragged one; rows below it do
        // not move its edge.
        if (&band == segment) break;
        if (band.kind == kind && band.track == track && band.curve == segment->curve &&
            band.piano_roll == segment->piano_roll)
            ++rows;
    }
    int32_t lastDx = 0;
    int32_t lastDy = 0;
    const row_sizing_tracking tracking(window);
    UICursor::SetTo(horizontal && vertical ? CURSOR_SIZE_ALL
                    : vertical             ? CURSOR_SIZE_NS
                                           : CURSOR_SIZE_WE,
                    window);
    window->TrackMouse(
        [&](PPoint where)
        {
            const auto dx = static_cast<int32_t>(where.x - press.x);
            if (horizontal && dx != lastDx)
            {
                // 100 pixels to the right zoom in by a quarter: 40 pixels per beat become 50. Far
                // enough to the left the factor would reach zero or turn negative, and the floor
                // prevents that.
                const float zoom =
                    std::max((static_cast<float>(dx) * 0.0025f + 1) * startZoom, kMinDragPixelsPerBeat);
                // The scroll is the grabbed tick's new pixel position less its offset in the lane.
                // Tick 1024 grabbed at offset 100 lies at pixel 200 at the new zoom of 50, so a
                // scroll of 100 leaves it under offset 100.
                if (zoom != fView.pixels_per_beat)
                    ChangeZoomKeepingScroll(zoom, std::floor(static_cast<float>(tick) * zoom / 256 + 0.5f) -
                                                      static_cast<float>(offset));
                lastDx = dx;
            }
            const auto dy = static_cast<int32_t>(where.y - press.y);
            if (vertical && dy != lastDy)
            {
                // The movement is shared among the rows: 20 pixels over 3 rows give 6.67 + 0.49,
                // cut to 7 for each.
                int32_t height = startHeight + static_cast<int32_t>(static_cast<float>(dy) / rows + 0.49f);
                // The row's own minimum is applied before the master row's maximum, so for that
                // row the maximum wins.
                height = std::max(height, minHeight);
                if (kind == segment_kind::SEG_MASTER_TRACK) height = std::min(height, kMaxChordRowHeight);
                // Layout and redraw are skipped when the height is unchanged, as when the pointer
                // moves beyond a limit.
                if (SetRowSizingHeight(kind, track, height, curve, processor, parameter))
                {
                    fView.UpdateLayout(true);
                    if (fView.Window() != nullptr) fView.Invalidate();
                }
                lastDy = dy;
            }
        },
        false);
    UICursor::Restore(window);
}

void SongView::DragAndResizeSegmentHorizontally(segmentinfo*)
{
    last_press_handler = "zoom drag timeline";
    UIElementWindow* window = Window();
    PPoint press{0, 0};
    // Success also guarantees a window, so the code below uses it without a check of its own.
    if (!fRowSizing.TakeLayoutDragPress(&press)) return;
    const PRect frame = GetFrame();
    const float startZoom = pixels_per_beat;
    // No row is involved here, so the lane's left edge is found from the header's width, not from
    // a segment's x.
    const auto offset = static_cast<int32_t>(press.x - frame.left - static_cast<float>(header_width) -
                                             static_cast<float>(kEdgeZone));
    const int32_t tick = RowSizingTickAt(offset, RoundedScroll().x, startZoom);
    int32_t lastDx = 0;
    int32_t lastDy = 0;
    const row_sizing_tracking tracking(window);
    UICursor::SetTo(CURSOR_SIZE_ALL, window);
    window->TrackMouse(
        [&](PPoint where)
        {
            const auto dx = static_cast<int32_t>(where.x - press.x);
            const auto dy = static_cast<int32_t>(where.y - press.y);
            // Both axes count: sideways movement alone still pans at the same zoom.
            if (dx == lastDx && dy == lastDy) return;
            // Down zooms in, up zooms out; the grabbed tick follows the pointer sideways.
            const float zoom =
                std::max((static_cast<float>(dy) * 0.005f + 1) * startZoom, kMinDragPixelsPerBeat);
            // Subtracting dx makes the grabbed tick follow the pointer. From 40 pixels per beat,
            // 50 pixels down give a zoom of 50, and tick 1024 moves to pixel 200. With offset 100
            // and dx 20 the scroll is 80, which shows the tick at 120, the pointer's new place.
            fRowSizing.ChangeZoomKeepingScroll(zoom,
                                               std::floor(static_cast<float>(tick) * zoom / 256 + 0.5f) -
                                                   static_cast<float>(offset) - static_cast<float>(dx));
            lastDx = dx;
            lastDy = dy;
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
}

void SongView::DragSegmentHorizontally(segmentinfo*)
{
    last_press_handler = "pan timeline";
    UIElementWindow* window = Window();
    PPoint press{0, 0};
    if (!fRowSizing.TakeLayoutDragPress(&press)) return;
    // The furthest scroll that still fills the frame, or zero when the header and content fit into
    // it.
    const float maximum =
        std::max(0.0f, static_cast<float>(content_width + header_width) - GetFrame().Width());
    // Kept as a fraction across moves and rounded down only when applied; otherwise slow pans
    // would lose their part pixels. A distance of 2 adds 0.5 a move, so it takes two moves to pan
    // one pixel.
    float scroll = RoundedScroll().x;
    const row_sizing_tracking tracking(window);
    window->TrackMouse(
        [&](PPoint where)
        {
            // The further the pointer is from the press, the faster each movement pans.
            const float distance = where.x - press.x;
            if (distance == 0) return;
            // A distance of 40 pans 10 pixels for each movement. Clamping the running value itself
            // means that reversing at an edge takes effect at once, with no overshoot to undo
            // first.
            scroll = std::clamp(scroll + distance * 0.25f, 0.0f, maximum);
            SetContentScroll(PPoint{std::floor(scroll), RoundedScroll().y}, false);
            UpdateLayout(true);
            if (Window() != nullptr) Invalidate();
        },
        false);
}
