// What of the song view a composition keeps: the zoom, the scroll position, the viewed fragment and the
// master track's height, exchanged with the editor's held view state.
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongViewState.h"

#include <cmath>

void SongView::GiveViewState(SongViewState& state) const
{
    state.pixelsPerBeat = pixels_per_beat;
    const ui_data_position* record = DataPosition();
    state.dataPositionX = record != nullptr ? record->scroll.x : 0;
    state.dataPositionY = record != nullptr ? record->scroll.y : 0;
    state.dataRectLeft = record != nullptr ? record->dataRect.left : 0;
    state.dataRectTop = record != nullptr ? record->dataRect.top : 0;
    state.dataRectRight = record != nullptr ? record->dataRect.right : -1.0f;
    state.dataRectBottom = record != nullptr ? record->dataRect.bottom : -1.0f;
    state.masterTrackHeight = master_track_height;
    const SongFragment* shown = ActiveViewFragment();
    state.activeViewPath = shown != nullptr ? shown->GetPath() : PString("/");
    if (state.activeViewPath.IsEmpty()) state.activeViewPath.SetTo("/");
}

void SongView::TakeViewState(const SongViewState& state)
{
    // The composition's own zoom wins over a fit still waiting for the view's width.
    fWidthFit.zoom_to_fit_pending = false;
    fWidthFit.zoom_fit_width = 0;
    // A zoom below one pixel a beat (or none at all) would collapse the lanes.
    pixels_per_beat =
        std::isfinite(state.pixelsPerBeat) && state.pixelsPerBeat >= 1 ? state.pixelsPerBeat : 1;
    ui_data_position* record = MakeDataPosition();
    record->scroll = PPoint{state.dataPositionX, state.dataPositionY};
    if (state.dataRectRight >= state.dataRectLeft && state.dataRectBottom >= state.dataRectTop)
        record->dataRect =
            PRect{state.dataRectLeft, state.dataRectTop, state.dataRectRight, state.dataRectBottom};
    RebuildLayout();
    if (song == nullptr || song->GetRootFragment() == nullptr) return;
    // A path this song does not have leaves the viewed fragment as it is.
    if (SongFragment* found = song->GetRootFragment()->FindByPath(state.activeViewPath.String()))
    {
        SetActiveViewFragment(found);
        RebuildLayout();
    }
}
