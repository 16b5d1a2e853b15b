#pragma once

#include "model/curves/MIDICCPoint.h"

#include <cstdint>
#include <utility>
#include <vector>

class MIDICCCurve;
class Track;

// A controller lane's range edit: the two bounds the "Min" and "Max" sliders show, and the points as they
// were when the drag began, which every move rescales anew.
struct curve_range_edit
{
    Track* track = nullptr;
    int32_t index = 0;
    float minimum = 0;
    float maximum = 1;
    std::vector<MIDICCPoint> reference;
    float referenceMinimum = 0;
    float referenceMaximum = 1;
    bool referenceInverted = false;
    // The phrases' own and per-note curves of the controller as they were at Begin. The curves serve only as
    // keys: each Apply finds the track's phrases' curves again, so a phrase deleted since is passed over.
    std::vector<std::pair<const MIDICCCurve*, std::vector<MIDICCPoint>>> phraseReferences;
    void Begin();
    // The reference's minimum goes to first, its maximum to second.
    void Apply(float first, float second);
};
