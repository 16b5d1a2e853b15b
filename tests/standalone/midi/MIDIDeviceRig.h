// A MIDI device manager over the in-memory MIDI system, with a live MIDI hub of its own that records what
// reaches it, and the transport requests made.
#pragma once

#include "platform/midi/FakeMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"

#include <memory>
#include <mutex>
#include <vector>

namespace midi_rig
{

// The hub's transport callback is a plain function: the requests go to one list of the test program.
inline std::mutex gRequestLock;
inline std::vector<int32_t> gRequests;

inline void RecordRequest(int32_t request)
{
    std::lock_guard guard(gRequestLock);
    gRequests.push_back(request);
}

inline std::vector<int32_t> TakeRequests()
{
    std::lock_guard guard(gRequestLock);
    std::vector<int32_t> taken;
    taken.swap(gRequests);
    return taken;
}

struct MIDIDeviceRig
{
    explicit MIDIDeviceRig(std::vector<std::string> outputs = {"Synth A", "Synth B", "Synth C"},
                           std::vector<std::string> inputs = {"Keys", "Control Surface"})
    {
        auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
        fake = backend.get();
        fake->SetOutputs(std::move(outputs));
        fake->SetInputs(std::move(inputs));
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [this] { return applicationExists; };
        environment.hub = &hub;
        environment.smpteFormat = [this] { return smpteFormat; };
        environment.songStartTimecode = [this] { return songStart; };
        manager = std::make_unique<MIDIDeviceManager>(std::move(backend), std::move(environment));
        hub.AddMIDIInputCallback(&MIDIDeviceRig::Heard, this);
        hub.SetTransportCallback(&RecordRequest);
        TakeRequests();
    }

    static bool Heard(void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto* rig = static_cast<MIDIDeviceRig*>(user);
        std::lock_guard guard(rig->heardLock);
        rig->heard.push_back(message);
        return true;
    }

    std::vector<uint32_t> Heard()
    {
        std::lock_guard guard(heardLock);
        return heard;
    }

    // The bytes of every message sent to the device, one vector per message.
    std::vector<std::vector<uint8_t>> Messages(int32_t device)
    {
        std::vector<std::vector<uint8_t>> messages;
        for (const auto& sent : fake->Sent())
            if (sent.device == device) messages.push_back(sent.bytes);
        return messages;
    }

    bool applicationExists = true;
    int32_t smpteFormat = 24;
    int32_t songStart = 0;
    RTMidiEventHandler hub;
    vq::midi::FakeMidiBackend* fake = nullptr;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::mutex heardLock;
    std::vector<uint32_t> heard;
};

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Bytes>;

} // namespace midi_rig
