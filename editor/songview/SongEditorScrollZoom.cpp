// The zoom hooks of the song view's scroll bars: dragging an end of a thumb zooms the time axis or the rows,
// a double click on a thumb fits everything and a second one goes back.
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <algorithm>

namespace
{
// The lanes start 6 pixels into the data area; the end row leaves 26 after the last tick.
constexpr float kLaneStart = 6.0f;
constexpr float kContentEndMargin = 26.0f;
constexpr float kMinPixelsPerBeat = 1.0f;
constexpr float kMaxPixelsPerBeat = 1024.0f;

void HorizontalZoomHook(float size, float fraction, void* data, int which)
{
    static_cast<SongEditorContext*>(data)->OnSongViewHorizontalZoom(size, fraction, which);
}

void VerticalZoomHook(float size, float fraction, void* data, int)
{
    static_cast<SongEditorContext*>(data)->OnSongViewVerticalZoom(size, fraction);
}
} // namespace

void SongEditorContext::InstallScrollZoomHooks(UIScrollGroup* scroll)
{
    for (const bool vertical : {false, true})
    {
        UIScrollbar* bar = scroll->GetScrollbar(vertical);
        if (bar == nullptr) continue;
        bar->SetSteps(23, 0, 0);
        // Zoom bars: a double click on an arrow does not jump to the end.
        bar->SetBehaviourFlags(UISB_ZOOM_HANDLES);
        bar->zoomCallback = vertical ? &VerticalZoomHook : &HorizontalZoomHook;
        bar->zoomUserData = this;
    }
}

void SongEditorContext::OnSongViewHorizontalZoom(float size, float factor, int mode)
{
    SongView* view = fSongView;
    // The line-by-line view scrolls in a group of its own.
    if (view == nullptr || view->song == nullptr || view->editing_mode == 5) return;
    const int32_t length = view->shown_length;
    if (length <= 0 || !(view->pixels_per_beat > 0)) return;
    const PRect frame = view->GetFrame();
    const ui_data_position* record = view->DataPosition();
    const float left = frame.left + (record != nullptr ? record->insets.left : 0);
    const float right = frame.right - (record != nullptr ? record->insets.right : 0);
    const float shown = right - left;
    const PPoint scroll = view->GetDataPosition();
    // The tick at the edge that stays where it is: the left one while the thumb's far end is dragged, the
    // right one while its near end is.
    float tick = 0;
    if (mode == UIScrollbar::ZOOM_END_EDGE)
        tick = scroll.x * 256 / view->pixels_per_beat;
    else if (mode == UIScrollbar::ZOOM_START_EDGE)
        tick = (shown + scroll.x - kLaneStart) * 256 / view->pixels_per_beat;
    // The content is never made narrower than the view. Its width is the ticks at the new scale and the
    // lanes' margins at both ends, so that it comes out as wide as the bar asked.
    const float width = std::max(shown, size);
    const float scale =
        std::clamp((width - kLaneStart - kContentEndMargin) * 256 / static_cast<float>(length),
                   kMinPixelsPerBeat, kMaxPixelsPerBeat);
    float offset = width * factor;
    if (mode == UIScrollbar::ZOOM_END_EDGE)
        offset = scale * tick / 256;
    else if (mode == UIScrollbar::ZOOM_START_EDGE)
        offset = scale * tick / 256 + kLaneStart - shown;
    view->fRowSizing.ChangeZoomKeepingScroll(scale, std::max(offset, 0.0f));
}

void SongEditorContext::OnSongViewVerticalZoom(float size, float factor)
{
    SongView* view = fSongView;
    if (view == nullptr || view->song == nullptr || view->editing_mode == 5) return;
    const float x = view->GetDataPosition().x;
    // The lanes grow or shrink in proportion to the new height; the rows of fixed height keep theirs.
    view->LayoutSegments(view->ActiveViewFragment());
    view->fLaneZoom.FitLanesToHeight(size);
    view->SetContentScroll(PPoint{x, std::max(size * factor, 0.0f)}, false);
    view->UpdateLayout(true);
}
