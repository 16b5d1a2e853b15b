#pragma once

class Track;

// While one lives, selections made on its thread leave the live MIDI input where it is: for tracks the
// program makes for itself (the live mode's right-hand copy), which the user did not select.
class LiveRoutingHold
{
public:
    LiveRoutingHold();
    ~LiveRoutingHold();
    LiveRoutingHold(const LiveRoutingHold&) = delete;
    LiveRoutingHold& operator=(const LiveRoutingHold&) = delete;
};

// Called with every track as it ends, before its instrument goes, so that the live input does not keep
// playing on it; the playback layer installs it. A plain function read without a lock: every track's end
// asks for it, on whichever thread the track ends.
using TrackEndHook = void (*)(Track*);
void SetTrackEndHook(TrackEndHook hook);
void TellTrackEnds(Track* track);
