#pragma once

#include "platform/midi/MidiTimer.h"
#include "playback/RTSequencer.h"

#include <memory>

class MIDIDeviceSink;
class RTSongRendererHandler;

// The standalone's MIDI device clock: a sequencer of its own, attached to the playback hub with the MIDI
// devices, so that songs that play only to MIDI devices run on the wall clock and MIDI tracks and previews
// reach the devices through it. A 1 ms timer on the monotonic clock, first due 100 ms after the attach,
// releases each event when it is due.
//
// Attach and Detach come from the start-up and shutdown thread; Detach must not run from within the timer.
class MIDIDevicePlayback
{
public:
    // clock: null for the monotonic clock. runTimer false starts no timer: the caller runs the passes.
    explicit MIDIDevicePlayback(std::unique_ptr<SequencerClock> clock = nullptr, bool runTimer = true);
    ~MIDIDevicePlayback();
    MIDIDevicePlayback(const MIDIDevicePlayback&) = delete;
    MIDIDevicePlayback& operator=(const MIDIDevicePlayback&) = delete;

    // Starts the timer and attaches the sequencer and the devices to the hub. False when the timer could not
    // start: nothing is attached then, and the hub goes on as before.
    bool Attach(RTSongRendererHandler& hub, MIDIDeviceSink& devices);
    // Stops the songs that play on the devices (their sounding notes end), detaches from the hub and stops
    // the timer: once it returns, nothing is sent to the devices through this sequencer any more.
    void Detach();

    bool IsAttached() const { return fHub != nullptr; }
    RTSequencer& Sequencer() { return *fSequencer; }
    const vq::midi::MidiTimer& Timer() const { return fTimer; }

private:
    std::unique_ptr<RTSequencer> fSequencer;
    vq::midi::MidiTimer fTimer;
    RTSongRendererHandler* fHub = nullptr;
    bool fRunTimer;
};
