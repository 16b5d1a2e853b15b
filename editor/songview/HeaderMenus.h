#pragma once

#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstdint>
#include <functional>

class MIDICCCurve;
class SongView;
class Track;
class UIPopUp;

// The song view's menus of the header controls: the display choices of a track, a controller lane and the
// voicing track, the voicing track's chord preview options and the master track's colour and copy menus. A
// class of its own because the menus are built, shown and applied apart from the clicks that open them; tests
// answer them through menu_chooser.
class HeaderMenus
{
public:
    explicit HeaderMenus(SongView& view);
    ~HeaderMenus();
    HeaderMenus(const HeaderMenus&) = delete;
    HeaderMenus& operator=(const HeaderMenus&) = delete;

    // ---- the header menus (SongViewHeaderMenus.cpp). Each Show... opens its menu at a point relative to the
    // view and true when an item was chosen; Build... fills it and Apply... carries out a choice by its code.
    // track null: the composite lane.
    bool ShowTrackDisplayMenu(int x, int y, Track* track);
    // A controller lane's 'view' button: the placement of its curve's events. True when one was chosen.
    static constexpr uint32_t kControllerPlacementCode = 0x4350'0000;
    void BuildControllerDisplayMenu(UIPopUp& menu, const MIDICCCurve& curve) const;
    bool ShowControllerDisplayMenu(int x, int y, segmentinfo& row);
    void BuildTrackDisplayMenu(UIPopUp& menu, const Track* track) const;
    bool ApplyTrackDisplayChoice(Track* track, uint32_t code);
    bool ShowVoicingTrackDisplayMenu(int x, int y);
    void BuildVoicingDisplayMenu(UIPopUp& menu) const;
    bool ApplyVoicingDisplayChoice(uint32_t code);
    // The "Chord Preview" layer of two check boxes at the control; its layer id (0 without a window).
    uint32_t ShowPreviewOptionsMenuAndHandleSelectionForVoicingTrack(PRect control);
    bool ShowMasterTrackColorMenu(PPoint at);
    // The copy menu of the master track A and B buttons: at the view's left plus x and at y.
    bool ShowCopyMasterTrackMenu(PPoint at);
    void BuildMasterTrackColorMenu(UIPopUp& menu, bool withColours) const;
    // at: the menu's point in the window; a colour's legend opens 8 pixels right of it.
    bool ApplyMasterTrackMenuChoice(uint32_t code, PPoint at);
    PPoint MenuPoint(int x, int y) const;
    // Shows the menu and gives the chosen item's code, 0 when dismissed.
    uint32_t RunHeaderMenu(UIPopUp& menu, PPoint at);
    // Answers the header menus instead of the window when set: the chosen code, or 0 for a dismissal.
    std::function<uint32_t(UIPopUp&)> menu_chooser;

private:
    SongView& fView;
};
