#pragma once

#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"

#include <cstdint>

class MIDICCCurve;
class PhraseController;
class SongView;
class Track;

// The song view's layout drags: a row's lower edge or corner, the header column's right edge, and the zoom
// drag that keeps the tick under the press, with the heights the rows of each kind keep. A class of its own
// because these drags change only the rows' sizes and the time axis's scale, never the song's music, and
// record no undo step.
class RowSizing
{
public:
    explicit RowSizing(SongView& view);
    ~RowSizing();
    RowSizing(const RowSizing&) = delete;
    RowSizing& operator=(const RowSizing&) = delete;

    // A row's lower edge (vertical), its lower right corner (both: the height and the time axis's zoom) or,
    // with horizontal alone, a zoom drag that keeps the tick under the press under the pointer
    // (SongViewRowSizing.cpp).
    void ResizeSegment(segmentinfo* segment, bool horizontal, bool vertical);
    // ---- the layout drags (SongViewRowSizing.cpp): none records an undo step
    // The header column's right edge: its width follows the pointer between header_width_min and _max.
    void ResizeTrackHeaderHorizontally();
    // The height a row's drag starts from, by the row's kind, and where a drag stores a new one; false
    // when nothing changed. An envelope row is named by its processor and the parameter's index there.
    int32_t RowSizingHeight(int32_t kind, const Track* track, const MIDICCCurve* curve = nullptr,
                            const PhraseController* processor = nullptr, int32_t parameter = -1) const;
    bool SetRowSizingHeight(int32_t kind, Track* track, int32_t height, const MIDICCCurve* curve = nullptr,
                            const PhraseController* processor = nullptr, int32_t parameter = -1);
    // A controller lane's height: what its lower edge was dragged to, kept with the song per track and
    // controller; kControllerLaneHeight until then.
    int32_t ControllerLaneHeight(const Track* track, const MIDICCCurve* curve) const;
    // An envelope lane's height as the zooms left it, kept with the song per track, processor (its place in
    // the track's chain) and parameter; kControllerLaneHeight until then.
    int32_t EnvelopeLaneHeight(const Track* track, const PhraseController* processor,
                               int32_t parameter) const;
    // A new horizontal scale and scroll offset as one change: no frame is drawn between the two.
    void ChangeZoomKeepingScroll(float pixelsPerBeat, float scrollX);
    // Where a layout drag starts: the press the timeline noted (used once), else the pointer now.
    bool TakeLayoutDragPress(PPoint* press);
    // The timeline's press, in window units, for the drags it hands on; x below 0 when none is noted.
    PPoint layout_drag_press{-1, -1};

private:
    SongView& fView;
};
