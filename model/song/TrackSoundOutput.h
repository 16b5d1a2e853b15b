#pragma once

#include "library/Instrument.h"

#include <cstdint>
#include <span>

// One controller change of a sequence sent to a MIDI output or a hosted plug-in.
struct ControllerValue
{
    uint8_t controller;
    uint8_t value;
    bool operator==(const ControllerValue&) const = default;
};

// What a track's sound settings need of the internal synthesiser and the outputs. Playback installs it when
// it starts; without one the track only keeps the values.
class TrackSoundOutput
{
public:
    virtual ~TrackSoundOutput() = default;

    // Gain of synthesiser slot channel (0 … 63): an SFZ instrument in the slot takes it as its own gain, its
    // playing voices included; any other slot takes it as the channel gain.
    virtual void SetChannelGain(int32_t channel, float gain) = 0;
    // Pitch-bend range of synthesiser channel (0 … 63) when that channel exists; locks the synthesiser.
    virtual void SetChannelPitchBendRange(int32_t channel, int32_t semitones) = 0;
    // Controller changes for a MIDI output device on channel (bus × 16 + channel). Only the standalone
    // program has devices; the plug-in leaves these empty.
    virtual void SendToMIDIOutput(int32_t /*device*/, int32_t /*channel*/,
                                  std::span<const ControllerValue> /*values*/)
    {
    }
    // Controller changes for a hosted plug-in instrument (standalone program only).
    virtual void SendToPlugin(instrument_id /*instance*/, int32_t /*channel*/,
                              std::span<const ControllerValue> /*values*/)
    {
    }
};

// The installed output, or null. Install before tracks use it; remove only when no track can call it.
TrackSoundOutput* GetTrackSoundOutput();
void SetTrackSoundOutput(TrackSoundOutput* output);
