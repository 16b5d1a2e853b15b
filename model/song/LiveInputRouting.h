#pragma once

#include <functional>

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
// playing on it; the playback layer installs it.
void SetTrackEndHook(std::function<void(Track*)> hook);
void TellTrackEnds(Track* track);
