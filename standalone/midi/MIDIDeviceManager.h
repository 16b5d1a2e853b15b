#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "platform/midi/MidiBackend.h"
#include "playback/MIDIDeviceSink.h"
#include "standalone/midi/MIDIDevice.h"
#include "standalone/midi/MIDIOutPort.h"
#include "standalone/midi/MIDITimecode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class RTMidiEventHandler;
class Song;
class Track;

// What the manager needs of the rest of the program; each part has a default that reaches the
// process-wide object.
struct MIDIDeviceEnvironment
{
    // Input is dropped until this answers true (default: an application object exists).
    std::function<bool()> applicationExists;
    // The live MIDI hub (null: the process-wide one).
    RTMidiEventHandler* hub = nullptr;
    // The current song, for MCU actions and for the timecode of song positions (null: none).
    std::function<Song*()> song;
    // All notes off for a track whose audibility changed (default: through the audio renderer).
    std::function<void(Track*)> trackNotesOff;
    // The editor window is redrawn after an MCU mute, solo or select (default: nothing).
    std::function<void()> redraw;
    // Where the surface's mixer actions (mute, solo, select, the V-Pots) run: the window draws the tracks'
    // states under its lock, so the editor hands them to its window's thread and runs them under that lock
    // (default: at once, on the input thread).
    std::function<void(std::function<void()>)> mixerAction;
    // The timecode settings "midi_smpte_format" and "song_start_timecode" (default: 24 and 0).
    std::function<int32_t()> smpteFormat;
    std::function<int32_t()> songStartTimecode;
};

// The owner of every MIDI device of the standalone program: the default output, the track output ports
// that tracks open by device name, the MIDI input, and the input and output of a Mackie Control (MCU)
// surface. It sends on behalf of the playback code (immediately, or as the sequencer's callback when a
// scheduled event is due), keeps the sounding notes of every output so that an all-notes-off becomes
// explicit note-offs, turns song positions into MIDI Time Code and Machine Control messages, and hands
// incoming MIDI to the live MIDI hub, taking MMC and MCU input as transport and mixer requests.
//
// Port ids: -1 and the id of the open default output mean the default output; any other id the track port
// opened for that device id. A send to an id that resolves to nothing has no effect.
//
// Threads. Opens and closes come from the window or start-up thread; sends from the sequencer's timer thread,
// the window thread and the audio render thread; input callbacks run on the MIDI system's delivery thread.
// One lock guards the devices, the port list and the note bitmaps: a send never meets a port half opened or
// already freed. Backend opens and closes run outside it, so a sender waits only for list changes.
//
// It is the playback side's MIDI device sink: scheduled events reach it through the sequencer with
// MIDIDeviceSink::SendEventCallback, whose slot.user is the manager as a MIDIDeviceSink pointer.
class MIDIDeviceManager : public MIDIDeviceSink
{
public:
    using Environment = MIDIDeviceEnvironment;

    static constexpr int32_t kInputBufferBytes = 1024;

    // The process-wide manager, made on first use over the machine's MIDI system; never deleted.
    static MIDIDeviceManager* Get();
    // At the program's end, once nothing sends or opens any more: closes the process-wide manager's system
    // (CloseSystem) when one was made. The manager itself stays, with every device closed.
    static void CloseProcessWide();

    explicit MIDIDeviceManager(std::unique_ptr<vq::midi::MidiBackend> backend, Environment environment = {});
    // Stops and closes the inputs first, so that no input callback runs into a manager being destroyed.
    ~MIDIDeviceManager() override;
    MIDIDeviceManager(const MIDIDeviceManager&) = delete;
    MIDIDeviceManager& operator=(const MIDIDeviceManager&) = delete;

    // Replaces the hooks (the start-up wires them once the editor exists). Not while input arrives.
    void SetEnvironment(Environment environment);
    vq::midi::MidiBackend& Backend() { return *fBackend; }

    // ---- devices
    // Appends one entry per device whose name can be read; returns the count appended. Never cached.
    int32_t EnumerateMIDIOutputs(TObjectList<MIDIDevice*>& list);
    int32_t EnumerateMIDIInputs(TObjectList<MIDIDevice*>& list);
    // The name of input device 0, or "".
    void DefaultMIDIInputName(PString& name);
    // The first device that is not a software synthesiser ("FLUID Synth", "TiMidity") or the sequencer's
    // "Midi Through" port; "None" when there is nothing better.
    void DefaultMIDIOutputName(PString& name);

    // Open by name: "None" closes (for the inputs also ""); 0, or -1 when the name is not found (nothing
    // changes) or the device does not open (the old device is then closed).
    int32_t SetDefaultOutput(const char* name);
    int32_t SetMIDIInput(const char* name);
    int32_t SetMCUInput(const char* name);
    int32_t SetMCUOutput(const char* name);

    // At exit: stops and closes both inputs, so that no input callback runs into the program's shutdown.
    // Outputs stay as they are.
    void Shutdown();
    // At the process's end: closes every device, then the MIDI system itself, so that none of its threads
    // (a JACK client's process and notification threads, the delivery thread) still runs while the
    // process's objects are destroyed. Nothing opens after it; sends then reach no device.
    void CloseSystem();

    // Opens or shares a track port; the port id, or -1.
    int32_t OpenPort(const char* name);
    // Releases one use of every open port with that id; the last use closes the port.
    void ClosePort(int32_t port);

    // ---- sends (values already in range; only the 14-bit values and channel pressure are masked)
    void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) override;
    void NoteOff(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port) override;
    void ControlChange(uint8_t channel, uint8_t controller, uint8_t value, int32_t port) override;
    void PitchBend(uint8_t channel, int32_t value, int32_t port) override;
    void ChannelPressure(uint8_t channel, uint8_t value, int32_t port) override;
    // A negative bank or program skips that message.
    void SendProgramChange(uint8_t channel, int32_t program, int32_t bankMSB, int32_t bankLSB,
                           int32_t port) override;
    // Sustain off, then a note-off for every note sounding on the channel of the port.
    void ChannelNotesOff(int32_t port, uint8_t channel) override;
    void SendStop(int32_t port) override;

    void MCUNoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
    void MCUNoteOff(uint8_t channel, uint8_t note, uint8_t velocity);

    // One scheduled event, as the sequencer's callback (MIDIDeviceSink::SendEventCallback) hands it over when
    // it is due: port id, status without channel, channel, data. Controller 123 becomes note-offs for what
    // sounds, 0xF0 an MMC command, 0xF9 and 0xFD a Locate or an MTC full frame of a song position.
    void SendEvent(int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) override;
    // The live MIDI hub's release of a note held on a MIDI device target (velocity 0), on this process's
    // manager.
    static void ReleaseHeldNote(uint8_t channel, uint8_t note, int32_t port);
    // The timecode of a song position (ticks) at the current settings.
    SMPTETime SongPositionToSMPTE(int32_t tick);

    // ---- input (the MIDI system's thread)
    void HandleMIDIInput(const vq::midi::MidiInputMessage& message);
    void HandleMCUInput(const vq::midi::MidiInputMessage& message);
    // An MMC command (F0 7F dd 06 cc …) becomes a transport request; anything else is ignored.
    void HandleMMCSysEx(std::span<const uint8_t> bytes);
    // A channel message from the MCU surface (channel 1 only).
    void HandleMCUMessage(uint32_t message);

    // ---- state
    int32_t DefaultOutputId();
    int32_t MIDIInputId();
    int32_t MCUInputId();
    int32_t MCUOutputId();
    bool IsDefaultOutputOpen();
    bool IsMIDIInputOpen();
    bool IsMCUInputOpen();
    bool IsMCUOutputOpen();
    // The use count of the open track port with that id (0 when none), and how many track ports are open.
    int32_t PortUseCount(int32_t port);
    int32_t OpenPortCount();
    // The channel bits of a note on the output the port id resolves to (0 when none).
    uint16_t NoteBits(int32_t port, uint8_t note);
    // The target of the last MMC Locate, in timecode units.
    uint64_t LocatePosition() const { return fLocatePosition.load(); }

private:
    enum class Device
    {
        DefaultOutput,
        MIDIInput,
        MCUInput,
        MCUOutput,
    };
    struct Output
    {
        vq::midi::MidiOutput* handle = nullptr;
        MIDINoteBitmap* notes = nullptr;
    };

    int32_t OpenByName(Device device, const char* name);
    int32_t OpenById(Device device, int32_t id);
    void CloseDevice(Device device);
    int32_t FindOutputByName(const char* name);
    int32_t FindInputByName(const char* name);

    // Caller holds fLock.
    Output FindPort(int32_t port);
    void SendShortLocked(vq::midi::MidiOutput* handle, uint8_t status, uint8_t data1, uint8_t data2);
    void NotesOffLocked(const Output& output, uint8_t channel);
    void SendTimecodeMarker(Output output, uint8_t kind, int32_t tick);

    RTMidiEventHandler& Hub();
    // A MIDI input time stamp (milliseconds since the input started) on the hub's clock.
    uint32_t HubTimeOf(uint32_t driverMillis);
    // The hub's recording start (its hook): the input's own stamp clock, where it has one, is set against the
    // hub's clock anew, so that a take lies off by no more than that clock drifts within the take.
    static void RecordingStarted(void* self);
    void AnchorInputClock();
    bool ApplicationExists();
    void TransportRequest(int32_t request);
    void MCUTrackAction(uint8_t note);
    void MCUVPot(uint8_t controller, uint8_t value);
    void ApplyMCUTrackAction(uint8_t note);
    void ApplyMCUVPot(uint8_t controller, uint8_t value);

    static void MIDIInputCallback(void* user, const vq::midi::MidiInputMessage& message);
    static void MCUInputCallback(void* user, const vq::midi::MidiInputMessage& message);

    std::unique_ptr<vq::midi::MidiBackend> fBackend;
    Environment fEnvironment;

    std::mutex fLock;
    TObjectList<MIDIOutPort*> fPorts;
    int32_t fDefaultOutputId = -1;
    int32_t fMIDIInputId = -1;
    int32_t fMCUInputId = -1;
    bool fMCUInputOpen = false;
    int32_t fMCUOutputId = -1;
    bool fMCUOutputOpen = false;
    std::unique_ptr<vq::midi::MidiInput> fMCUInput;
    std::unique_ptr<vq::midi::MidiOutput> fMCUOutput;
    // Shared with a track port opened on the same device before it (MIDIOutPort).
    std::shared_ptr<vq::midi::MidiOutput> fDefaultOutput;
    std::unique_ptr<vq::midi::MidiInput> fMIDIInput;
    bool fDefaultOutputOpen = false;
    bool fMIDIInputOpen = false;
    // The MIDI input's driver time stamps on the hub's clock: the hub's time at the input's start, set anew
    // where a recording starts (when the input can read its stamps' clock) and corrected when the driver's
    // clock runs ahead of the hub's (while nothing is recorded, when the backend's stamps may lead); and the
    // last time given, below which none goes. Set before the input starts, then read and written by its
    // delivery thread only.
    int64_t fInputClockOffset = 0;
    int64_t fLastInputTime = 0;
    // The offset measured where a recording started, handed to the delivery thread: it takes it before its
    // next message once fInputAnchors differs from the count it took last. A start waits for a delivery
    // that may have read the offset before it (fInputPass odd), so that nothing of the take is placed by an
    // older one.
    std::atomic<int64_t> fInputAnchorOffset{0};
    std::atomic<uint64_t> fInputAnchors{0};
    uint64_t fInputAnchorsTaken = 0;
    std::atomic<uint64_t> fInputPass{0};
    MIDINoteBitmap fDefaultNotes{};
    // Incoming system-exclusive messages are read through this buffer, as large as the system's own.
    std::vector<uint8_t> fInputBuffer;
    std::atomic<uint64_t> fLocatePosition{0};
};
