#pragma once

#include "playback/MIDIDeviceSink.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRendererHandler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

// MIDI devices for the playback tests: a sink that records what reaches each port, and the device sequencer
// on a clock the test moves by hand, its timer passes run by the test.
namespace device_test
{

class HandClock : public SequencerClock
{
public:
    int64_t NowMicros() override { return now.load(); }
    std::atomic<int64_t> now{5000000};
};

// One message a port received: microseconds since the sequencer started, port, status, channel, data.
struct DeviceMessage
{
    // Whether the message was released for a due time of due (see DeviceRig::Advance): up to 300 µs early, or
    // in the first pass after it was queued when it was due at once.
    bool DueAt(int64_t due) const { return time >= due - 300 && time <= due + 100; }

    int64_t time;
    int32_t port;
    int status;
    int channel;
    int data1;
    int data2;

    auto Tie() const { return std::tie(time, port, status, channel, data1, data2); }
    bool operator==(const DeviceMessage& other) const { return Tie() == other.Tie(); }
};

// A direct call: kind ("notes off", "stop", "program", "note on", "note off", "cc", "bend", "pressure"),
// port, channel and up to three values.
struct DeviceCall
{
    const char* kind;
    int32_t port;
    int channel;
    int a = 0;
    int b = 0;
    int c = 0;

    auto Tie() const { return std::tie(port, channel, a, b, c); }
    bool operator==(const DeviceCall& other) const
    {
        return std::string_view(kind) == other.kind && Tie() == other.Tie();
    }
};

class RecordingDeviceSink : public MIDIDeviceSink
{
public:
    explicit RecordingDeviceSink(RTSequencer& owner) : sequencer(owner) {}

    void SendEvent(int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) override
    {
        messages.push_back({sequencer.MicrosSinceStart(), port, status, channel, data1, data2});
    }
    void ChannelNotesOff(int32_t port, uint8_t channel) override
    {
        calls.push_back({"notes off", port, channel});
    }
    void SendStop(int32_t port) override { calls.push_back({"stop", port, 0}); }
    void SendProgramChange(uint8_t channel, int32_t program, int32_t bankMSB, int32_t bankLSB,
                           int32_t port) override
    {
        calls.push_back({"program", port, channel, program, bankMSB, bankLSB});
    }
    void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) override
    {
        calls.push_back({"note on", port, channel, note, velocity});
    }
    void NoteOff(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) override
    {
        calls.push_back({"note off", port, channel, note, velocity});
    }
    void ControlChange(uint8_t channel, uint8_t controller, uint8_t value, int32_t port) override
    {
        calls.push_back({"cc", port, channel, controller, value});
    }
    void PitchBend(uint8_t channel, int32_t value, int32_t port) override
    {
        calls.push_back({"bend", port, channel, value});
    }
    void ChannelPressure(uint8_t channel, uint8_t value, int32_t port) override
    {
        calls.push_back({"pressure", port, channel, value});
    }

    std::vector<DeviceMessage> NoteOns() const
    {
        std::vector<DeviceMessage> found;
        for (const DeviceMessage& m : messages)
            if (m.status == 0x90 && m.data2 > 0) found.push_back(m);
        return found;
    }

    RTSequencer& sequencer;
    std::vector<DeviceMessage> messages;
    std::vector<DeviceCall> calls;
};

// The device sequencer (no timer thread: Advance runs its passes) with its sink, attached to a hub.
struct DeviceRig
{
    explicit DeviceRig(RTSongRendererHandler& owner) : hub(owner)
    {
        auto owned = std::make_unique<HandClock>();
        clock = owned.get();
        sequencer = std::make_unique<RTSequencer>(std::move(owned), false);
        sink = std::make_unique<RecordingDeviceSink>(*sequencer);
        sequencer->MicrosSinceStart(); // the start time is now
        hub.AttachMIDIDevices(sink.get(), sequencer.get());
    }
    ~DeviceRig() { hub.AttachMIDIDevices(nullptr, nullptr); }

    int64_t Now() { return sequencer->MicrosSinceStart(); }
    // Moves the clock on in steps of kStep, one timer pass each, until micros have passed. The sequencer
    // releases an event up to 300 µs early, so a message due at t is recorded at t - 300 … t - 200.
    static constexpr int64_t kStep = 100;
    void Advance(int64_t micros)
    {
        const int64_t until = clock->now.load() + micros;
        while (clock->now.load() < until)
        {
            clock->now.store(std::min<int64_t>(clock->now.load() + kStep, until));
            sequencer->RunTimerPass();
        }
    }

    RTSongRendererHandler& hub;
    HandClock* clock = nullptr;
    std::unique_ptr<RTSequencer> sequencer;
    std::unique_ptr<RecordingDeviceSink> sink;
};

} // namespace device_test
