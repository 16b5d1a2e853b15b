#pragma once

#include "platform/sfz/SfzFlexModulation.h"

#include <cstdint>

// The running state of one numbered envelope of a voice: from a level of 0 it moves to each point in turn,
// waits at the sustain point while the key is held (or goes round its loop back to an earlier point), and
// plays the points after it once the key is let go (at once, from wherever it stands, if that comes before
// the sustain point, in the loop too). After its last point it stays at that level. Controllers that move a
// point's time or level are read as the segment towards it begins. Voices advance it a few frames at a time.
class SfzFlexEnvelope
{
public:
    // controllers: the channel's 128 values, which stay in place while the envelope runs (none: nullptr).
    void Start(const SfzFlexEnvelopeSettings& settings, double rate, const uint8_t* controllers);
    void Release();
    // Moves on by frames; the level there.
    double Advance(int32_t frames);
    // Let go and past its last point: it will not move again.
    bool IsFinished() const { return fReleased && fTarget >= fCount; }

private:
    // The segment towards point, from the level the envelope stands at.
    void Enter(int32_t point);
    // At the sustain point with the key held: back round the loop, if it has one still to go.
    bool Loop();

    const SfzFlexEnvelopeSettings* fSettings = nullptr;
    const uint8_t* fControllers = nullptr;
    double fTargetLevel = 0;
    double fRate = 44100;
    int32_t fTarget = 0;
    int32_t fCount = 0;
    int64_t fLength = 0;
    int64_t fLeft = 0;
    double fFrom = 0;
    double fLevel = 0;
    bool fReleased = false;
    bool fHolding = false;
    // On the way back to the loop point: its curve is the loop's.
    bool fReturning = false;
    int32_t fLoopsDone = 0;
    // Frames moved since the last time round: a loop whose points take no time waits instead of spinning.
    int64_t fLoopFrames = 0;
};
