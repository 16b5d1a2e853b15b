#pragma once

#include "editor/songview/MarkerOptions.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "model/song/TimeSignature.h"

#include <cstdint>

class SongFragment;
class SongView;

// The song view's popups of the scale, tempo and signature markers and the insert menu of a new marker, with
// the changes they make to a fragment. A class of its own because the popups' switches and records serve them
// alone; the view opens them from the master track, the structure strip and the headers, and gives them its
// song, window and undo steps.
class MarkerValuePopups
{
public:
    explicit MarkerValuePopups(SongView& view);
    ~MarkerValuePopups();
    MarkerValuePopups(const MarkerValuePopups&) = delete;
    MarkerValuePopups& operator=(const MarkerValuePopups&) = delete;

    // The insert menu of a new scale, tempo or signature at a chord slot (SongViewMarkerPopups.cpp): a
    // choice writes the starting value where the new marker goes and opens the slot's override popup at the
    // same point (window coordinates).
    void OpenInsertMarkerPopup(SongFragment* slot, PPoint at);
    // The popup a marker click opened last ("scale", "override tempo", ...) and its layer.
    const char* last_popup = "";
    uint32_t last_popup_layer = 0;
    // ---- the markers' popups (SongViewMarkerPopups.cpp). The point is in window coordinates: the bubble's
    // tip (or the modal layer's arrow) sits on it. The fragment is the one whose value the marker shows (the
    // composition, a part, a line or a chord slot) and must outlive the popup.
    uint32_t OpenScalePopup(SongFragment* fragment, PPoint at);
    uint32_t OpenTempoPopup(SongFragment* fragment, PPoint at);
    uint32_t OpenSignaturePopup(SongFragment* fragment, PPoint at);
    // The inheritance chain of a chord slot (composition, part, line, the slot) with a switch per level.
    uint32_t OpenOverrideScalePopup(SongFragment* slot, PPoint at);
    uint32_t OpenOverrideTempoPopup(SongFragment* slot, PPoint at);
    uint32_t OpenOverrideSignaturePopup(SongFragment* slot, PPoint at);
    // Each applies one change to the fragment (a chord slot hands it on to the following slots that had its
    // old value), brings the song up to date, announces it and records one undo step. A tempo of -1 or a
    // signature of 0/0 removes the fragment's own value.
    void ApplyFragmentTempo(SongFragment* fragment, float tempo);
    void ApplyFragmentSignature(SongFragment* fragment, TimeSignature signature);
    void ApplyFragmentScaleRoot(SongFragment* fragment, int root);
    // name "Other" applies the scale last picked from the popup's menu.
    void ApplyFragmentScaleName(SongFragment* fragment, const char* name);
    // What follows a change of the fragment's own scale (already stored): chords, sound, announcement, undo.
    void ApplyFragmentScaleChange(SongFragment* fragment, bool quotedName = true);
    // The popups' three switches.
    marker_options marker_settings;
    // The scale last picked from the scale popup's "Other" menu.
    PString other_scale_name;

private:
    SongView& fView;
};
