#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The sequencer's naming and message conversions, apart from any sequencer: what the device list shows for a
// port, which ports are offered as outputs and inputs, and MIDI bytes to and from sequencer events (through
// ALSA's own MIDI event parser).
namespace vq::midi
{

// A port's device name: the port's own name when it already starts with its client's name ("Midi Through
// Port-0" of "Midi Through"), else "client: port".
std::string AlsaSeqDeviceName(std::string_view clientName, std::string_view portName);

// Whether a port of the given capabilities and type is offered as an output device (we write to it) or an
// input device (we read from it). The system client (0: timer and announcements) and ports that do not
// export themselves never are.
bool IsAlsaSeqOutputPort(int32_t client, unsigned int capability, unsigned int type);
bool IsAlsaSeqInputPort(int32_t client, unsigned int capability, unsigned int type);

// MIDI bytes to sequencer events and back. One encoder per direction and thread; it keeps the state of a
// system-exclusive message that arrives in parts.
class AlsaSeqEventCodec
{
public:
    AlsaSeqEventCodec();
    ~AlsaSeqEventCodec();
    AlsaSeqEventCodec(const AlsaSeqEventCodec&) = delete;
    AlsaSeqEventCodec& operator=(const AlsaSeqEventCodec&) = delete;

    bool Valid() const { return fParser != nullptr; }

    // One complete message (a short message, or F0 … F7) into event; false when the bytes are not one.
    // For a system-exclusive message the event points into bytes.
    bool Encode(std::span<const uint8_t> bytes, snd_seq_event_t& event);
    // The bytes of one event (always with its status byte); empty for events that carry no MIDI message.
    std::vector<uint8_t> Decode(const snd_seq_event_t& event);

private:
    snd_midi_event_t* fParser = nullptr;
};

// Joins the parts of incoming system-exclusive messages: Add returns true when bytes completed a message,
// which Message then holds. Short messages pass through as complete.
class AlsaSysExAssembler
{
public:
    static constexpr size_t kLargest = 1 << 16;
    bool Add(std::span<const uint8_t> bytes);
    const std::vector<uint8_t>& Message() const { return fMessage; }

private:
    std::vector<uint8_t> fMessage;
    bool fInSysEx = false;
};

} // namespace vq::midi
