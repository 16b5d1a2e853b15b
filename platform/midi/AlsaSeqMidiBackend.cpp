#include "platform/midi/AlsaSeqMidiBackend.h"

#include "platform/os/SystemTime.h"

#include <poll.h>

namespace vq::midi
{

class AlsaSeqMidiBackend::Output : public MidiOutput
{
public:
    Output(AlsaSeqMidiBackend& owner, int32_t port) : fOwner(owner), fPort(port) {}
    ~Output() override
    {
        std::lock_guard guard(fOwner.fLock);
        if (fOwner.fOut != nullptr) snd_seq_delete_simple_port(fOwner.fOut, fPort);
    }

    int32_t SendShort(uint32_t packed) override
    {
        const int32_t length = ShortMessageLength(static_cast<uint8_t>(packed & 0xFF));
        if (length == 0) return midi_error::kBadMessage;
        uint8_t bytes[3];
        for (int32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>((packed >> (8 * i)) & 0xFF);
        return Send(std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
    }

    int32_t SendLong(std::span<const uint8_t> bytes) override { return Send(bytes); }

private:
    int32_t Send(std::span<const uint8_t> bytes)
    {
        std::lock_guard guard(fOwner.fLock);
        if (fOwner.fOut == nullptr) return midi_error::kSendFailed;
        snd_seq_event_t event;
        if (!fCodec.Encode(bytes, event)) return midi_error::kBadMessage;
        snd_seq_ev_set_source(&event, fPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // Direct output returns once the sequencer has taken the event.
        return snd_seq_event_output_direct(fOwner.fOut, &event) < 0 ? midi_error::kSendFailed
                                                                    : midi_error::kOk;
    }

    AlsaSeqMidiBackend& fOwner;
    int32_t fPort;
    AlsaSeqEventCodec fCodec;
};

class AlsaSeqMidiBackend::Input : public MidiInput
{
public:
    Input(AlsaSeqMidiBackend& owner, int32_t port) : fOwner(owner), fPort(port) {}
    ~Input() override { fOwner.CloseInput(fPort); }
    int32_t Start() override
    {
        std::lock_guard guard(fOwner.fInLock);
        InputState& state = fOwner.fInputStates[fPort];
        state.clock.Start(fOwner.QueueMicros(), vq::os::MonotonicMicros());
        state.running = true;
        return midi_error::kOk;
    }
    void Stop() override
    {
        std::lock_guard guard(fOwner.fInLock);
        fOwner.fInputStates[fPort].running = false;
    }

private:
    AlsaSeqMidiBackend& fOwner;
    int32_t fPort;
};

AlsaSeqMidiBackend::AlsaSeqMidiBackend(std::string clientName) : fClientName(std::move(clientName)) {}

AlsaSeqMidiBackend::~AlsaSeqMidiBackend()
{
    Close();
}

void AlsaSeqMidiBackend::Close()
{
    // Marked tried under the output lock, so that no first use starts the reader after this. The reader looks
    // at the stop flag between polls of at most 100 ms and is joined holding no lock, whatever a callback of
    // its may be waiting for: it is gone before the handles it reads close. Its callbacks never close the
    // system.
    {
        std::lock_guard guard(fLock);
        fTried = true;
        fStop.store(true);
    }
    if (fReader.joinable()) fReader.join();
    std::lock_guard guard(fLock);
    std::lock_guard inputs(fInLock);
    fInputStates.clear();
    fOutputs.clear();
    fInputs.clear();
    if (fOut != nullptr) snd_seq_close(fOut);
    fOut = nullptr;
    if (fIn != nullptr && fInQueue >= 0) snd_seq_free_queue(fIn, fInQueue);
    fInQueue = -1;
    if (fIn != nullptr) snd_seq_close(fIn);
    fIn = nullptr;
}

bool AlsaSeqMidiBackend::Available()
{
    std::lock_guard guard(fLock);
    if (fTried) return fOut != nullptr;
    fTried = true;
    if (snd_seq_open(&fOut, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
    {
        fOut = nullptr;
        return false;
    }
    snd_seq_set_client_name(fOut, fClientName.c_str());
    // Duplex: the input client starts its own time-stamping queue, which takes an event sent to the
    // sequencer.
    if (snd_seq_open(&fIn, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        fIn = nullptr;
    else
    {
        snd_seq_set_client_name(fIn, (fClientName + " Input").c_str());
        // A running queue of our own stamps incoming events with its real time as they arrive, so that
        // their times do not depend on when the reader gets to them.
        fInQueue = snd_seq_alloc_named_queue(fIn, (fClientName + " Input").c_str());
        if (fInQueue >= 0 &&
            (snd_seq_start_queue(fIn, fInQueue, nullptr) < 0 || snd_seq_drain_output(fIn) < 0))
        {
            snd_seq_free_queue(fIn, fInQueue);
            fInQueue = -1;
        }
        try
        {
            fReader = std::thread([this] { ReaderThread(); });
        }
        catch (const std::system_error&)
        {
            // Inputs stay silent; outputs work.
        }
    }
    return true;
}

std::vector<AlsaSeqMidiBackend::Address> AlsaSeqMidiBackend::ListPorts(bool outputs)
{
    std::vector<Address> ports;
    if (fOut == nullptr) return ports; // closed since the caller asked whether the sequencer is there
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    const int32_t self = snd_seq_client_id(fOut);
    const int32_t selfInput = fIn != nullptr ? snd_seq_client_id(fIn) : -1;
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(fOut, client) >= 0)
    {
        const int32_t id = snd_seq_client_info_get_client(client);
        if (id == self || id == selfInput) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(fOut, port) >= 0)
        {
            const unsigned int capability = snd_seq_port_info_get_capability(port);
            const unsigned int type = snd_seq_port_info_get_type(port);
            const bool offered = outputs ? IsAlsaSeqOutputPort(id, capability, type)
                                         : IsAlsaSeqInputPort(id, capability, type);
            if (!offered) continue;
            ports.push_back(
                {id, snd_seq_port_info_get_port(port),
                 AlsaSeqDeviceName(snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port))});
        }
    }
    return ports;
}

int32_t AlsaSeqMidiBackend::CountOutputs()
{
    if (!Available()) return 0;
    std::lock_guard guard(fLock);
    fOutputs = ListPorts(true);
    return static_cast<int32_t>(fOutputs.size());
}

bool AlsaSeqMidiBackend::GetOutputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fOutputs.size()) return false;
    name = fOutputs[static_cast<size_t>(id)].name;
    return true;
}

int32_t AlsaSeqMidiBackend::CountInputs()
{
    if (!Available()) return 0;
    std::lock_guard guard(fLock);
    fInputs = ListPorts(false);
    return static_cast<int32_t>(fInputs.size());
}

bool AlsaSeqMidiBackend::GetInputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fInputs.size()) return false;
    name = fInputs[static_cast<size_t>(id)].name;
    return true;
}

std::unique_ptr<MidiOutput> AlsaSeqMidiBackend::OpenOutput(int32_t id, int32_t& result)
{
    if (!Available())
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    std::lock_guard guard(fLock);
    if (fOut == nullptr)
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    if (fOutputs.empty()) fOutputs = ListPorts(true);
    if (id < 0 || static_cast<size_t>(id) >= fOutputs.size())
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    const Address& target = fOutputs[static_cast<size_t>(id)];
    const int port = snd_seq_create_simple_port(
        fOut, target.name.c_str(), SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_to(fOut, port, target.client, target.port) < 0)
    {
        if (port >= 0) snd_seq_delete_simple_port(fOut, port);
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    result = midi_error::kOk;
    return std::make_unique<Output>(*this, port);
}

std::unique_ptr<MidiInput> AlsaSeqMidiBackend::OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                                         int32_t& result)
{
    if (callback == nullptr)
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    if (!Available())
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    std::lock_guard guard(fLock);
    if (fIn == nullptr)
    {
        result = midi_error::kUnavailable;
        return nullptr;
    }
    if (fInputs.empty()) fInputs = ListPorts(false);
    if (id < 0 || static_cast<size_t>(id) >= fInputs.size())
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    const Address& source = fInputs[static_cast<size_t>(id)];
    std::lock_guard inputs(fInLock);
    const int port = snd_seq_create_simple_port(
        fIn, source.name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || !SubscribeInput(port, source))
    {
        if (port >= 0) snd_seq_delete_simple_port(fIn, port);
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    InputState& state = fInputStates[port];
    state.callback = callback;
    state.user = user;
    state.running = false;
    result = midi_error::kOk;
    return std::make_unique<Input>(*this, port);
}

bool AlsaSeqMidiBackend::SubscribeInput(int32_t port, const Address& source)
{
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_addr_t sender{};
    sender.client = static_cast<unsigned char>(source.client);
    sender.port = static_cast<unsigned char>(source.port);
    snd_seq_addr_t destination{};
    destination.client = static_cast<unsigned char>(snd_seq_client_id(fIn));
    destination.port = static_cast<unsigned char>(port);
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &destination);
    if (fInQueue >= 0)
    {
        snd_seq_port_subscribe_set_queue(subscription, fInQueue);
        snd_seq_port_subscribe_set_time_update(subscription, 1);
        snd_seq_port_subscribe_set_time_real(subscription, 1);
    }
    return snd_seq_subscribe_port(fIn, subscription) >= 0;
}

int64_t AlsaSeqMidiBackend::QueueMicros()
{
    if (fIn == nullptr || fInQueue < 0) return -1;
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    if (snd_seq_get_queue_status(fIn, fInQueue, status) < 0) return -1;
    const snd_seq_real_time_t* now = snd_seq_queue_status_get_real_time(status);
    return now != nullptr ? AlsaSeqInputClock::Micros(*now) : -1;
}

void AlsaSeqMidiBackend::CloseInput(int32_t port)
{
    // The reader delivers under the lock: once it is ours, no callback of this input runs.
    std::lock_guard guard(fInLock);
    fInputStates.erase(port);
    if (fIn != nullptr) snd_seq_delete_simple_port(fIn, port);
}

void AlsaSeqMidiBackend::ReaderThread()
{
    AlsaSeqEventCodec codec;
    const int count = snd_seq_poll_descriptors_count(fIn, POLLIN);
    std::vector<pollfd> descriptors(static_cast<size_t>(count > 0 ? count : 1));
    snd_seq_poll_descriptors(fIn, descriptors.data(), static_cast<unsigned int>(descriptors.size()), POLLIN);
    while (!fStop.load())
    {
        if (poll(descriptors.data(), descriptors.size(), 100) <= 0) continue;
        std::lock_guard guard(fInLock);
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(fIn, &event) >= 0 && event != nullptr)
        {
            auto found = fInputStates.find(event->dest.port);
            if (found == fInputStates.end() || !found->second.running) continue;
            InputState& state = found->second;
            const std::vector<uint8_t> bytes = codec.Decode(*event);
            if (!state.assembler.Add(bytes)) continue;
            const std::vector<uint8_t>& message = state.assembler.Message();
            MidiInputMessage delivered;
            const int64_t read = vq::os::MonotonicMicros();
            delivered.timeMillis = state.clock.MillisOf(*event, fInQueue, read);
            delivered.arrivalMicros = state.clock.ArrivalMicrosOf(*event, fInQueue, read);
            if (message[0] == 0xF0)
            {
                delivered.isLong = true;
                delivered.bytes = message;
            }
            else
                for (size_t i = 0; i < message.size() && i < 3; ++i)
                    delivered.shortMessage |= static_cast<uint32_t>(message[i]) << (8 * i);
            state.callback(state.user, delivered);
        }
    }
}

} // namespace vq::midi
