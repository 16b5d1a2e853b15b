#include "platform/midi/JackMidiBackend.h"

#include "platform/jack/JackClientOpen.h"
#include "platform/midi/MidiByteRing.h"
#include "platform/os/SystemTime.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vq::midi
{
namespace
{
// Output records: a 16-bit length, then the bytes. Input records: the time in milliseconds (32 bits), the
// arrival on the monotonic clock in µs (64 bits), a 16-bit length, then the bytes.
constexpr size_t kOutputHeader = sizeof(uint16_t);
constexpr size_t kInputHeader = sizeof(uint32_t) + sizeof(int64_t) + sizeof(uint16_t);
constexpr size_t kLargestMessage = 0xFFFF;
// A send of a system-exclusive message waits at most this long for the process thread to take it.
constexpr auto kLongSendWait = std::chrono::seconds(1);
// Closing a port waits at most this long for the process thread to let go of it.
constexpr auto kPassWait = std::chrono::milliseconds(500);
// An open waits at most this long for the server to put its port's connection into the graph it runs. A
// server does so at the start of a period, but only once every client has finished the period before (or a
// client's time-out has passed): one late client holds every new connection back, while the periods go on
// without it.
constexpr auto kConnectWait = std::chrono::seconds(2);
// An input frame this many frames or more after the input's start, counted round the server's 32-bit frame
// counter, lies in fact before it.
constexpr jack_nframes_t kBeforeStartFrames = 0xFFFFFFFFu - (1u << 20);

} // namespace

struct JackMidiBackend::PortState
{
    jack_port_t* port = nullptr;
    bool isInput = false;
    std::unique_ptr<MidiByteRing> queue;
    // Output: bytes taken out of the queue by the process thread, and written into it by the senders.
    std::atomic<uint64_t> consumed{0};
    uint64_t written = 0;
    std::mutex writeLock;
    // Output: set by the process thread once the server runs a graph with the port's connection in it. What
    // is written to the port before reaches no one, so the messages wait in the queue until then.
    std::atomic<bool> inForce{false};
    // Output: set once its last sender has gone. The process thread then leaves the port's buffer empty:
    // JACK hands an output buffer nobody writes to its connections again in every period, so the last
    // period's messages (a note-on among them) would repeat until the port is unregistered.
    std::atomic<bool> closing{false};
    // Input.
    MidiInputCallback callback = nullptr;
    void* user = nullptr;
    std::atomic<bool> running{false};
    std::atomic<jack_nframes_t> startFrame{0};
    jack_nframes_t rate = 48000;
    std::atomic<uint64_t> overflow{0};
};

// ---------------------------------------------------------------------------------------------------------

class JackMidiBackend::Output : public MidiOutput
{
public:
    Output(JackMidiBackend& owner, int32_t slot, PortState* state) : fOwner(owner), fSlot(slot), fState(state)
    {
    }
    ~Output() override { fOwner.Release(fSlot); }

    int32_t SendShort(uint32_t packed) override
    {
        const int32_t length = ShortMessageLength(static_cast<uint8_t>(packed & 0xFF));
        if (length == 0) return midi_error::kBadMessage;
        uint8_t bytes[3];
        for (int32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>((packed >> (8 * i)) & 0xFF);
        uint64_t end = 0;
        return Queue(std::span<const uint8_t>(bytes, static_cast<size_t>(length)), end);
    }

    int32_t SendLong(std::span<const uint8_t> bytes) override
    {
        if (bytes.empty() || bytes.size() > kLargestMessage) return midi_error::kBadMessage;
        uint64_t end = 0;
        const int32_t result = Queue(bytes, end);
        if (result != midi_error::kOk) return result;
        // The device has taken the message once the process thread has moved it into a period's buffer.
        const auto deadline = std::chrono::steady_clock::now() + kLongSendWait;
        while (fState->consumed.load(std::memory_order_acquire) < end)
        {
            if (fOwner.Ended() || std::chrono::steady_clock::now() > deadline) return midi_error::kSendFailed;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return midi_error::kOk;
    }

private:
    int32_t Queue(std::span<const uint8_t> bytes, uint64_t& end)
    {
        if (fOwner.Ended()) return midi_error::kSendFailed;
        std::lock_guard guard(fState->writeLock);
        if (fState->queue->WriteSpace() < kOutputHeader + bytes.size()) return midi_error::kSendFailed;
        const uint16_t length = static_cast<uint16_t>(bytes.size());
        fState->queue->Write(&length, kOutputHeader, bytes.data(), bytes.size());
        fState->written += kOutputHeader + bytes.size();
        end = fState->written;
        return midi_error::kOk;
    }

    JackMidiBackend& fOwner;
    int32_t fSlot;
    PortState* fState;
};

class JackMidiBackend::Input : public MidiInput
{
public:
    Input(JackMidiBackend& owner, int32_t slot, PortState* state, jack_client_t* client)
        : fOwner(owner), fSlot(slot), fState(state), fClient(client)
    {
    }
    ~Input() override
    {
        Stop();
        fOwner.Release(fSlot);
    }
    int32_t Start() override
    {
        if (fOwner.Ended()) return midi_error::kUnavailable;
        fState->startFrame.store(jack_frame_time(fClient), std::memory_order_release);
        fState->running.store(true, std::memory_order_release);
        return midi_error::kOk;
    }
    void Stop() override { fState->running.store(false, std::memory_order_release); }
    bool StampClockMillis(uint32_t& millis) override
    {
        // A closed client is gone with its clock.
        if (fOwner.Ended() || !fState->running.load(std::memory_order_acquire)) return false;
        // The server's frame now: where a message played now is stamped, a period before the frame it is
        // handed on at (see Process).
        const jack_nframes_t since =
            jack_frame_time(fClient) - fState->startFrame.load(std::memory_order_acquire);
        millis = since < kBeforeStartFrames
                     ? static_cast<uint32_t>(static_cast<uint64_t>(since) * 1000 / fState->rate)
                     : 0;
        return true;
    }

private:
    JackMidiBackend& fOwner;
    int32_t fSlot;
    PortState* fState;
    jack_client_t* fClient;
};

// ---------------------------------------------------------------------------------------------------------

JackMidiBackend::JackMidiBackend(std::string clientName, std::string serverName)
    : fClientName(std::move(clientName)), fServerName(std::move(serverName))
{
    sem_init(&fWake, 0, 0);
}

JackMidiBackend::~JackMidiBackend()
{
    Close();
    sem_destroy(&fWake);
}

void JackMidiBackend::StopDelivery()
{
    if (!fDelivery.joinable()) return;
    // An input callback under way finishes first: the join waits for it.
    fStopDelivery.store(true, std::memory_order_release);
    sem_post(&fWake);
    fDelivery.join();
}

void JackMidiBackend::Close()
{
    // Set first, under the lock that Connect takes, so that no client or delivery thread starts after it.
    {
        std::lock_guard guard(fLock);
        fClosed.store(true, std::memory_order_seq_cst);
    }
    StopDelivery();
    std::lock_guard guard(fLock);
    if (fClient == nullptr) return;
    // A client whose server died is left as it is (a small leak): libjack's close of it crashes once a
    // server of the same name has run again. Its threads may still be in a call (the loss is told on
    // another of them) or call again: they reach this object no more, and the one under way ends first.
    const bool lost = fLost.load();
    if (lost)
        fLink->Detach(fClientName.c_str());
    else
    {
        // A period already past its check of fClosed reads our slots: it ends before the client goes, so
        // that however libjack ends its thread, none is left inside this object's code. A server that stops
        // calling shuts the client down, which ends the wait too; a server stuck inside a period holds the
        // exit no longer than the pass wait.
        WaitForProcessPass();
        jack_deactivate(fClient);
        jack_client_close(fClient);
    }
    BackendLink::Release(fLink, !lost);
    fLink = nullptr;
    fProcessClient.store(nullptr, std::memory_order_release);
    fClient = nullptr;
}

bool JackMidiBackend::Connect()
{
    std::lock_guard guard(fLock);
    if (fClosed.load()) return false;
    if (fClient != nullptr) return !fLost.load();
    // Without a server there are no devices: the caller reports them missing.
    fClient = vq::jack_client::Open(fClientName, fServerName);
    if (fClient == nullptr) return false;
    fProcessClient.store(fClient, std::memory_order_release);
    fLink = new BackendLink(this);
    jack_set_process_callback(fClient, &JackMidiBackend::Process, fLink);
    jack_on_shutdown(fClient, &JackMidiBackend::Shutdown, fLink);
    if (jack_activate(fClient) != 0)
    {
        jack_client_close(fClient);
        BackendLink::Release(fLink, true);
        fLink = nullptr;
        fProcessClient.store(nullptr, std::memory_order_release);
        fClient = nullptr;
        return false;
    }
    if (!fDelivery.joinable())
    {
        try
        {
            fDelivery = std::thread([this] { DeliveryThread(); });
        }
        catch (const std::system_error&)
        {
            // Inputs then stay silent; outputs work.
        }
    }
    return true;
}

std::string JackMidiBackend::ClientName()
{
    if (!Connect()) return {};
    std::lock_guard guard(fLock);
    return jack_get_client_name(fClient);
}

std::vector<std::string> JackMidiBackend::ListPorts(bool deviceInputs)
{
    std::vector<std::string> names;
    if (fClient == nullptr || fLost.load()) return names;
    const char** ports = jack_get_ports(fClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        deviceInputs ? JackPortIsInput : JackPortIsOutput);
    if (ports == nullptr) return names;
    for (const char** name = ports; *name != nullptr; ++name)
    {
        jack_port_t* port = jack_port_by_name(fClient, *name);
        // Our own ports are the other ends of open devices, never devices themselves.
        if (port != nullptr && jack_port_is_mine(fClient, port)) continue;
        names.emplace_back(*name);
    }
    jack_free(ports);
    return names;
}

int32_t JackMidiBackend::CountOutputs()
{
    if (!Connect()) return 0;
    std::lock_guard guard(fLock);
    fOutputNames = ListPorts(true);
    return static_cast<int32_t>(fOutputNames.size());
}

bool JackMidiBackend::GetOutputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fOutputNames.size()) return false;
    name = fOutputNames[static_cast<size_t>(id)];
    return true;
}

int32_t JackMidiBackend::CountInputs()
{
    if (!Connect()) return 0;
    std::lock_guard guard(fLock);
    fInputNames = ListPorts(false);
    return static_cast<int32_t>(fInputNames.size());
}

bool JackMidiBackend::GetInputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fInputNames.size()) return false;
    name = fInputNames[static_cast<size_t>(id)];
    return true;
}

int32_t JackMidiBackend::Claim(PortState* state)
{
    for (int32_t i = 0; i < kMaxPorts; ++i)
    {
        PortState* empty = nullptr;
        if (fSlots[static_cast<size_t>(i)].compare_exchange_strong(empty, state, std::memory_order_seq_cst))
            return i;
    }
    return -1;
}

void JackMidiBackend::WaitForProcessPass()
{
    const uint64_t pass = fPass.load(std::memory_order_seq_cst);
    if ((pass & 1) == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kPassWait;
    while (fPass.load(std::memory_order_acquire) == pass && !ProcessEnded() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void JackMidiBackend::WaitForProcessCycles(int32_t cycles)
{
    // Each whole cycle moves the pass count by two; the one in progress may have begun before the change.
    const uint64_t target =
        (fPass.load(std::memory_order_seq_cst) | 1) + 1 + 2 * static_cast<uint64_t>(cycles);
    const auto deadline = std::chrono::steady_clock::now() + kPassWait;
    while (fPass.load(std::memory_order_acquire) < target && !ProcessEnded() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void JackMidiBackend::WaitForConnection(const std::function<bool()>& inForce)
{
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (!inForce() && !ProcessEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void JackMidiBackend::Release(int32_t slot)
{
    PortState* state = fSlots[static_cast<size_t>(slot)].load(std::memory_order_seq_cst);
    if (state == nullptr) return;
    if (!state->isInput)
    {
        // What was sent last (a note-off before a close) still goes out; then a whole period clears the
        // buffer, which stays empty until the port goes.
        uint64_t written = 0;
        {
            std::lock_guard guard(state->writeLock);
            written = state->written;
        }
        const auto deadline = std::chrono::steady_clock::now() + kPassWait;
        while (state->consumed.load(std::memory_order_acquire) < written && !Ended() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state->closing.store(true, std::memory_order_seq_cst);
        WaitForProcessCycles(1);
    }
    fSlots[static_cast<size_t>(slot)].store(nullptr, std::memory_order_seq_cst);
    WaitForProcessPass();
    // The delivery thread walks the slots under this lock: once it is ours, it holds no pointer to the state.
    {
        std::lock_guard deliver(fDeliverLock);
    }
    {
        std::lock_guard guard(fLock);
        if (fClient != nullptr && !fLost.load()) jack_port_unregister(fClient, state->port);
    }
    delete state;
}

std::unique_ptr<MidiOutput> JackMidiBackend::OpenOutput(int32_t id, int32_t& result)
{
    if (!Connect())
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    std::lock_guard guard(fLock);
    if (fOutputNames.empty()) fOutputNames = ListPorts(true);
    if (id < 0 || static_cast<size_t>(id) >= fOutputNames.size())
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    const std::string portName = "out_" + std::to_string(fPortCounter++);
    jack_port_t* port =
        jack_port_register(fClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr)
    {
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    const int connected =
        jack_connect(fClient, jack_port_name(port), fOutputNames[static_cast<size_t>(id)].c_str());
    if (connected != 0 && connected != EEXIST)
    {
        jack_port_unregister(fClient, port);
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    auto* state = new PortState;
    state->port = port;
    state->queue = std::make_unique<MidiByteRing>(kQueueBytes);
    const int32_t slot = Claim(state);
    if (slot < 0)
    {
        jack_port_unregister(fClient, port);
        delete state;
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    // What is sent before the connection is in force waits for it; the caller's first messages should not.
    WaitForConnection([state] { return state->inForce.load(std::memory_order_acquire); });
    result = midi_error::kOk;
    return std::make_unique<Output>(*this, slot, state);
}

std::unique_ptr<MidiInput> JackMidiBackend::OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                                      int32_t& result)
{
    if (callback == nullptr)
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    if (!Connect())
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    std::lock_guard guard(fLock);
    if (fInputNames.empty()) fInputNames = ListPorts(false);
    if (id < 0 || static_cast<size_t>(id) >= fInputNames.size())
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    const std::string portName = "in_" + std::to_string(fPortCounter++);
    jack_port_t* port =
        jack_port_register(fClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port == nullptr)
    {
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    const int connected =
        jack_connect(fClient, fInputNames[static_cast<size_t>(id)].c_str(), jack_port_name(port));
    if (connected != 0 && connected != EEXIST)
    {
        jack_port_unregister(fClient, port);
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    auto* state = new PortState;
    state->port = port;
    state->isInput = true;
    state->callback = callback;
    state->user = user;
    state->rate = jack_get_sample_rate(fClient);
    state->queue = std::make_unique<MidiByteRing>(kQueueBytes);
    const int32_t slot = Claim(state);
    if (slot < 0)
    {
        jack_port_unregister(fClient, port);
        delete state;
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    // What the device plays before the connection is in force never reaches the port.
    WaitForConnection([port] { return jack_port_connected(port) > 0; });
    result = midi_error::kOk;
    return std::make_unique<Input>(*this, slot, state, fClient);
}

// ---------------------------------------------------------------------------------------------------------
// JACK's process thread: no locks, no allocation.

int JackMidiBackend::Process(jack_nframes_t frames, void* link)
{
    BackendLink::Enter(link, [&](JackMidiBackend& backend) { backend.ProcessPass(frames); });
    return 0;
}

int JackMidiBackend::ProcessPass(jack_nframes_t frames)
{
    fPass.fetch_add(1, std::memory_order_seq_cst);
    // Once Close has begun, no period reads the slots: either this sees it, or Close sees the odd count
    // and waits for this period to end.
    if (fClosed.load(std::memory_order_seq_cst))
    {
        fPass.fetch_add(1, std::memory_order_release);
        return 0;
    }
    jack_client_t* client = fProcessClient.load(std::memory_order_acquire);
    const jack_nframes_t periodStart = jack_last_frame_time(client);
    // JACK's microseconds and ours may run at rates a little apart (one of them slewed by the system's time
    // keeping): read against each other afresh in every period, as the audio output reads them. JACK stamps
    // a period's input with its frame in the period under way, up to a period ahead of now.
    const int64_t toMonotonic = vq::os::MonotonicMicros() - static_cast<int64_t>(jack_get_time());
    bool received = false;
    for (std::atomic<PortState*>& slot : fSlots)
    {
        PortState* state = slot.load(std::memory_order_seq_cst);
        if (state == nullptr) continue;
        void* buffer = jack_port_get_buffer(state->port, frames);
        if (buffer == nullptr) continue;
        if (!state->isInput)
        {
            jack_midi_clear_buffer(buffer);
            if (state->closing.load(std::memory_order_acquire)) continue;
            // The port's count of connections is read from the graph this period runs (without a lock).
            if (!state->inForce.load(std::memory_order_relaxed))
            {
                if (jack_port_connected(state->port) < 1) continue;
                state->inForce.store(true, std::memory_order_release);
            }
            uint64_t taken = 0;
            uint16_t length = 0;
            while (state->queue->Peek(&length, kOutputHeader))
            {
                if (state->queue->ReadSpace() < kOutputHeader + length) break;
                jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, length);
                // A full period buffer: the rest goes out in the next period.
                if (data == nullptr) break;
                state->queue->Skip(kOutputHeader);
                state->queue->Read(data, length);
                taken += kOutputHeader + length;
            }
            if (taken > 0) state->consumed.fetch_add(taken, std::memory_order_release);
            continue;
        }
        const uint32_t count = jack_midi_get_event_count(buffer);
        const bool running = state->running.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count && running; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 ||
                event.size > kLargestMessage)
                continue;
            if (state->queue->WriteSpace() < kInputHeader + event.size)
            {
                state->overflow.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            const jack_nframes_t frame = periodStart + event.time;
            // The millisecond stamp is taken a period before the frame: what a MIDI device played during a
            // period the server hands on at the same places in the next one. So stamped, input also lies
            // behind its delivery while the server keeps time.
            const jack_nframes_t sinceStart = frame - state->startFrame.load(std::memory_order_acquire);
            // A stamp that would lie before the input's start (a frame of its first period, or of the one it
            // started in) is the start. (The counter comes round to such values only a day after the start.)
            const jack_nframes_t since =
                sinceStart >= frames && sinceStart < kBeforeStartFrames ? sinceStart - frames : 0;
            const uint32_t millis = static_cast<uint32_t>(static_cast<uint64_t>(since) * 1000 / state->rate);
            // The server's frame clock read as time: the same reading the audio output takes of its periods.
            const int64_t micros = static_cast<int64_t>(jack_frames_to_time(client, frame)) + toMonotonic;
            const uint16_t length = static_cast<uint16_t>(event.size);
            uint8_t head[kInputHeader];
            std::memcpy(head, &millis, sizeof(millis));
            std::memcpy(head + sizeof(millis), &micros, sizeof(micros));
            std::memcpy(head + sizeof(millis) + sizeof(micros), &length, sizeof(length));
            state->queue->Write(head, kInputHeader, event.buffer, event.size);
            received = true;
        }
    }
    fPass.fetch_add(1, std::memory_order_release);
    if (received) sem_post(&fWake);
    return 0;
}

void JackMidiBackend::Shutdown(void* link)
{
    BackendLink::Enter(link,
                       [](JackMidiBackend& backend)
                       {
                           backend.fLost.store(true, std::memory_order_release);
                           sem_post(&backend.fWake);
                       });
}

// ---------------------------------------------------------------------------------------------------------
// Delivery

void JackMidiBackend::DeliveryThread()
{
    while (!fStopDelivery.load(std::memory_order_acquire))
    {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 100000000;
        if (until.tv_nsec >= 1000000000)
        {
            until.tv_nsec -= 1000000000;
            ++until.tv_sec;
        }
        sem_timedwait(&fWake, &until);
        if (fStopDelivery.load(std::memory_order_acquire)) break;
        DeliverAll();
    }
}

void JackMidiBackend::DeliverAll()
{
    std::lock_guard deliver(fDeliverLock);
    static thread_local std::vector<uint8_t> bytes(kLargestMessage);
    for (std::atomic<PortState*>& slot : fSlots)
    {
        PortState* state = slot.load(std::memory_order_acquire);
        if (state == nullptr || !state->isInput) continue;
        uint32_t millis = 0;
        while (state->queue->Read(&millis, sizeof(millis)))
        {
            int64_t micros = -1;
            uint16_t length = 0;
            state->queue->Read(&micros, sizeof(micros));
            state->queue->Read(&length, sizeof(length));
            state->queue->Read(bytes.data(), length);
            if (!state->running.load(std::memory_order_acquire) || length == 0) continue;
            MidiInputMessage message;
            message.timeMillis = millis;
            message.arrivalMicros = micros;
            if (bytes[0] == 0xF0)
            {
                message.isLong = true;
                message.bytes = std::span<const uint8_t>(bytes.data(), length);
            }
            else
            {
                for (uint16_t i = 0; i < length && i < 3; ++i)
                    message.shortMessage |= static_cast<uint32_t>(bytes[i]) << (8 * i);
            }
            state->callback(state->user, message);
        }
    }
}

} // namespace vq::midi
