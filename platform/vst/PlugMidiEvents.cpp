#include "platform/vst/PlugMidiEvents.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
uint8_t ToSevenBits(float normalised)
{
    if (!(normalised > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(127.0f, std::round(normalised * 127.0f)));
}

Event LegacyControllerOut(int32_t channel, uint8_t controller, uint8_t value, uint8_t value2)
{
    Event event{};
    event.type = Event::kLegacyMIDICCOutEvent;
    event.midiCCOut.controlNumber = controller;
    event.midiCCOut.channel = static_cast<int8>(channel);
    event.midiCCOut.value = static_cast<int8>(value & 0x7F);
    event.midiCCOut.value2 = static_cast<int8>(value2 & 0x7F);
    return event;
}
} // namespace

std::optional<Event> MidiMsgToEvent(const IMidiMsg& message, int32_t blockFrames)
{
    if (message.status == 0 || message.status >= 0xF0 || blockFrames < 1) return std::nullopt;
    if (message.port >= plug_midi::kOutputBuses) return std::nullopt;
    const int32_t channel = message.Channel();
    Event event{};
    switch (message.StatusKind())
    {
    case 0x90:
        if (message.data2 != 0)
        {
            event.type = Event::kNoteOnEvent;
            event.noteOn.channel = static_cast<int16>(channel);
            event.noteOn.pitch = static_cast<int16>(message.data1 & 0x7F);
            event.noteOn.velocity = static_cast<float>(message.data2 & 0x7F) / 127.0f;
            event.noteOn.noteId = -1;
            break;
        }
        // A note-on of velocity 0 is a note-off by MIDI's own rule; hosts expect to see it as one.
        [[fallthrough]];
    case 0x80:
        event.type = Event::kNoteOffEvent;
        event.noteOff.channel = static_cast<int16>(channel);
        event.noteOff.pitch = static_cast<int16>(message.data1 & 0x7F);
        event.noteOff.velocity =
            message.StatusKind() == 0x80 ? static_cast<float>(message.data2 & 0x7F) / 127.0f : 0.0f;
        event.noteOff.noteId = -1;
        break;
    case 0xA0:
        event.type = Event::kPolyPressureEvent;
        event.polyPressure.channel = static_cast<int16>(channel);
        event.polyPressure.pitch = static_cast<int16>(message.data1 & 0x7F);
        event.polyPressure.pressure = static_cast<float>(message.data2 & 0x7F) / 127.0f;
        event.polyPressure.noteId = -1;
        break;
    case 0xB0:
        event = LegacyControllerOut(channel, message.data1 & 0x7F, message.data2, 0);
        break;
    case 0xC0:
        event = LegacyControllerOut(channel, kCtrlProgramChange, message.data1, 0);
        break;
    case 0xD0:
        event = LegacyControllerOut(channel, kAfterTouch, message.data1, 0);
        break;
    case 0xE0:
        event = LegacyControllerOut(channel, kPitchBend, message.data1, message.data2);
        break;
    default:
        return std::nullopt;
    }
    event.busIndex = message.port;
    event.sampleOffset = std::clamp(message.offset, 0, blockFrames - 1);
    event.ppqPosition = 0;
    event.flags = Event::kIsLive;
    return event;
}

std::optional<IMidiMsg> EventToMidiMsg(const Event& event)
{
    IMidiMsg message;
    message.offset = event.sampleOffset;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        message.status = static_cast<uint8_t>(0x90 | (event.noteOn.channel & 0x0F));
        message.data1 = static_cast<uint8_t>(event.noteOn.pitch & 0x7F);
        // A note-on must keep sounding: a tiny velocity is 1, never the note-off 0.
        message.data2 = std::max<uint8_t>(1, ToSevenBits(event.noteOn.velocity));
        return message;
    case Event::kNoteOffEvent:
        message.status = static_cast<uint8_t>(0x80 | (event.noteOff.channel & 0x0F));
        message.data1 = static_cast<uint8_t>(event.noteOff.pitch & 0x7F);
        message.data2 = ToSevenBits(event.noteOff.velocity);
        return message;
    case Event::kPolyPressureEvent:
        message.status = static_cast<uint8_t>(0xA0 | (event.polyPressure.channel & 0x0F));
        message.data1 = static_cast<uint8_t>(event.polyPressure.pitch & 0x7F);
        message.data2 = ToSevenBits(event.polyPressure.pressure);
        return message;
    case Event::kLegacyMIDICCOutEvent:
    {
        const LegacyMIDICCOutEvent& cc = event.midiCCOut;
        const auto channel = static_cast<uint8_t>(cc.channel & 0x0F);
        const auto value = static_cast<uint8_t>(cc.value & 0x7F);
        if (cc.controlNumber < 128)
        {
            message.status = 0xB0 | channel;
            message.data1 = cc.controlNumber;
            message.data2 = value;
        }
        else if (cc.controlNumber == kAfterTouch)
        {
            message.status = 0xD0 | channel;
            message.data1 = value;
        }
        else if (cc.controlNumber == kPitchBend)
        {
            message.status = 0xE0 | channel;
            message.data1 = value;
            message.data2 = static_cast<uint8_t>(cc.value2 & 0x7F);
        }
        else if (cc.controlNumber == kCtrlProgramChange)
        {
            message.status = 0xC0 | channel;
            message.data1 = value;
        }
        else
            return std::nullopt;
        return message;
    }
    default:
        return std::nullopt;
    }
}

std::optional<ParamID> MappedParamId(int32_t channel, int32_t controller)
{
    if (channel < 0 || channel >= plug_midi::kMappedChannels || controller < 0 ||
        controller >= plug_midi::kMappedPerChannel)
        return std::nullopt;
    return plug_midi::kMappedParamBase +
           static_cast<ParamID>(channel * plug_midi::kMappedPerChannel + controller);
}

std::optional<IMidiMsg> MappedParamToMidiMsg(ParamID id, double value, int32_t offset)
{
    if (id < plug_midi::kMappedParamBase || id >= plug_midi::kMappedParamBase + plug_midi::kMappedParamCount)
        return std::nullopt;
    const int32_t index = static_cast<int32_t>(id - plug_midi::kMappedParamBase);
    const auto channel = static_cast<uint8_t>(index / plug_midi::kMappedPerChannel);
    const int32_t controller = index % plug_midi::kMappedPerChannel;
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    IMidiMsg message;
    message.offset = offset;
    if (controller == kPitchBend)
    {
        const auto bend = static_cast<int32_t>(std::lround(clamped * 16383.0));
        message.status = 0xE0 | channel;
        message.data1 = static_cast<uint8_t>(bend & 0x7F);
        message.data2 = static_cast<uint8_t>((bend >> 7) & 0x7F);
        return message;
    }
    const auto seven = static_cast<uint8_t>(std::lround(clamped * 127.0));
    if (controller == kAfterTouch)
    {
        message.status = 0xD0 | channel;
        message.data1 = seven;
        return message;
    }
    message.status = 0xB0 | channel;
    message.data1 = static_cast<uint8_t>(controller);
    message.data2 = seven;
    return message;
}
