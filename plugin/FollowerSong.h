#pragma once

#include "playback/MIDIOutputEvent.h"

#include <cstdint>

// What the transport followers need of the editor, its song and the playback hub. The plug-in's own is
// EditorFollowerSong; everything here runs on the host's audio thread and must not wait.
class FollowerSong
{
public:
    virtual ~FollowerSong() = default;

    // False while there is no output object or no transport: the followers then do nothing.
    virtual bool CanFollow() = 0;
    // A host position in quarter notes as a song position in samples.
    virtual int64_t PPQToSamples(double ppq) = 0;
    virtual int64_t TicksToTime(int32_t tick) = 0;
    // The song view's cursor tick (relative sync starts from it).
    virtual int32_t CursorTick() = 0;
    // The tempo in force changed: the song's tempo map follows (later, on the editor window's thread).
    virtual void TempoChanged(double tempo) = 0;
    // Changes whenever the song's tempo map was rebuilt.
    virtual uint32_t TempoMapGeneration() = 0;
    virtual void SignatureChanged(int32_t numerator) = 0;
    // The song renderer's loop, when it loops: its range in samples and the passes it allows.
    virtual bool LoopRange(int64_t* start, int64_t* end, int32_t* limit) = 0;
    // The passes back to the loop start the song has made since the host started (the MIDI follower's).
    virtual void LoopPassed(int32_t passes) = 0;
    // The host's loop in quarter notes, at every block that moves on (an end not after the start: none), so
    // that the song makes the loop's start ready before the loop ends (the MIDI follower's).
    virtual void HostLoop(double startPPQ, double endPPQ) = 0;
    // A short message for live input (status | data1 << 8 | data2 << 16), at its frame inside the block.
    virtual void LiveInput(uint32_t message, int32_t frameOffset) = 0;
    // The renderers take the next block as a seek.
    virtual void Resync() = 0;

    virtual void RenderAudio(bool playing, int64_t songPosition, int32_t frames, float* left,
                             float* right) = 0;
    virtual void RenderWindow(bool playing, int64_t songPosition, int32_t frameOffset, int32_t frames,
                              const MIDIOutputBlock& out) = 0;
    virtual void AllNotesOff(int64_t songPosition, int32_t frameOffset, const MIDIOutputBlock& out) = 0;
};
