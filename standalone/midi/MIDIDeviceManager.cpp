#include "standalone/midi/MIDIDeviceManager.h"

#include "framework/PApplication.h"
#include "framework/PLock.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/midi/SystemMidiBackend.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace
{
constexpr const char* kNone = "None";
// Ports that are no instrument of the user's: the system's software synthesisers, and the sequencer's
// through port, which every Linux machine lists first whatever is plugged in. Matched without case, as
// JACK and the sequencer spell the clients' names as their programs chose.
constexpr std::string_view kSoftwareOutputNames[] = {"Midi Through", "FLUID Synth", "FluidSynth", "TiMidity",
                                                     "Microsoft GS Wavetable"};
constexpr uint8_t kAllNotesOff = 123;
// The undefined system statuses the playback code uses to carry a song position.
constexpr uint8_t kLocateMarker = 0xF9;
constexpr uint8_t kFullFrameMarker = 0xFD;
// A Locate past 59:59 minutes belongs to a song that starts at 01:00:00:00.
constexpr int64_t kLocateHourEdge = 35990000;

uint32_t Pack(uint8_t status, uint8_t data1, uint8_t data2)
{
    return static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 |
           static_cast<uint32_t>(data2) << 16;
}

bool IsSoftwareOutput(std::string_view name)
{
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string folded(name.size(), '\0');
    std::transform(name.begin(), name.end(), folded.begin(), lower);
    for (const std::string_view software : kSoftwareOutputNames)
    {
        std::string wanted(software.size(), '\0');
        std::transform(software.begin(), software.end(), wanted.begin(), lower);
        if (folded.find(wanted) != std::string::npos) return true;
    }
    return false;
}

bool IsTransportSystemMessage(uint8_t status)
{
    return status == 0xF2 || status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC;
}
} // namespace

namespace
{
// The process-wide manager once Get has made it, for the close at the program's end (which makes none).
std::atomic<MIDIDeviceManager*> gProcessWideManager{nullptr};
} // namespace

MIDIDeviceManager* MIDIDeviceManager::Get()
{
    // Never deleted: callers on any thread may hold it until the process ends; its system closes at the
    // program's end (CloseProcessWide).
    static MIDIDeviceManager* manager = []
    {
        auto* made = new MIDIDeviceManager(vq::midi::CreateSystemMidiBackend());
        // Notes held on a MIDI device when live input moves to another track are released on that device.
        RTMidiEventHandler::Get().SetDeviceNoteOff(&MIDIDeviceManager::ReleaseHeldNote);
        gProcessWideManager.store(made, std::memory_order_release);
        return made;
    }();
    return manager;
}

void MIDIDeviceManager::CloseProcessWide()
{
    if (MIDIDeviceManager* manager = gProcessWideManager.load(std::memory_order_acquire))
        manager->CloseSystem();
}

MIDIDeviceManager::MIDIDeviceManager(std::unique_ptr<vq::midi::MidiBackend> backend, Environment environment)
    : fBackend(std::move(backend)), fEnvironment(std::move(environment)), fInputBuffer(kInputBufferBytes)
{
    Hub().SetRecordingStartHook(&MIDIDeviceManager::RecordingStarted, this);
}

MIDIDeviceManager::~MIDIDeviceManager()
{
    Hub().RemoveRecordingStartHook(this);
    Shutdown();
    CloseDevice(Device::MCUOutput);
    CloseDevice(Device::DefaultOutput);
    fPorts.MakeEmpty();
}

void MIDIDeviceManager::SetEnvironment(Environment environment)
{
    // The hub's hook is moved outside fLock: the hub calls it under its own lock, and it takes fLock.
    Hub().RemoveRecordingStartHook(this);
    {
        std::lock_guard guard(fLock);
        fEnvironment = std::move(environment);
    }
    Hub().SetRecordingStartHook(&MIDIDeviceManager::RecordingStarted, this);
}

// ---------------------------------------------------------------------------------------------------------
// Devices

int32_t MIDIDeviceManager::EnumerateMIDIOutputs(TObjectList<MIDIDevice*>& list)
{
    int32_t added = 0;
    const int32_t count = fBackend->CountOutputs();
    for (int32_t id = 0; id < count; ++id)
    {
        std::string name;
        if (!fBackend->GetOutputName(id, name)) continue;
        list.AddItem(new MIDIDevice{id, PString(name.c_str(), static_cast<int>(name.size()))});
        ++added;
    }
    return added;
}

int32_t MIDIDeviceManager::EnumerateMIDIInputs(TObjectList<MIDIDevice*>& list)
{
    int32_t added = 0;
    const int32_t count = fBackend->CountInputs();
    for (int32_t id = 0; id < count; ++id)
    {
        std::string name;
        if (!fBackend->GetInputName(id, name)) continue;
        list.AddItem(new MIDIDevice{id, PString(name.c_str(), static_cast<int>(name.size()))});
        ++added;
    }
    return added;
}

void MIDIDeviceManager::DefaultMIDIInputName(PString& name)
{
    std::string text;
    if (fBackend->CountInputs() > 0 && fBackend->GetInputName(0, text))
        name.SetTo(text.c_str());
    else
        name.SetTo("");
}

void MIDIDeviceManager::DefaultMIDIOutputName(PString& name)
{
    // A software synthesiser or a through port is a poor default when a real device exists: the first
    // device that is neither, "None" when there is none (or a name cannot be read).
    const int32_t count = fBackend->CountOutputs();
    std::string text;
    for (int32_t id = 0; id < count; ++id)
    {
        if (!fBackend->GetOutputName(id, text)) break;
        if (IsSoftwareOutput(text)) continue;
        name.SetTo(text.c_str());
        return;
    }
    name.SetTo(kNone);
}

int32_t MIDIDeviceManager::FindOutputByName(const char* name)
{
    const int32_t count = fBackend->CountOutputs();
    for (int32_t id = 0; id < count; ++id)
    {
        std::string text;
        if (fBackend->GetOutputName(id, text) && text == name) return id;
    }
    return -1;
}

int32_t MIDIDeviceManager::FindInputByName(const char* name)
{
    const int32_t count = fBackend->CountInputs();
    for (int32_t id = 0; id < count; ++id)
    {
        std::string text;
        if (fBackend->GetInputName(id, text) && text == name) return id;
    }
    return -1;
}

int32_t MIDIDeviceManager::SetDefaultOutput(const char* name)
{
    return OpenByName(Device::DefaultOutput, name);
}

int32_t MIDIDeviceManager::SetMIDIInput(const char* name)
{
    return OpenByName(Device::MIDIInput, name);
}

int32_t MIDIDeviceManager::SetMCUInput(const char* name)
{
    return OpenByName(Device::MCUInput, name);
}

int32_t MIDIDeviceManager::SetMCUOutput(const char* name)
{
    return OpenByName(Device::MCUOutput, name);
}

int32_t MIDIDeviceManager::OpenByName(Device device, const char* name)
{
    const std::string text = name != nullptr ? name : "";
    const bool input = device == Device::MIDIInput || device == Device::MCUInput;
    if (text == kNone || (input && text.empty()))
    {
        CloseDevice(device);
        return 0;
    }
    const int32_t id = input ? FindInputByName(text.c_str()) : FindOutputByName(text.c_str());
    if (id < 0) return -1;
    return OpenById(device, id);
}

int32_t MIDIDeviceManager::OpenById(Device device, int32_t id)
{
    {
        std::lock_guard guard(fLock);
        switch (device)
        {
        case Device::DefaultOutput:
            if (fDefaultOutputOpen && fDefaultOutputId == id) return 0;
            break;
        case Device::MIDIInput:
            if (fMIDIInputOpen && fMIDIInputId == id) return 0;
            break;
        case Device::MCUInput:
            if (fMCUInputOpen && fMCUInputId == id) return 0;
            break;
        case Device::MCUOutput:
            if (fMCUOutputOpen && fMCUOutputId == id) return 0;
            break;
        }
    }
    CloseDevice(device);

    int32_t result = 0;
    if (device == Device::DefaultOutput)
    {
        // A track port already connected to the device lends its connection: a second one would only stay
        // unused, since the default output's id sends through the default output.
        std::shared_ptr<vq::midi::MidiOutput> shared;
        {
            std::lock_guard guard(fLock);
            for (MIDIOutPort* port : fPorts)
                if (port->deviceId == id && port->handle != nullptr)
                {
                    shared = port->handle;
                    break;
                }
        }
        if (shared == nullptr) shared = fBackend->OpenOutput(id, result);
        if (shared == nullptr) return -1;
        std::lock_guard guard(fLock);
        fDefaultOutput = std::move(shared);
        fDefaultOutputId = id;
        fDefaultOutputOpen = true;
        fDefaultNotes = {};
        return 0;
    }
    if (device == Device::MCUOutput)
    {
        std::unique_ptr<vq::midi::MidiOutput> output = fBackend->OpenOutput(id, result);
        if (output == nullptr) return -1;
        std::lock_guard guard(fLock);
        fMCUOutput = std::move(output);
        fMCUOutputId = id;
        fMCUOutputOpen = true;
        return 0;
    }

    const bool mcu = device == Device::MCUInput;
    std::unique_ptr<vq::midi::MidiInput> input = fBackend->OpenInput(
        id, mcu ? &MIDIDeviceManager::MCUInputCallback : &MIDIDeviceManager::MIDIInputCallback, this, result);
    if (input == nullptr) return -1;
    // Nothing is held on a device that has just opened.
    if (!mcu) Hub().ClearHeldNotes();
    vq::midi::MidiInput* started = input.get();
    {
        std::lock_guard guard(fLock);
        if (mcu)
        {
            fMCUInput = std::move(input);
            fMCUInputId = id;
            fMCUInputOpen = true;
        }
        else
        {
            fMIDIInput = std::move(input);
            fMIDIInputId = id;
            fMIDIInputOpen = true;
        }
    }
    if (!mcu)
    {
        fInputClockOffset = Hub().ClockMillis();
        fLastInputTime = fInputClockOffset;
        // An offset measured on the input before is not this one's.
        fInputAnchorsTaken = fInputAnchors.load(std::memory_order_acquire);
    }
    started->Start();
    return 0;
}

void MIDIDeviceManager::CloseDevice(Device device)
{
    std::unique_ptr<vq::midi::MidiInput> input;
    std::shared_ptr<vq::midi::MidiOutput> output;
    {
        std::lock_guard guard(fLock);
        switch (device)
        {
        case Device::DefaultOutput:
            output = std::move(fDefaultOutput);
            fDefaultOutputId = -1;
            fDefaultOutputOpen = false;
            break;
        case Device::MIDIInput:
            input = std::move(fMIDIInput);
            fMIDIInputId = -1;
            fMIDIInputOpen = false;
            break;
        case Device::MCUInput:
            input = std::move(fMCUInput);
            fMCUInputId = -1;
            fMCUInputOpen = false;
            break;
        case Device::MCUOutput:
            output = std::move(fMCUOutput);
            fMCUOutputId = -1;
            fMCUOutputOpen = false;
            break;
        }
    }
    // Outside the lock: closing an input waits for its callback, which may be sending.
    if (input != nullptr) input->Stop();
}

void MIDIDeviceManager::Shutdown()
{
    CloseDevice(Device::MIDIInput);
    CloseDevice(Device::MCUInput);
}

void MIDIDeviceManager::CloseSystem()
{
    Shutdown();
    CloseDevice(Device::MCUOutput);
    CloseDevice(Device::DefaultOutput);
    std::vector<std::shared_ptr<vq::midi::MidiOutput>> closed;
    {
        std::lock_guard guard(fLock);
        for (MIDIOutPort* port : fPorts)
            closed.push_back(std::move(port->handle));
        fPorts.MakeEmpty();
    }
    // The handles close before the system: what they sent last (a note-off) still goes out.
    closed.clear();
    fBackend->Close();
}

int32_t MIDIDeviceManager::OpenPort(const char* name)
{
    if (name == nullptr || *name == '\0') return -1;
    {
        std::lock_guard guard(fLock);
        for (MIDIOutPort* port : fPorts)
            if (port->name == name)
            {
                ++port->useCount;
                return port->deviceId;
            }
    }
    const int32_t id = FindOutputByName(name);
    if (id < 0) return -1;
    {
        std::lock_guard guard(fLock);
        // The default output serves the track: nothing is opened.
        if (id == fDefaultOutputId) return id;
    }
    int32_t result = 0;
    std::unique_ptr<vq::midi::MidiOutput> output = fBackend->OpenOutput(id, result);
    if (output == nullptr) return -1;
    std::lock_guard guard(fLock);
    auto* port = new MIDIOutPort;
    port->deviceId = id;
    port->useCount = 1;
    port->handle = std::move(output);
    port->name.SetTo(name);
    fPorts.AddItem(port);
    return id;
}

void MIDIDeviceManager::ClosePort(int32_t port)
{
    std::vector<std::shared_ptr<vq::midi::MidiOutput>> closed;
    {
        std::lock_guard guard(fLock);
        for (int32_t i = fPorts.CountItems() - 1; i >= 0; --i)
        {
            MIDIOutPort* open = fPorts.ItemAt(i);
            if (open->deviceId != port) continue;
            if (--open->useCount > 0) continue;
            closed.push_back(std::move(open->handle));
            fPorts.RemoveItemAt(i);
        }
    }
    // The handles close here, once no sender can find them any more (a connection the default output shares
    // stays for it).
}

// ---------------------------------------------------------------------------------------------------------
// Sends

MIDIDeviceManager::Output MIDIDeviceManager::FindPort(int32_t port)
{
    if (port == -1 || (fDefaultOutputOpen && port == fDefaultOutputId))
    {
        if (!fDefaultOutputOpen) return {};
        return {fDefaultOutput.get(), &fDefaultNotes};
    }
    for (MIDIOutPort* open : fPorts)
        if (open->deviceId == port) return {open->handle.get(), &open->notes};
    return {};
}

void MIDIDeviceManager::SendShortLocked(vq::midi::MidiOutput* handle, uint8_t status, uint8_t data1,
                                        uint8_t data2)
{
    // A closed device takes nothing; the system's send errors change nothing for the caller.
    if (handle != nullptr) handle->SendShort(Pack(status, data1, data2));
}

void MIDIDeviceManager::NoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port)
{
    std::lock_guard guard(fLock);
    const Output output = FindPort(port);
    if (output.notes != nullptr)
        (*output.notes)[note & 0x7F] |= static_cast<uint16_t>(1u << (channel & 0x0F));
    SendShortLocked(output.handle, static_cast<uint8_t>(0x90 | channel), note, velocity);
}

void MIDIDeviceManager::NoteOff(uint8_t channel, uint8_t note, uint8_t velocity, int32_t port)
{
    std::lock_guard guard(fLock);
    const Output output = FindPort(port);
    if (output.notes != nullptr)
        (*output.notes)[note & 0x7F] &= static_cast<uint16_t>(~(1u << (channel & 0x0F)));
    SendShortLocked(output.handle, static_cast<uint8_t>(0x80 | channel), note, velocity);
}

void MIDIDeviceManager::ControlChange(uint8_t channel, uint8_t controller, uint8_t value, int32_t port)
{
    std::lock_guard guard(fLock);
    SendShortLocked(FindPort(port).handle, static_cast<uint8_t>(0xB0 | channel), controller, value);
}

void MIDIDeviceManager::PitchBend(uint8_t channel, int32_t value, int32_t port)
{
    std::lock_guard guard(fLock);
    SendShortLocked(FindPort(port).handle, static_cast<uint8_t>(0xE0 | channel),
                    static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F));
}

void MIDIDeviceManager::ChannelPressure(uint8_t channel, uint8_t value, int32_t port)
{
    std::lock_guard guard(fLock);
    SendShortLocked(FindPort(port).handle, static_cast<uint8_t>(0xD0 | channel),
                    static_cast<uint8_t>(value & 0x7F), 0);
}

void MIDIDeviceManager::SendProgramChange(uint8_t channel, int32_t program, int32_t bankMSB, int32_t bankLSB,
                                          int32_t port)
{
    std::lock_guard guard(fLock);
    vq::midi::MidiOutput* handle = FindPort(port).handle;
    const uint8_t control = static_cast<uint8_t>(0xB0 | channel);
    if (bankMSB >= 0 && bankMSB <= 127) SendShortLocked(handle, control, 0, static_cast<uint8_t>(bankMSB));
    if (bankLSB >= 0 && bankLSB <= 127) SendShortLocked(handle, control, 32, static_cast<uint8_t>(bankLSB));
    if (program >= 0 && program <= 127)
        SendShortLocked(handle, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program), 0);
}

void MIDIDeviceManager::NotesOffLocked(const Output& output, uint8_t channel)
{
    if (output.notes == nullptr) return;
    const uint16_t bit = static_cast<uint16_t>(1u << (channel & 0x0F));
    for (int32_t note = 0; note < 128; ++note)
    {
        uint16_t& bits = (*output.notes)[static_cast<size_t>(note)];
        if ((bits & bit) == 0) continue;
        bits &= static_cast<uint16_t>(~bit);
        SendShortLocked(output.handle, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0);
    }
}

void MIDIDeviceManager::ChannelNotesOff(int32_t port, uint8_t channel)
{
    std::lock_guard guard(fLock);
    const Output output = FindPort(port);
    SendShortLocked(output.handle, static_cast<uint8_t>(0xB0 | channel), 64, 0);
    NotesOffLocked(output, channel);
}

void MIDIDeviceManager::SendStop(int32_t port)
{
    std::lock_guard guard(fLock);
    SendShortLocked(FindPort(port).handle, 0xFC, 0, 0);
}

void MIDIDeviceManager::MCUNoteOn(uint8_t channel, uint8_t note, uint8_t velocity)
{
    std::lock_guard guard(fLock);
    SendShortLocked(fMCUOutput.get(), static_cast<uint8_t>(0x90 | channel), note, velocity);
}

void MIDIDeviceManager::MCUNoteOff(uint8_t channel, uint8_t note, uint8_t velocity)
{
    std::lock_guard guard(fLock);
    SendShortLocked(fMCUOutput.get(), static_cast<uint8_t>(0x80 | channel), note, velocity);
}

// ---------------------------------------------------------------------------------------------------------
// Scheduled events

void MIDIDeviceManager::ReleaseHeldNote(uint8_t channel, uint8_t note, int32_t port)
{
    Get()->NoteOff(channel, note, 0, port);
}

SMPTETime MIDIDeviceManager::SongPositionToSMPTE(int32_t tick)
{
    Song* song = fEnvironment.song ? fEnvironment.song() : nullptr;
    double seconds = 0;
    if (song != nullptr && song->GetTimeUnitsPerSecond() > 0)
        seconds = static_cast<double>(song->TicksToTime(tick)) / song->GetTimeUnitsPerSecond();
    else
        // No song: the default tempo of 120 BPM.
        seconds = tick * 60.0 / (120.0 * timecode::kTicksPerQuarter);
    const int32_t format = fEnvironment.smpteFormat ? fEnvironment.smpteFormat() : 24;
    const int32_t start = fEnvironment.songStartTimecode ? fEnvironment.songStartTimecode() : 0;
    return UnitsToSMPTE(static_cast<int64_t>(seconds * timecode::kUnitsPerSecond), format, start);
}

void MIDIDeviceManager::SendEvent(int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    // The timecode of a position marker is worked out before the lock: the song's tempo map is read freely.
    SMPTETime time;
    if (status == kLocateMarker || status == kFullFrameMarker)
        time = SongPositionToSMPTE(channel | data1 << 8 | data2 << 16);

    std::lock_guard guard(fLock);
    const Output output = FindPort(port);
    if (output.handle == nullptr && output.notes == nullptr) return;
    const uint16_t bit = static_cast<uint16_t>(1u << (channel & 0x0F));
    switch (status)
    {
    case 0x90:
        (*output.notes)[data1 & 0x7F] |= bit;
        SendShortLocked(output.handle, static_cast<uint8_t>(0x90 | channel), data1, data2);
        return;
    case 0x80:
        (*output.notes)[data1 & 0x7F] &= static_cast<uint16_t>(~bit);
        SendShortLocked(output.handle, static_cast<uint8_t>(0x80 | channel), data1, data2);
        return;
    case 0xB0:
        if (data1 == kAllNotesOff)
        {
            NotesOffLocked(output, channel);
            return;
        }
        break;
    case 0xF0:
    {
        const std::array<uint8_t, 6> command{0xF0, 0x7F, 0x7F, 0x06, data1, 0xF7};
        if (output.handle != nullptr) output.handle->SendLong(command);
        return;
    }
    case kLocateMarker:
    {
        const std::array<uint8_t, 13> locate{
            0xF0,       0x7F,         0x7F,         0x06,        0x44,           0x06, 0x01,
            time.hours, time.minutes, time.seconds, time.frames, time.subframes, 0xF7};
        if (output.handle != nullptr) output.handle->SendLong(locate);
        return;
    }
    case kFullFrameMarker:
    {
        const std::array<uint8_t, 10> fullFrame{0xF0,       0x7F,         0x7F,         0x01,        0x01,
                                                time.hours, time.minutes, time.seconds, time.frames, 0xF7};
        if (output.handle != nullptr) output.handle->SendLong(fullFrame);
        return;
    }
    default:
        break;
    }
    SendShortLocked(output.handle, static_cast<uint8_t>(status | (status < 0xF0 ? channel & 0x0F : channel)),
                    data1, data2);
}

// ---------------------------------------------------------------------------------------------------------
// Input

RTMidiEventHandler& MIDIDeviceManager::Hub()
{
    return fEnvironment.hub != nullptr ? *fEnvironment.hub : RTMidiEventHandler::Get();
}

bool MIDIDeviceManager::ApplicationExists()
{
    return fEnvironment.applicationExists ? fEnvironment.applicationExists()
                                          : PApplication::Current() != nullptr;
}

void MIDIDeviceManager::TransportRequest(int32_t request)
{
    Hub().RequestTransport(request);
}

void MIDIDeviceManager::MIDIInputCallback(void* user, const vq::midi::MidiInputMessage& message)
{
    static_cast<MIDIDeviceManager*>(user)->HandleMIDIInput(message);
}

void MIDIDeviceManager::MCUInputCallback(void* user, const vq::midi::MidiInputMessage& message)
{
    static_cast<MIDIDeviceManager*>(user)->HandleMCUInput(message);
}

void MIDIDeviceManager::HandleMIDIInput(const vq::midi::MidiInputMessage& message)
{
    if (!ApplicationExists()) return;
    if (message.isLong)
    {
        // Read as the system's input buffer holds it: what does not fit is cut.
        const size_t size = std::min(message.bytes.size(), fInputBuffer.size());
        std::copy_n(message.bytes.begin(), size, fInputBuffer.begin());
        if (size > 0) HandleMMCSysEx(std::span<const uint8_t>(fInputBuffer.data(), size));
        return;
    }
    uint32_t packed = message.shortMessage;
    const uint8_t status = static_cast<uint8_t>(packed & 0xFF);
    if (status < 0x80) return;
    if (status >= 0xF0)
    {
        if (IsTransportSystemMessage(status)) Hub().ProcessMIDIInput(packed);
        return;
    }
    // A note-on with velocity 0 is a note-off.
    if ((status & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) == 0) packed = (packed & ~0xF0u) | 0x80u;
    // Placed when the driver saw it, not when the delivery got round to it.
    fInputPass.fetch_add(1, std::memory_order_seq_cst);
    Hub().ProcessMIDIInput(packed, HubTimeOf(message.timeMillis), message.arrivalMicros);
    fInputPass.fetch_add(1, std::memory_order_release);
}

void MIDIDeviceManager::RecordingStarted(void* self)
{
    static_cast<MIDIDeviceManager*>(self)->AnchorInputClock();
}

void MIDIDeviceManager::AnchorInputClock()
{
    {
        std::lock_guard guard(fLock);
        uint32_t stamp = 0;
        const int64_t now = Hub().ClockMillis();
        if (fMIDIInput == nullptr || !fMIDIInput->StampClockMillis(stamp)) return;
        fInputAnchorOffset.store(now - stamp, std::memory_order_relaxed);
        fInputAnchors.fetch_add(1, std::memory_order_seq_cst);
    }
    // A delivery under way may have placed its message by the offset before: the hub records nothing until
    // it has ended. (A delivery never waits for a window thread: the hub's own passes rest on that too.)
    const uint64_t pass = fInputPass.load(std::memory_order_seq_cst);
    if ((pass & 1) == 0) return;
    while (fInputPass.load(std::memory_order_acquire) == pass)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

uint32_t MIDIDeviceManager::HubTimeOf(uint32_t driverMillis)
{
    // The offset a recording's start measured, from the first message after it on.
    const uint64_t anchors = fInputAnchors.load(std::memory_order_seq_cst);
    if (anchors != fInputAnchorsTaken)
    {
        fInputAnchorsTaken = anchors;
        fInputClockOffset = fInputAnchorOffset.load(std::memory_order_relaxed);
    }
    const int64_t now = Hub().ClockMillis();
    int64_t time = fInputClockOffset + driverMillis;
    // A driver clock ahead of the hub's would place input in the future: the offset follows the hub. A clock
    // the song plays by (JACK's frames) is followed only between recordings: followed within one, a take's
    // later notes would move against its earlier ones and against the song. The device's input reaches
    // every editor: a recording of any of them counts.
    if (time > now && (!fBackend->InputStampsMayLead() || !Hub().AnyRecording()))
    {
        fInputClockOffset -= time - now;
        time = now;
    }
    // Input never goes back in time, whatever the stamps say.
    time = std::max(time, fLastInputTime);
    fLastInputTime = time;
    return static_cast<uint32_t>(time);
}

void MIDIDeviceManager::HandleMMCSysEx(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 6 || bytes[0] != 0xF0 || bytes[1] != 0x7F || bytes[3] != 0x06) return;
    switch (bytes[4])
    {
    case 0x01: // stop
    case 0x09: // pause
        TransportRequest(0);
        return;
    case 0x02: // play
    case 0x03: // deferred play
        TransportRequest(2);
        return;
    case 0x04: // fast forward
        TransportRequest(8);
        return;
    case 0x05: // rewind
        TransportRequest(7);
        return;
    case 0x44: // locate, with its target
    {
        if (bytes.size() < 12 || bytes[5] != 0x06 || bytes[6] != 0x01) return;
        int64_t units = SMPTEToUnits(bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], 100);
        if (units > kLocateHourEdge)
            units = units < timecode::kUnitsPerHour ? 0 : units - timecode::kUnitsPerHour;
        fLocatePosition.store(static_cast<uint64_t>(units));
        TransportRequest(6);
        return;
    }
    default:
        return;
    }
}

void MIDIDeviceManager::HandleMCUInput(const vq::midi::MidiInputMessage& message)
{
    if (!ApplicationExists() || message.isLong) return;
    const uint32_t packed = message.shortMessage;
    const uint8_t status = static_cast<uint8_t>(packed & 0xFF);
    if (status >= 0xF0)
    {
        if (IsTransportSystemMessage(status)) Hub().ProcessMIDIInput(packed);
        return;
    }
    if (status >= 0x80) HandleMCUMessage(packed);
}

void MIDIDeviceManager::HandleMCUMessage(uint32_t message)
{
    const uint8_t status = static_cast<uint8_t>(message & 0xFF);
    const uint8_t data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const uint8_t data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    if (status == 0x90 && data2 > 0)
    {
        switch (data1)
        {
        case 0x56: // cycle
            TransportRequest(9);
            return;
        case 0x5B: // rewind
            TransportRequest(7);
            return;
        case 0x5C: // fast forward
            TransportRequest(8);
            return;
        case 0x5D: // stop
            TransportRequest(0);
            return;
        case 0x5E: // play
            TransportRequest(2);
            return;
        case 0x5F: // record
            TransportRequest(10);
            return;
        default:
            if (data1 >= 8 && data1 <= 31) MCUTrackAction(data1);
            return;
        }
    }
    if (status == 0xB0 && data1 >= 16 && data1 <= 23) MCUVPot(data1, data2);
}

void MIDIDeviceManager::MCUTrackAction(uint8_t note)
{
    if (fEnvironment.mixerAction)
    {
        fEnvironment.mixerAction([this, note] { ApplyMCUTrackAction(note); });
        return;
    }
    ApplyMCUTrackAction(note);
}

void MIDIDeviceManager::ApplyMCUTrackAction(uint8_t note)
{
    Song* song = fEnvironment.song ? fEnvironment.song() : nullptr;
    if (song == nullptr) return;
    std::vector<Track*> silenced;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return;
        Track* track = song->GetMixerTrack((note - 8) % 8);
        if (track == nullptr) return;
        const int32_t count = song->GetTrackCount();
        std::vector<bool> mutedBefore(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            mutedBefore[static_cast<size_t>(i)] = song->GetTrack(i)->IsMuted();
        auto toggleSolo = [&]
        {
            track->SetSolo(track->GetSolo() == 0, nullptr);
            // Every track that fell silent or came back has its sounding notes ended.
            for (int32_t i = 0; i < count; ++i)
                if (song->GetTrack(i)->IsMuted() != mutedBefore[static_cast<size_t>(i)])
                    silenced.push_back(song->GetTrack(i));
        };
        if (note < 16)
            toggleSolo();
        else if (note < 24)
        {
            if (song->IsAnyTrackSoloed())
                toggleSolo();
            else
            {
                track->SetMute(track->GetMute() == 0);
                if (track->GetMute() != 0) silenced.push_back(track);
            }
        }
        else
            song->SelectOnly(track);
    }
    for (Track* track : silenced)
    {
        if (fEnvironment.trackNotesOff)
            fEnvironment.trackNotesOff(track);
        else if (AudioRenderer* output = AudioRenderer::Get())
            output->TrackAllNotesOff(track);
    }
    if (fEnvironment.redraw) fEnvironment.redraw();
}

void MIDIDeviceManager::MCUVPot(uint8_t controller, uint8_t value)
{
    if (fEnvironment.mixerAction)
    {
        fEnvironment.mixerAction([this, controller, value] { ApplyMCUVPot(controller, value); });
        return;
    }
    ApplyMCUVPot(controller, value);
}

void MIDIDeviceManager::ApplyMCUVPot(uint8_t controller, uint8_t value)
{
    Song* song = fEnvironment.song ? fEnvironment.song() : nullptr;
    if (song == nullptr) return;
    PAutoLock lock(song->trackLock);
    if (!lock) return;
    Track* track = song->GetMixerTrack(controller - 16);
    if (track == nullptr) return;
    for (PhraseController* processor : track->processors)
    {
        if (processor == nullptr || processor->GetName() != "Expression") continue;
        const float step = 2.0f * static_cast<float>(value & 0x3F);
        const float changed = processor->GetParamValue(0) + ((value & 0x40) != 0 ? -step : step);
        processor->SetParamValue(0, std::clamp(changed, 0.0f, 200.0f));
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// State

int32_t MIDIDeviceManager::DefaultOutputId()
{
    std::lock_guard guard(fLock);
    return fDefaultOutputId;
}

int32_t MIDIDeviceManager::MIDIInputId()
{
    std::lock_guard guard(fLock);
    return fMIDIInputId;
}

int32_t MIDIDeviceManager::MCUInputId()
{
    std::lock_guard guard(fLock);
    return fMCUInputId;
}

int32_t MIDIDeviceManager::MCUOutputId()
{
    std::lock_guard guard(fLock);
    return fMCUOutputId;
}

bool MIDIDeviceManager::IsDefaultOutputOpen()
{
    std::lock_guard guard(fLock);
    return fDefaultOutputOpen;
}

bool MIDIDeviceManager::IsMIDIInputOpen()
{
    std::lock_guard guard(fLock);
    return fMIDIInputOpen;
}

bool MIDIDeviceManager::IsMCUInputOpen()
{
    std::lock_guard guard(fLock);
    return fMCUInputOpen;
}

bool MIDIDeviceManager::IsMCUOutputOpen()
{
    std::lock_guard guard(fLock);
    return fMCUOutputOpen;
}

int32_t MIDIDeviceManager::PortUseCount(int32_t port)
{
    std::lock_guard guard(fLock);
    int32_t uses = 0;
    for (MIDIOutPort* open : fPorts)
        if (open->deviceId == port) uses += open->useCount;
    return uses;
}

int32_t MIDIDeviceManager::OpenPortCount()
{
    std::lock_guard guard(fLock);
    return fPorts.CountItems();
}

uint16_t MIDIDeviceManager::NoteBits(int32_t port, uint8_t note)
{
    std::lock_guard guard(fLock);
    const Output output = FindPort(port);
    return output.notes != nullptr ? (*output.notes)[note & 0x7F] : 0;
}
