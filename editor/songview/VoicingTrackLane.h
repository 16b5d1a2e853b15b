#pragma once

#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElementFlags.h"

#include <cstdint>
#include <memory>

class ChordVoicingEditorElement;
class SongFragment;
class SongView;

// The song view's voicing track lane: the lane kept across rebuilds, its placement, its presses and boundary
// hover, its keyboard strip, and the help shown the first time a window shows the band. A class of its own
// because the lane outlives the band list it is drawn in; the view's builder and mouse handling hand it its
// band.
class VoicingTrackLane
{
public:
    explicit VoicingTrackLane(SongView& view);
    ~VoicingTrackLane();
    VoicingTrackLane(const VoicingTrackLane&) = delete;
    VoicingTrackLane& operator=(const VoicingTrackLane&) = delete;

    // The voicing track's lane (SongViewVoicingTrack.cpp): made with the first voicing band and kept across
    // rebuilds, so that a click's own broadcast never frees it under the click and the user's zoom stays.
    std::unique_ptr<ChordVoicingEditorElement> voicing_lane;
    // Configures the lane for the band (made when missing) and, with refill, gives it the shown slots again.
    ChordVoicingEditorElement* SetUpVoicingLane(segmentinfo& band, bool refill);
    // Puts the lane's frame where the band is drawn.
    void PlaceVoicingLane(const segmentinfo& band);
    // The voicing track's help, the first time a window shows the band (the editor option remembers it):
    // handed to the window after the rebuild, which holds the window's lock.
    void StartVoicingTrackExplanation(int32_t bandY);
    // Opens the help bubble beside the lanes' left edge, halfway down the voicing band that starts at content
    // y; its layer is kept in voicing_explanation_layer.
    void ShowVoicingTrackExplanation(int32_t y);
    static PString VoicingTrackExplanationText();
    uint32_t voicing_explanation_layer = 0;
    PPoint voicing_explanation_anchor;
    // A press on the lane: Alt splits or glues as on the master track, the rest goes to the lane.
    void HandleVoicingLanePress(segmentinfo* band, PPoint point, int buttons, int clicks, int modifiers);
    // A press on the voicing header's keyboard strip: a drag scrolls the rows, with Ctrl or Alt zooms them, a
    // double click gives the rows back their automatic range.
    void HandleVoicingKeyboardPress(PPoint point, int clicks);
    // The slot whose end, a boundary to the next slot, lies within three pixels of the point on the lane
    // (its tick into *tick), or null.
    SongFragment* VoicingBoundaryAt(PPoint point, int32_t* tick) const;
    // Shows the boundary under the pointer on the lane as a line (hides it on leaving).
    void HoverVoicingBoundary(PPoint point, UITransitMode mode);
    // The keyboard strip's width in the voicing header (0 when none is drawn).
    float voicing_keyboard_width = 0;

private:
    SongView& fView;
};
