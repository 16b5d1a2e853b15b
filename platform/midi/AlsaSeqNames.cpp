/*
 * Names sequencer ports, sorts them into outputs and inputs, and converts between MIDI bytes and
 * sequencer events. The codec takes short messages through one ALSA parser in both directions,
 * while system-exclusive data bypasses that parser. Decoded system-exclusive bytes may be only a
 * part of a message, so they pass through the assembler, which keeps its state from one call to
 * the next.
 */
#include "platform/midi/AlsaSeqNames.h"

#include <algorithm>

namespace vq::midi
{

std::string AlsaSeqDeviceName(std::string_view clientName, std::string_view portName)
{
    if (portName.empty()) return std::string(clientName);
    // "Synth" with "Out" gives "Synth: Out", while "Synth" with "Synth Out" stays "Synth Out".
    if (clientName.empty() || portName.starts_with(clientName)) return std::string(portName);
    std::string name(clientName);
    name += ": ";
    name += portName;
    return name;
}

namespace
{
bool IsOfferedPort(int32_t client, unsigned int capability, unsigned int type)
{
    if (client == SND_SEQ_CLIENT_SYSTEM) return false;
    if ((capability & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) return false;
    // One matching type bit is enough; a port that declares none of them is not offered.
    return (type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION |
                    SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT)) != 0;
}
} // namespace

bool IsAlsaSeqOutputPort(int32_t client, unsigned int capability, unsigned int type)
{
    constexpr unsigned int kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    // Both bits are needed: the port must accept writes and also let other clients subscribe to it
    // for writing.
    return IsOfferedPort(client, capability, type) && (capability & kWritable) == kWritable;
}

bool IsAlsaSeqInputPort(int32_t client, unsigned int capability, unsigned int type)
{
    constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    return IsOfferedPort(client, capability, type) && (capability & kReadable) == kReadable;
}

AlsaSeqEventCodec::AlsaSeqEventCodec()
{
    if (snd_midi_event_new(AlsaSysExAssembler::kLargest, &fParser) < 0) fParser = nullptr;
    // Every decoded message carries its own status byte: the receiver reads messages one by one.
    if (fParser != nullptr) snd_midi_event_no_status(fParser, 1);
}

AlsaSeqEventCodec::~AlsaSeqEventCodec()
{
    if (fParser != nullptr) snd_midi_event_free(fParser);
}

bool AlsaSeqEventCodec::Encode(std::span<const uint8_t> bytes, snd_seq_event_t& event)
{
    // Data without a leading status byte is refused, since no running status is kept between
    // calls.
    if (fParser == nullptr || bytes.empty() || bytes[0] < 0x80) return false;
    snd_seq_ev_clear(&event);
    if (bytes[0] == 0xF0)
    {
        // A system-exclusive message goes whole, as one variable-length event.
        if (bytes.back() != 0xF7) return false;
        // The cast only satisfies the C interface. Nothing is copied, so bytes must outlive the
        // use of the event.
        snd_seq_ev_set_sysex(&event, static_cast<unsigned int>(bytes.size()),
                             const_cast<uint8_t*>(bytes.data()));
        return true;
    }
    // Drops what an unfinished message left behind: after 90 3C alone, the next call's first data
    // byte would otherwise complete the old note.
    snd_midi_event_reset_encode(fParser);
    const long used = snd_midi_event_encode(fParser, bytes.data(), static_cast<long>(bytes.size()), &event);
    // The parser also counts bytes of an incomplete message: 90 3C consumes two but leaves the
    // type at NONE, so the result is false.
    return used > 0 && event.type != SND_SEQ_EVENT_NONE;
}

std::vector<uint8_t> AlsaSeqEventCodec::Decode(const snd_seq_event_t& event)
{
    std::vector<uint8_t> bytes;
    if (fParser == nullptr) return bytes;
    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        const auto* data = static_cast<const uint8_t*>(event.data.ext.ptr);
        if (data != nullptr) bytes.assign(data, data + event.data.ext.len);
        return bytes;
    }
    unsigned char buffer[16];
    snd_midi_event_reset_decode(fParser);
    const long length = snd_midi_event_decode(fParser, buffer, sizeof(buffer), &event);
    // The parser returns a negative length for events without a MIDI form; the result then stays
    // empty.
    if (length > 0) bytes.assign(buffer, buffer + length);
    return bytes;
}

bool AlsaSysExAssembler::Add(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return false;
    if (!fInSysEx)
    {
        fMessage.assign(bytes.begin(), bytes.end());
        if (bytes[0] != 0xF0) return true;
        fInSysEx = true;
    }
    else
    {
        // A new status byte before the end cuts the message short: the old part is dropped.
        if (bytes[0] == 0xF0) fMessage.clear();
        if (fMessage.size() + bytes.size() > kLargest)
        {
            fMessage.clear();
            fInSysEx = false;
            return false;
        }
        fMessage.insert(fMessage.end(), bytes.begin(), bytes.end());
    }
    // Checked for first and later parts alike. F0 7E returns false and is kept; 01 F7 then
    // completes F0 7E 01 F7. A message that arrives whole completes in its first call.
    if (fMessage.back() == 0xF7)
    {
        fInSysEx = false;
        return true;
    }
    return false;
}

} // namespace vq::midi
