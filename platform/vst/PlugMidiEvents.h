#pragma once

#include "platform/vst/PlugMidiMsg.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>
#include <optional>

// How short MIDI messages cross the VST3 event and parameter interfaces.
namespace plug_midi
{
// The event buses a message may leave on.
constexpr int32_t kOutputBuses = 16;
// The hidden parameters through which a host's controllers on "MIDI Input" reach live input: per channel
// the controllers 0-127, channel pressure and pitch bend.
constexpr int32_t kMappedPerChannel = 130;
constexpr int32_t kMappedChannels = 16;
constexpr Steinberg::Vst::ParamID kMappedParamBase = 0x10000;
constexpr int32_t kMappedParamCount = kMappedPerChannel * kMappedChannels;
} // namespace plug_midi

// The event an outgoing message becomes: its bus from the port, its offset clamped into the block. Nothing
// for an empty status, a system message, a port past the last bus or a block without frames.
std::optional<Steinberg::Vst::Event> MidiMsgToEvent(const IMidiMsg& message, int32_t blockFrames);

// The message an incoming event carries (note on and off, polyphonic pressure, legacy controller events);
// nothing for the other kinds.
std::optional<IMidiMsg> EventToMidiMsg(const Steinberg::Vst::Event& event);

// The hidden parameter of a channel's controller (0-127, kAfterTouch, kPitchBend); nothing outside them.
std::optional<Steinberg::Vst::ParamID> MappedParamId(int32_t channel, int32_t controller);
// The message a host's value (0-1) of a mapped parameter stands for; nothing for another parameter.
std::optional<IMidiMsg> MappedParamToMidiMsg(Steinberg::Vst::ParamID id, double value, int32_t offset);
