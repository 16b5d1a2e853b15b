#pragma once

#include "platform/sfz/SfzEnvelope.h"
#include "platform/sfz/SfzInstrumentData.h"

#include <cstdint>

// What the channel's controllers ask of every voice: pitch bend (-1 … 1), volume gain and pan (-1 … 1).
struct SfzChannelMix
{
    double bend = 0;
    float gain = 1.0f;
    double pan = 0;
};

// One sounding region: plays its sample from the offset, loops where its loop mode says so and stops when
// its envelope or its sample ends. Voices live in a pool that the player allocates once; Start and Render
// neither allocate nor lock.
class SfzVoice
{
public:
    // releaseTriggered: started by a note-off, so no note-off will ever end it and it plays once through.
    void Start(const SfzPlayableRegion& region, int32_t key, int32_t velocity, uint64_t serial,
               double outputRate, const SfzChannelMix& mix, bool releaseTriggered);
    void UpdatePitch(double bend);
    void UpdateMix(const SfzChannelMix& mix);

    // The key was let go: the envelope releases and a loop_sustain loop lets the sample run on to its end.
    // One-shot and release-triggered voices play on.
    void NoteOff();
    // Turned off by another region's group: a release of a few milliseconds.
    void FastRelease();
    void Stop();

    // Adds frames of the voice into the buffers.
    void Render(float* left, float* right, int32_t frames);

    bool IsActive() const { return fActive; }
    bool IsReleased() const { return fReleased; }
    bool FollowsKey() const { return fActive && !fReleased && !fIgnoresNoteOff; }
    int32_t Key() const { return fKey; }
    uint64_t Serial() const { return fSerial; }
    const SfzRegion& Region() const { return fRegion->region; }
    bool sustained = false; // let go while the sustain pedal was down

private:
    float At(const float* frames, int64_t index) const
    {
        if (fLooping && index > fLoopEnd) index = fLoopStart + (index - fLoopEnd - 1) % fLoopLength;
        return index >= 0 ? frames[index] : 0.0f;
    }

    const SfzPlayableRegion* fRegion = nullptr;
    const SfzSample* fSample = nullptr;
    SfzEnvelope fEnvelope;
    bool fActive = false;
    bool fReleased = false;
    bool fIgnoresNoteOff = false;
    bool fLooping = false;
    bool fLoopsUntilRelease = false;
    int32_t fKey = 0;
    uint64_t fSerial = 0;
    int64_t fLoopStart = 0;
    int64_t fLoopEnd = 0;
    int64_t fLoopLength = 1;
    double fPosition = 0;
    double fBaseStep = 1;
    double fStep = 1;
    float fBaseGain = 1.0f;
    float fGainLeft = 0.0f;
    float fGainRight = 0.0f;
    float fTargetLeft = 0.0f;
    float fTargetRight = 0.0f;
};
