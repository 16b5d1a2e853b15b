#pragma once

#include "platform/jack/JackCallbackLink.h"
#include "platform/midi/MidiBackend.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef uint32_t jack_nframes_t;

// MIDI devices through a JACK server: the output devices are the MIDI input ports of the other clients, the
// input devices their MIDI output ports, each listed by its full port name ("client:port"). Opening a device
// registers a port of our own client and connects it to the device's port.
//
// Threads. Senders put messages into the output's lock-free queue; JACK's process thread writes them into the
// port's buffer at the start of the next period. The process thread queues what arrives on an input the same
// way, and a delivery thread of ours calls the input callbacks, so a slow callback never holds up JACK. A
// lost server leaves every device failing its sends and the lists empty; nothing waits on it. Close (the
// program's end, and the destructor) ends the delivery thread, then JACK's threads with the client, so that
// none of them runs on while the process exits; the devices fail as with a lost server. Input keeps
// its frame on the server's clock, read as the monotonic clock's time (MidiInputMessage::arrivalMicros), so
// that live play can place it inside a period however late the delivery thread gets to it; its millisecond
// stamp (MidiInputMessage::timeMillis) counts the frames from the input's start to a period before its own,
// and the input reads that count for the present moment as well (MidiInput::StampClockMillis).
namespace vq::midi
{

class JackMidiBackend : public MidiBackend
{
public:
    static constexpr int32_t kMaxPorts = 64;
    static constexpr size_t kQueueBytes = 1 << 16;

    // serverName empty: the default server ($JACK_DEFAULT_SERVER). The client is opened on first use and
    // never starts a server.
    explicit JackMidiBackend(std::string clientName = "Velquor MIDI", std::string serverName = {});
    ~JackMidiBackend() override;
    JackMidiBackend(const JackMidiBackend&) = delete;
    JackMidiBackend& operator=(const JackMidiBackend&) = delete;

    const char* SystemName() const override { return "JACK MIDI"; }
    bool InputStampsMayLead() const override { return true; }
    // Stops the delivery thread, waits for a period the process thread is in to leave our code, then
    // deactivates and closes the client (which ends JACK's own threads of it). Never connects again.
    void Close() override;

    // Whether a server took the client (tries to connect when not yet connected).
    bool Connect();
    // True once the server has shut the client down.
    bool ServerLost() const { return fLost.load(std::memory_order_acquire); }
    // The full name of our own client as the server knows it (empty when not connected).
    std::string ClientName();

    int32_t CountOutputs() override;
    bool GetOutputName(int32_t id, std::string& name) override;
    int32_t CountInputs() override;
    bool GetInputName(int32_t id, std::string& name) override;
    std::unique_ptr<MidiOutput> OpenOutput(int32_t id, int32_t& result) override;
    std::unique_ptr<MidiInput> OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                         int32_t& result) override;

    struct PortState; // the process thread's view of one of our ports

private:
    class Output;
    class Input;

    std::vector<std::string> ListPorts(bool deviceInputs);
    int32_t Claim(PortState* state);
    void Release(int32_t slot);
    // Waits until the process thread has finished a period that began after this call.
    void WaitForProcessPass();
    // Waits (boundedly) until the process thread has run that many whole periods from now.
    void WaitForProcessCycles(int32_t cycles);
    // Waits (boundedly) until inForce says that a new port's connection is in the graph the server runs.
    void WaitForConnection(const std::function<bool()>& inForce);
    void DeliveryThread();
    void DeliverAll();
    void StopDelivery();
    // The server lost or a close begun: devices fail from then on.
    bool Ended() const
    {
        return fLost.load(std::memory_order_acquire) || fClosed.load(std::memory_order_acquire);
    }
    // The server lost or the client gone: no process thread runs that anything could wait for.
    bool ProcessEnded() const
    {
        return fLost.load(std::memory_order_acquire) ||
               fProcessClient.load(std::memory_order_acquire) == nullptr;
    }

    // libjack's entries, given the link: each runs its pass to the end before a close can end libjack's
    // thread.
    using BackendLink = vq::jack_client::CallbackLink<JackMidiBackend>;
    static int Process(jack_nframes_t frames, void* link);
    static void Shutdown(void* link);
    int ProcessPass(jack_nframes_t frames);

    std::string fClientName;
    std::string fServerName;
    std::mutex fLock; // the client, the lists and the slots (not the process thread)
    jack_client_t* fClient = nullptr;
    BackendLink* fLink = nullptr; // what the client's callbacks are given; freed only with a closed client
    std::atomic<jack_client_t*> fProcessClient{nullptr}; // the process thread's copy
    std::atomic<bool> fLost{false};
    // Set by Close: the process thread then leaves at once, and Connect opens no client again.
    std::atomic<bool> fClosed{false};
    std::vector<std::string> fOutputNames;
    std::vector<std::string> fInputNames;
    int32_t fPortCounter = 0;

    std::array<std::atomic<PortState*>, kMaxPorts> fSlots{};
    std::atomic<uint64_t> fPass{0}; // odd while the process thread walks the slots

    std::mutex fDeliverLock; // held while input callbacks run
    sem_t fWake{};
    std::atomic<bool> fStopDelivery{false};
    std::thread fDelivery;
};

} // namespace vq::midi
