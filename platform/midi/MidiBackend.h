#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// What the MIDI device manager needs of a MIDI system: numbered output and input devices with names, outputs
// that take short (packed) and system-exclusive messages, and inputs that call back with what arrives. A
// device id is the device's index in the backend's latest enumeration (0 … count − 1), as the manager's
// callers store and compare them.
namespace vq::midi
{

// Results of the backend calls: 0 or one of these.
namespace midi_error
{
constexpr int32_t kOk = 0;
constexpr int32_t kBadDevice = -1;   // no device with that id
constexpr int32_t kOpenFailed = -2;  // the system refused the open
constexpr int32_t kSendFailed = -3;  // the message was not taken (device gone, queue full)
constexpr int32_t kBadMessage = -4;  // empty or not a MIDI message
constexpr int32_t kUnavailable = -5; // the MIDI system itself is absent (no server, no sequencer)
} // namespace midi_error

// One incoming message. A short message is packed as status | data1 << 8 | data2 << 16; a long one is a
// complete system-exclusive message, F0 … F7. The time is in milliseconds since the input was started.
struct MidiInputMessage
{
    bool isLong = false;
    uint32_t shortMessage = 0;
    std::span<const uint8_t> bytes;
    uint32_t timeMillis = 0;
    // The moment the MIDI system says the message arrived, on the monotonic clock (µs, as
    // vq::os::MonotonicMicros counts): live input plays a constant delay after it. -1 when the system gave
    // no stamp of its own (the message is then as late as its delivery).
    int64_t arrivalMicros = -1;
};

// Runs on a thread of the backend (never the caller's); once the input object is destroyed it runs no more.
using MidiInputCallback = void (*)(void* user, const MidiInputMessage& message);

class MidiOutput
{
public:
    virtual ~MidiOutput() = default;
    // packed: status | data1 << 8 | data2 << 16; a message's length follows from its status byte.
    virtual int32_t SendShort(uint32_t packed) = 0;
    // A complete system-exclusive message. Returns once the device has taken it.
    virtual int32_t SendLong(std::span<const uint8_t> bytes) = 0;
};

class MidiInput
{
public:
    // Stops the input; when it returns the callback is not running and will not run again.
    virtual ~MidiInput() = default;
    virtual int32_t Start() = 0;
    virtual void Stop() = 0;
    // The stamp (MidiInputMessage::timeMillis) a message played at this moment would carry, where the stamps
    // count a clock of the MIDI system's own (a JACK server's frames), which drifts from the computer's.
    // False when the stamps have no such clock, or the input is not running.
    virtual bool StampClockMillis(uint32_t& /*millis*/) { return false; }
};

class MidiBackend
{
public:
    virtual ~MidiBackend() = default;
    // The name the user sees for this MIDI system ("ALSA Sequencer", "JACK MIDI").
    virtual const char* SystemName() const = 0;
    // Whether the inputs' millisecond stamps count a clock the song also plays by, which may run ahead of
    // the monotonic clock at moments (a JACK server's frames, which a loaded server catches up on): the
    // device manager then follows a stamp ahead of its delivery only while nothing is recorded.
    virtual bool InputStampsMayLead() const { return false; }
    // At the process's end, once the devices are closed: ends the system's own threads and lets the system
    // go, so that none of them runs while the process's objects are destroyed. When it returns no callback
    // runs again; opens fail from then on and devices still open fail their sends. Safe to call twice.
    virtual void Close() {}

    // Each count enumerates afresh; the names answer for that enumeration. False when the device cannot be
    // read (no such id, or gone since).
    virtual int32_t CountOutputs() = 0;
    virtual bool GetOutputName(int32_t id, std::string& name) = 0;
    virtual int32_t CountInputs() = 0;
    virtual bool GetInputName(int32_t id, std::string& name) = 0;

    // Null with result set to a midi_error code when the device could not be opened.
    virtual std::unique_ptr<MidiOutput> OpenOutput(int32_t id, int32_t& result) = 0;
    // The input is opened stopped; Start lets messages through to the callback.
    virtual std::unique_ptr<MidiInput> OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                                 int32_t& result) = 0;
};

// The length of a short message by its status byte: 1 to 3, or 0 for a status that is not one (data bytes,
// F0 and F7, which open and close long messages, and the undefined F4, F5, F9, FD).
int32_t ShortMessageLength(uint8_t status);

} // namespace vq::midi
