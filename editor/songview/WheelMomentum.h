#pragma once

#include "ui/toolkit/WheelInertia.h"

class ChordVoicingEditorElement;
class PhraseEditorElement2;
class SongView;

// The momentum the wheel gives the rows of a track lane or of the voicing lane: one scroller each, driving
// one lane at a time on the window's frames until it comes to rest or meets an end. A class of its own
// because the scrollers and their targets concern the wheel alone.
class WheelMomentum
{
public:
    explicit WheelMomentum(SongView& view);
    ~WheelMomentum();
    WheelMomentum(const WheelMomentum&) = delete;
    WheelMomentum& operator=(const WheelMomentum&) = delete;

    // A wheel impulse for the lane's rows (its sign only: below 0 toward higher rows); the view's momentum
    // scroller drives one lane at a time on the window's frames until it comes to rest or hits an end.
    void StartScrollingAnimation(PhraseEditorElement2* lane, float direction);
    // One frame of that momentum; false when it has ended.
    bool ScrollAnimationStep();
    WheelInertia lane_wheel;
    PhraseEditorElement2* lane_wheel_target = nullptr;
    // The voicing lane's rows take the wheel the same way, with a momentum scroller of their own.
    void StartScrollingAnimation(ChordVoicingEditorElement* lane, float direction);
    bool VoicingScrollAnimationStep();
    WheelInertia voicing_wheel;
    ChordVoicingEditorElement* voicing_wheel_target = nullptr;

private:
    SongView& fView;
};
