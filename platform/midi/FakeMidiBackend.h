#pragma once

#include "platform/midi/MidiBackend.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A MIDI system in memory: the devices are a list of names the test sets, outputs record every message in
// bytes, and inputs deliver what the test injects on the injecting thread. Any device can be made unreadable
// or refuse to open.
namespace vq::midi
{

class FakeMidiBackend : public MidiBackend
{
public:
    struct SentMessage
    {
        int32_t device = 0;
        std::vector<uint8_t> bytes;
        bool isLong = false;
    };

    const char* SystemName() const override { return "Fake MIDI"; }
    bool InputStampsMayLead() const override { return fStampsMayLead; }

    // ---- set-up
    void SetOutputs(std::vector<std::string> names);
    void SetInputs(std::vector<std::string> names);
    void SetUnreadableOutput(int32_t id);
    void SetUnreadableInput(int32_t id);
    void SetRefusedOutput(int32_t id);
    void SetRefusedInput(int32_t id);
    // Whether the inputs' stamps count a clock that may run ahead, as JACK's frames (default: no).
    void SetInputStampsMayLead(bool mayLead) { fStampsMayLead = mayLead; }
    // The inputs' own stamp clock, as MidiInput::StampClockMillis reads it while an input runs (unset: the
    // stamps have none).
    void SetInputStampClock(std::function<uint32_t()> clock);
    // Runs at the start of every send, on the sending thread (a race test holds a send there).
    void SetSendHook(std::function<void(int32_t device)> hook);

    // ---- what happened
    std::vector<SentMessage> Sent();
    // The bytes sent to one device, every message one after the other.
    std::vector<uint8_t> SentBytes(int32_t device);
    void ClearSent();
    int32_t OpenOutputCount(int32_t device);
    int32_t OutputOpens(int32_t device);
    int32_t InputOpens(int32_t device);
    bool InputRunning(int32_t device);
    // Outputs closed while one of their sends was still running: always 0 for a sound user.
    int32_t ClosedDuringSend();

    // ---- input: delivered when the device is open and started; false otherwise.
    bool InjectShort(int32_t device, uint32_t packed, uint32_t timeMillis = 0);
    bool InjectLong(int32_t device, std::vector<uint8_t> bytes, uint32_t timeMillis = 0);

    // ---- MidiBackend
    int32_t CountOutputs() override;
    bool GetOutputName(int32_t id, std::string& name) override;
    int32_t CountInputs() override;
    bool GetInputName(int32_t id, std::string& name) override;
    std::unique_ptr<MidiOutput> OpenOutput(int32_t id, int32_t& result) override;
    std::unique_ptr<MidiInput> OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                         int32_t& result) override;

private:
    class Output;
    class Input;
    struct Device
    {
        std::string name;
        bool unreadable = false;
        bool refused = false;
        int32_t opens = 0;
        int32_t openNow = 0;
    };
    struct InputState
    {
        Input* input = nullptr;
        bool running = false;
    };
    bool Inject(int32_t device, const MidiInputMessage& message);

    std::mutex fLock;
    bool fStampsMayLead = false;
    std::vector<Device> fOutputs;
    std::vector<Device> fInputs;
    std::vector<InputState> fInputStates;
    std::vector<SentMessage> fSent;
    std::function<void(int32_t)> fSendHook;
    std::function<uint32_t()> fStampClock;
    int32_t fClosedDuringSend = 0;
    // Held while a message is delivered, so that closing an input waits for the delivery to end.
    std::mutex fDeliverLock;
};

} // namespace vq::midi
