#pragma once

#include "playback/MIDIOutputEvent.h"

#include <cstdint>

class FollowerSong;
struct HostTransportState;
struct host_time_record;

// Follows the host's transport for one kind of output and renders one block of it: the audio follower the
// synthesiser and audio tracks into the host's outputs, the MIDI follower host MIDI into live input and the
// block's events into the event array. Both run the same algorithm on state of their own; the MIDI
// follower's song position is the one the rest of the plug-in reads.
class HostTransportFollower
{
public:
    enum class Kind
    {
        Audio,
        Midi,
    };

    // What one block hands a follower. The audio follower writes at most hostFrames samples into each output.
    struct Block
    {
        int32_t hostFrames = 0;
        float* out0 = nullptr;
        float* out1 = nullptr;
        // The MIDI follower: the stored incoming events (read first) and the array the block's events go
        // into, from index 0.
        MIDIOutputEvent* events = nullptr;
        int32_t incoming = 0;
        int32_t capacity = 0;
        int32_t* outCount = nullptr;
    };

    explicit HostTransportFollower(Kind kind) : fKind(kind) {}

    void Run(FollowerSong& song, HostTransportState& state, host_time_record& record, const Block& block);
    void Reset();

    // The snap of a PPQ position within 0.00005 of a whole quarter note onto it.
    static double SnapPPQ(double ppq);
    // The song position for a host block at sample position c with its (snapped) PPQ position. Hosts round
    // their musical position to ticks of their own (Ardour to 1/1920 of a quarter note), a few samples off
    // their sample position, which is exact. A PPQ position rounded up would start the song late and play
    // the block's notes early: a note at the next beat would sound before the host reaches it, and a
    // recording that starts there misses it. So when the PPQ position's song position lies after c by at
    // most kHostTickQuarters, c is the song position; otherwise (rounded down, or the host's tempo map is not
    // the song's) the PPQ position's.
    static int64_t SongPositionAt(FollowerSong& song, double ppq, int64_t c);
    static constexpr double kHostTickQuarters = 1.0 / 960.0;

    int64_t Anchor() const { return fAnchor; }
    int64_t SongPosition() const { return fSongPosition; }

private:
    void Render(FollowerSong& song, bool playing, int64_t position, int32_t offset, int32_t frames,
                const Block& block);

    Kind fKind;
    int64_t fAnchor = -1;
    int64_t fSongAtAnchor = 0;
    int64_t fBase = 0;
    int64_t fLastHostPosition = 0;
    double fLastPPQ = 0;
    int64_t fSongPosition = 0;
    // The song renderer's loop passes since the host started.
    int32_t fLoopPasses = 0;
    // The host tempo this follower last took; after a change, the song's tempo map it waits for (the map
    // current at the change is the old one).
    double fFollowedTempo = 0;
    bool fRemapPending = false;
    uint32_t fRemapGeneration = 0;
};
