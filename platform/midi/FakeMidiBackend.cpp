/*
 * Stands in for a MIDI system by keeping device lists, a log of sent messages and one input entry
 * per input device. Outputs and inputs hold a reference to the backend and their device's index,
 * so the backend must outlive them. A send runs the hook and then appends to the log; an injected
 * message goes straight to the callback of the device's started input. fLock guards the lists and
 * the log and is released before a hook, clock or callback runs. Where both locks are needed,
 * fDeliverLock is taken before fLock.
 */
#include "platform/midi/FakeMidiBackend.h"

#include <algorithm>
#include <atomic>

namespace vq::midi
{

class FakeMidiBackend::Output : public MidiOutput
{
public:
    Output(FakeMidiBackend& owner, int32_t device) : fOwner(owner), fDevice(device) {}
    ~Output() override
    {
        std::lock_guard guard(fOwner.fLock);
        // Indexed without a check: the list must still hold this device when the output closes.
        --fOwner.fOutputs[static_cast<size_t>(fDevice)].openNow;
        // A count above zero means another thread is still inside SendShort or SendLong.
        if (fSending.load() > 0) ++fOwner.fClosedDuringSend;
    }

    int32_t SendShort(uint32_t packed) override
    {
        // Comes first so that the count covers the whole send and the hook runs even for a message
        // that is then refused. It must also precede the guard below, because its constructor
        // takes fLock itself.
        const Sending sending(*this);
        const uint8_t status = static_cast<uint8_t>(packed & 0xFF);
        const int32_t length = ShortMessageLength(status);
        if (length == 0) return midi_error::kBadMessage;
        SentMessage message;
        message.device = fDevice;
        // The lowest byte goes first: with length 3, 0x643C90 is recorded as 90 3C 64.
        for (int32_t i = 0; i < length; ++i)
            message.bytes.push_back(static_cast<uint8_t>((packed >> (8 * i)) & 0xFF));
        std::lock_guard guard(fOwner.fLock);
        fOwner.fSent.push_back(std::move(message));
        return midi_error::kOk;
    }

    // Only an empty message is refused; the content is not examined. The bytes are copied, so the
    // caller may reuse its buffer at once.
    int32_t SendLong(std::span<const uint8_t> bytes) override
    {
        const Sending sending(*this);
        if (bytes.empty()) return midi_error::kBadMessage;
        SentMessage message;
        message.device = fDevice;
        message.bytes.assign(bytes.begin(), bytes.end());
        message.isLong = true;
        std::lock_guard guard(fOwner.fLock);
        fOwner.fSent.push_back(std::move(message));
        return midi_error::kOk;
    }

private:
    // Marks a send as running for as long as it exists, through every return path.
    struct Sending
    {
        explicit Sending(Output& output) : fOutput(output)
        {
            // Counted before the hook runs, so that closing the output while the hook holds the
            // send is noticed.
            fOutput.fSending.fetch_add(1);
            std::function<void(int32_t)> hook;
            {
                std::lock_guard guard(fOutput.fOwner.fLock);
                // Copied under the lock and called outside it: the hook may block or call the
                // backend's methods, and SetSendHook may replace it meanwhile.
                hook = fOutput.fOwner.fSendHook;
            }
            if (hook) hook(fOutput.fDevice);
        }
        ~Sending() { fOutput.fSending.fetch_sub(1); }
        Output& fOutput;
    };

    FakeMidiBackend& fOwner;
    int32_t fDevice;
    std::atomic<int32_t> fSending{0};
};

class FakeMidiBackend::Input : public MidiInput
{
public:
    Input(FakeMidiBackend& owner, int32_t device, MidiInputCallback callback, void* user)
        : fOwner(owner), fDevice(device), fCallback(callback), fUser(user)
    {
    }
    // Must not run inside the input's own callback: Inject holds fDeliverLock on that thread, and
    // the mutex is not recursive.
    ~Input() override
    {
        // Waits for a delivery in progress: after this no callback runs.
        std::lock_guard deliver(fOwner.fDeliverLock);
        std::lock_guard guard(fOwner.fLock);
        InputState& state = fOwner.fInputStates[static_cast<size_t>(fDevice)];
        // A device can be opened again while this input exists, and the entry then belongs to the
        // newer input, which this close must leave connected.
        if (state.input == this) state = {};
        --fOwner.fInputs[static_cast<size_t>(fDevice)].openNow;
    }
    // The running flag lies in the device's entry, not in this object; Inject and StampClockMillis
    // read it there.
    int32_t Start() override
    {
        std::lock_guard guard(fOwner.fLock);
        fOwner.fInputStates[static_cast<size_t>(fDevice)].running = true;
        return midi_error::kOk;
    }
    // Takes only fLock, so it does not wait for a delivery: a message already past the check in
    // Inject still reaches the callback.
    void Stop() override
    {
        std::lock_guard guard(fOwner.fLock);
        fOwner.fInputStates[static_cast<size_t>(fDevice)].running = false;
    }
    // Returns false and leaves millis untouched when the input is not running, when a later open
    // has taken over its entry, or when no clock is set.
    bool StampClockMillis(uint32_t& millis) override
    {
        std::function<uint32_t()> clock;
        {
            std::lock_guard guard(fOwner.fLock);
            const InputState& state = fOwner.fInputStates[static_cast<size_t>(fDevice)];
            if (state.input != this || !state.running) return false;
            clock = fOwner.fStampClock;
        }
        if (!clock) return false;
        millis = clock();
        return true;
    }
    // Takes no lock itself; Inject calls it with fDeliverLock held, which keeps this object alive.
    void Deliver(const MidiInputMessage& message) { fCallback(fUser, message); }

private:
    FakeMidiBackend& fOwner;
    int32_t fDevice;
    MidiInputCallback fCallback;
    void* fUser;
};

void FakeMidiBackend::SetOutputs(std::vector<std::string> names)
{
    std::lock_guard guard(fLock);
    // Grows first so that every name has an entry, then cuts the surplus below. Entries that
    // remain keep their flags and counters: going from three devices to one renames entry 0 and
    // drops the other two.
    fOutputs.resize(std::max(fOutputs.size(), names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        fOutputs[i].name = std::move(names[i]);
    fOutputs.resize(names.size());
}

void FakeMidiBackend::SetInputs(std::vector<std::string> names)
{
    std::lock_guard guard(fLock);
    fInputs.resize(std::max(fInputs.size(), names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        fInputs[i].name = std::move(names[i]);
    fInputs.resize(names.size());
    // Kept as long as fInputs, since both are indexed by device. Entries that remain keep their
    // open input.
    fInputStates.resize(names.size());
}

// Affects only the name lookup: the device is still counted and can be opened. As in the setters
// below, an id outside the list, negative ones included, makes at() throw std::out_of_range.
void FakeMidiBackend::SetUnreadableOutput(int32_t id)
{
    std::lock_guard guard(fLock);
    fOutputs.at(static_cast<size_t>(id)).unreadable = true;
}

void FakeMidiBackend::SetUnreadableInput(int32_t id)
{
    std::lock_guard guard(fLock);
    fInputs.at(static_cast<size_t>(id)).unreadable = true;
}

// The device keeps its place and name, but OpenOutput fails with kOpenFailed and leaves its open
// counters alone.
void FakeMidiBackend::SetRefusedOutput(int32_t id)
{
    std::lock_guard guard(fLock);
    fOutputs.at(static_cast<size_t>(id)).refused = true;
}

void FakeMidiBackend::SetRefusedInput(int32_t id)
{
    std::lock_guard guard(fLock);
    fInputs.at(static_cast<size_t>(id)).refused = true;
}

// An empty function removes the hook. A send that has already copied the old one still runs it.
void FakeMidiBackend::SetSendHook(std::function<void(int32_t device)> hook)
{
    std::lock_guard guard(fLock);
    fSendHook = std::move(hook);
}

void FakeMidiBackend::SetInputStampClock(std::function<uint32_t()> clock)
{
    std::lock_guard guard(fLock);
    fStampClock = std::move(clock);
}

int32_t FakeMidiBackend::ClosedDuringSend()
{
    std::lock_guard guard(fLock);
    return fClosedDuringSend;
}

std::vector<FakeMidiBackend::SentMessage> FakeMidiBackend::Sent()
{
    std::lock_guard guard(fLock);
    return fSent;
}

// With 90 3C 64 and 80 3C 00 sent to the device, this returns those six bytes in sending order. A
// device without messages, or an unknown one, gives an empty result.
std::vector<uint8_t> FakeMidiBackend::SentBytes(int32_t device)
{
    std::lock_guard guard(fLock);
    std::vector<uint8_t> bytes;
    for (const SentMessage& message : fSent)
        if (message.device == device) bytes.insert(bytes.end(), message.bytes.begin(), message.bytes.end());
    return bytes;
}

void FakeMidiBackend::ClearSent()
{
    std::lock_guard guard(fLock);
    fSent.clear();
}

// Counts the outputs open now and falls with each close, whereas OutputOpens counts every
// successful open and never falls on a close.
int32_t FakeMidiBackend::OpenOutputCount(int32_t device)
{
    std::lock_guard guard(fLock);
    return fOutputs.at(static_cast<size_t>(device)).openNow;
}

int32_t FakeMidiBackend::OutputOpens(int32_t device)
{
    std::lock_guard guard(fLock);
    return fOutputs.at(static_cast<size_t>(device)).opens;
}

int32_t FakeMidiBackend::InputOpens(int32_t device)
{
    std::lock_guard guard(fLock);
    return fInputs.at(static_cast<size_t>(device)).opens;
}

bool FakeMidiBackend::InputRunning(int32_t device)
{
    std::lock_guard guard(fLock);
    const InputState& state = fInputStates.at(static_cast<size_t>(device));
    return state.input != nullptr && state.running;
}

bool FakeMidiBackend::Inject(int32_t device, const MidiInputMessage& message)
{
    // Held until the callback returns, so ~Input cannot destroy the input between the lookup and
    // the delivery. A callback must therefore not inject again on the same thread.
    std::lock_guard deliver(fDeliverLock);
    Input* input = nullptr;
    {
        std::lock_guard guard(fLock);
        if (device < 0 || static_cast<size_t>(device) >= fInputStates.size()) return false;
        const InputState& state = fInputStates[static_cast<size_t>(device)];
        if (state.input == nullptr || !state.running) return false;
        input = state.input;
    }
    // fLock is free by now, so the callback may send to outputs or query the backend.
    input->Deliver(message);
    return true;
}

bool FakeMidiBackend::InjectShort(int32_t device, uint32_t packed, uint32_t timeMillis)
{
    MidiInputMessage message;
    message.shortMessage = packed;
    message.timeMillis = timeMillis;
    return Inject(device, message);
}

bool FakeMidiBackend::InjectLong(int32_t device, std::vector<uint8_t> bytes, uint32_t timeMillis)
{
    MidiInputMessage message;
    message.isLong = true;
    // The message only views the local vector, which lives until Inject returns; a callback that
    // needs the bytes later must copy them.
    message.bytes = bytes;
    message.timeMillis = timeMillis;
    return Inject(device, message);
}

int32_t FakeMidiBackend::CountOutputs()
{
    std::lock_guard guard(fLock);
    return static_cast<int32_t>(fOutputs.size());
}

bool FakeMidiBackend::GetOutputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fOutputs.size()) return false;
    const Device& device = fOutputs[static_cast<size_t>(id)];
    // name is left unchanged on failure, as for an id out of range.
    if (device.unreadable) return false;
    name = device.name;
    return true;
}

int32_t FakeMidiBackend::CountInputs()
{
    std::lock_guard guard(fLock);
    return static_cast<int32_t>(fInputs.size());
}

bool FakeMidiBackend::GetInputName(int32_t id, std::string& name)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fInputs.size()) return false;
    const Device& device = fInputs[static_cast<size_t>(id)];
    if (device.unreadable) return false;
    name = device.name;
    return true;
}

std::unique_ptr<MidiOutput> FakeMidiBackend::OpenOutput(int32_t id, int32_t& result)
{
    std::lock_guard guard(fLock);
    if (id < 0 || static_cast<size_t>(id) >= fOutputs.size())
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    Device& device = fOutputs[static_cast<size_t>(id)];
    if (device.refused)
    {
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    // Counted only after the checks, so failed opens do not show. ~Output takes back openNow but
    // not opens.
    ++device.opens;
    ++device.openNow;
    result = midi_error::kOk;
    return std::make_unique<Output>(*this, id);
}

std::unique_ptr<MidiInput> FakeMidiBackend::OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                                      int32_t& result)
{
    std::lock_guard guard(fLock);
    // A null callback is refused here because Deliver calls it without a check.
    if (id < 0 || static_cast<size_t>(id) >= fInputs.size() || callback == nullptr)
    {
        result = midi_error::kBadDevice;
        return nullptr;
    }
    Device& device = fInputs[static_cast<size_t>(id)];
    if (device.refused)
    {
        result = midi_error::kOpenFailed;
        return nullptr;
    }
    ++device.opens;
    ++device.openNow;
    auto input = std::make_unique<Input>(*this, id, callback, user);
    // The newest input takes over the device's entry and starts out stopped: nothing is delivered
    // before Start. The raw pointer stays valid because ~Input clears the entry if it still names
    // that input.
    fInputStates[static_cast<size_t>(id)] = {input.get(), false};
    result = midi_error::kOk;
    return input;
}

} // namespace vq::midi
