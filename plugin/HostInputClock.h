#pragma once

#include <cstdint>

class RTMidiEventHandler;

// The host's MIDI input on the input hub's millisecond clock. A host hands the plug-in a block's messages at
// their frames inside the block, well ahead of when it plays them and, rendering offline, faster than the
// computer's clock runs: the moment of a message is its block's frame count plus its offset. While the hub
// records, the first block of the recording starts at the recording's millisecond 0, where the editor's own
// playback that the recording starts begins, so that a take's notes lie on the ticks of their frames;
// outside a recording a block starts at the hub's clock as it is read. Audio thread only.
class HostInputClock
{
public:
    // At each block's start, before its messages are handed on.
    void BeginBlock(const RTMidiEventHandler& hub, double sampleRate);
    // After the block: frames it covered. A recording that its own messages started (one that waits for
    // its first event) keeps the clock it was started on.
    void EndBlock(const RTMidiEventHandler& hub, int32_t frames);
    // The hub's millisecond at which the message offset frames into the block lies.
    uint32_t MillisOf(int32_t offset) const;

private:
    int64_t fFrames = 0;       // frames of the blocks before this one
    int64_t fBlockMicros = 0;  // the block's first frame on the hub's clock
    int64_t fAnchorMicros = 0; // the recording's start, where its first block starts
    int64_t fAnchorFrames = 0; // fFrames then
    uint32_t fRecordStart = 0; // the recording start the anchor was set for
    bool fAnchored = false;
    double fRate = 48000.0;
};
