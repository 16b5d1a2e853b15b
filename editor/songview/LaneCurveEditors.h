#pragma once

#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"

#include <cstdint>
#include <vector>

class PDrawSurface;
class PhraseEditorElement2;
class PhraseParameter;
class SongFragment;
class SongView;
class Track;
class UIElement;

// The curve editors of the controller, velocity and envelope lanes: made for their bands at each build,
// placed and drawn in the lanes, handed the presses there, and freed only once no lane gesture runs. A class
// of its own because the editors and the gesture they may be in outlive the band list that places them; the
// view's builder, drawing and mouse handling call on it.
class LaneCurveEditors
{
public:
    explicit LaneCurveEditors(SongView& view);
    ~LaneCurveEditors();
    LaneCurveEditors(const LaneCurveEditors&) = delete;
    LaneCurveEditors& operator=(const LaneCurveEditors&) = delete;

    // ---- curve editors of controller and envelope lanes (SongViewLaneCurves.cpp)
    // A processor parameter shown as an envelope lane below its track.
    static bool ShowsEnvelopeLane(const PhraseParameter& parameter);
    void SetUpControllerLaneEditor(segmentinfo& lane, PhraseEditorElement2* trackRoll);
    void SetUpEnvelopeLaneEditor(segmentinfo& lane, int32_t bandIndex, PhraseEditorElement2* trackRoll);
    // The envelope lanes of a track after its controller lanes, one per shown parameter.
    void AddEnvelopeLaneBands(Track* track, PhraseEditorElement2* trackRoll, int32_t laneX, int32_t bandWidth,
                              int32_t& y, SongFragment* shown);
    // A controller lane's gesture ended: the track renders again and the edit is one undo step.
    void ControllerLaneChanged(Track* track, const char* label);
    // The velocity lane wrote new levels into the lanes' working notes: they are rendered and become the
    // phrases' own, so that playback has them.
    void VelocityLaneChanged(Track* track);
    // An envelope lane's gesture ended: the processor's parameter is marked edited, the track brought up to
    // date at once, and the edit is one undo step.
    void EnvelopeLaneChanged(int32_t segmentIndex, int32_t parameterIndex);
    // Moves, sizes and draws a lane's curve editor into the lane part of its row.
    void DrawLaneCurveEditor(PDrawSurface* surface, segmentinfo& band, float left, float ox, float oy);
    // Hands a press in a controller or envelope lane to its curve editor; false when the row has none.
    bool PressLaneCurveEditor(segmentinfo& band, PPoint point, int buttons, int clicks, int modifiers);
    // Lane curve editors of the current and of earlier builds; an editor whose own change started a rebuild
    // is freed only once no lane gesture runs.
    void RetireLaneCurveEditors();
    void DeleteRetiredLaneCurveEditors(bool all);
    // True when the lane is being pressed: its change waits for the press to end.
    bool DeferLaneCurveChange(const UIElement* lane);
    std::vector<UIElement*> lane_curve_editors;
    std::vector<UIElement*> retired_lane_curve_editors;
    int32_t lane_curve_gestures = 0;
    UIElement* lane_curve_pressed = nullptr;
    bool lane_curve_press_changed = false;

private:
    SongView& fView;
};
