#pragma once

#include <atomic>
#include <cstdint>

struct SequencerSlot;

// The standalone's MIDI output devices as the playback side reaches them: the song renderer's wall-clock
// windows, the MIDI tracks of a song rendered per audio block and the note routing of previews all queue
// their messages on the device sequencer with SendEventCallback, which hands each one here when it is due;
// what must go out at once (notes off on a stop, program changes, live MIDI thru) calls the device
// operations directly. The standalone's MIDI device manager provides it; the plug-in has none, and its MIDI
// goes to the host instead.
//
// Threads. SendEvent runs on the device sequencer's timer thread; the direct operations on window threads,
// the sequencer's thread and the live MIDI input thread. An implementation guards its own port list.
class MIDIDeviceSink
{
public:
    virtual ~MIDIDeviceSink() = default;

    // One scheduled message on a port (-1: the default output): status without channel, channel 0-15. Status
    // 0xF0 with data 1 = 1 asks for an MMC Stop on the port.
    virtual void SendEvent(int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) = 0;
    // Sustain off and a note-off for every note still sounding on the port's channel, at once.
    virtual void ChannelNotesOff(int32_t port, uint8_t channel) = 0;
    // MIDI Stop (0xFC) on the port.
    virtual void SendStop(int32_t port) = 0;
    // The program, preceded by the bank (MSB and LSB, each only when 0 or more); a program below 0 sends
    // nothing.
    virtual void SendProgramChange(uint8_t channel, int32_t program, int32_t bankMSB, int32_t bankLSB,
                                   int32_t port) = 0;
    virtual void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) = 0;
    virtual void NoteOff(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) = 0;
    virtual void ControlChange(uint8_t channel, uint8_t controller, uint8_t value, int32_t port) = 0;
    // value: 14 bits, 8192 the centre.
    virtual void PitchBend(uint8_t channel, int32_t value, int32_t port) = 0;
    virtual void ChannelPressure(uint8_t channel, uint8_t value, int32_t port) = 0;

    // The sequencer's send callback: slot.user is the sink.
    static void SendEventCallback(const SequencerSlot& slot);

    // The editor's "send_midistart" and "send_mmc" options: what a wall-clock song sends every port it used
    // when it stops.
    void SetStopMessages(bool midiStart, bool mmc)
    {
        fSendMIDIStart.store(midiStart, std::memory_order_relaxed);
        fSendMMC.store(mmc, std::memory_order_relaxed);
    }
    bool SendsMIDIStart() const { return fSendMIDIStart.load(std::memory_order_relaxed); }
    bool SendsMMC() const { return fSendMMC.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> fSendMIDIStart{false};
    std::atomic<bool> fSendMMC{false};
};
