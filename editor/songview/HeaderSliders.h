#pragma once

#include "editor/songview/MiniElementInfo.h"
#include "framework/TObjectList.h"

#include <cstdint>
#include <functional>

class MIDICCCurve;
class PhraseController;
class SongView;
class Track;
struct controller_output_event;
struct curve_range_edit;

// The level meters and sliders in the track and controller lane headers: a track's gain, its header-shown
// processor parameters and controller curves, and a controller lane's Min and Max, each writing to the
// track's sound or curve as it moves. A class of its own because the sliders' records and the output hook
// tests listen on serve them alone.
class HeaderSliders
{
public:
    explicit HeaderSliders(SongView& view);
    ~HeaderSliders();
    HeaderSliders(const HeaderSliders&) = delete;
    HeaderSliders& operator=(const HeaderSliders&) = delete;

    // The level meter and the audio gain slider of a track that sounds inside the program
    // (SongViewTrackControllers.cpp).
    void AddTrackControllersToMiniElementList(TObjectList<mini_element_info*>& list, Track* track);
    // The sliders of the track's header-shown processor parameters and single-value controller curves,
    // appended after the gain slider.
    void AddProcessorAndControllerSliders(TObjectList<mini_element_info*>& list, Track* track);
    void AddLevelAndGain(TObjectList<mini_element_info*>& list, Track* track);
    // The "Min" and "Max" sliders of a controller lane (SongViewCurveRange.cpp): they rescale the track's
    // curve of that number from the values it had when the drag began.
    void AddMinMaxCCSliders(TObjectList<mini_element_info*>& list, Track* track, MIDICCCurve* curve,
                            int32_t curveIndex);
    void CurveRangeSliderMoved(curve_range_edit& edit, bool isMinimum, int action, float value);
    // The curve's values run from its maximum down to its minimum.
    static constexpr uint8_t kCurveInverted = 0x80;
    void ParameterSliderMoved(Track* track, PhraseController* processor, int32_t index, float value);
    // A controller slider's value goes to the track's sound at once (controller 128 pitch bend, 131 channel
    // pressure).
    void ControllerSliderMoved(Track* track, int32_t curveIndex, float value);
    static constexpr int kPitchBendController = 128;
    static constexpr int kChannelPressureController = 131;
    // Where controller slider values go instead of the editor's audio output, when set.
    std::function<void(const controller_output_event&)> controller_output;

private:
    SongView& fView;
};
