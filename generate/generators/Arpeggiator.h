#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class PhraseController;
class RenderContext;

// "Arpeggiator": plays a list of notes (by default the chord's) one per rhythm event, in the order of a
// shape, restarting every few quarters; optionally each note is held until it sounds again.

// The walk over the note list that a shape makes for a key range of n notes (at most 1,024 positions), and
// how the walk turns at its ends.
struct ArpeggioPattern
{
    static constexpr int32_t kMaxPositions = 1024;

    std::vector<int32_t> positions;
    bool bounce = false;     // at an end the walk reverses instead of starting over
    bool repeatEnds = false; // a reversing walk plays the end note twice
};

ArpeggioPattern BuildArpeggioPattern(int32_t shape, int32_t keyRange, RandomState* state);

void RunArpeggiator(PhraseController& controller, const RunTarget& target, RenderContext& context);
