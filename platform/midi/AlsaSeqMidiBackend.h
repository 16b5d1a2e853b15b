#pragma once

#include "platform/midi/AlsaSeqInputClock.h"
#include "platform/midi/AlsaSeqNames.h"
#include "platform/midi/MidiBackend.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// MIDI devices through the ALSA sequencer: every port other clients offer for subscription is a device,
// named as AlsaSeqDeviceName gives it. Opening a device creates a port of our own client and subscribes it
// to the device's port. Outputs send directly (no queue); a reader thread of ours polls the input handle and
// calls the input callbacks. Without /dev/snd/seq there are no devices and every open fails. Close (the
// program's end) stops the reader and closes the sequencer: from then on the backend offers nothing, and
// devices still open send nothing and close quietly.
namespace vq::midi
{

class AlsaSeqMidiBackend : public MidiBackend
{
public:
    explicit AlsaSeqMidiBackend(std::string clientName = "Velquor");
    ~AlsaSeqMidiBackend() override;
    AlsaSeqMidiBackend(const AlsaSeqMidiBackend&) = delete;
    AlsaSeqMidiBackend& operator=(const AlsaSeqMidiBackend&) = delete;

    const char* SystemName() const override { return "ALSA Sequencer"; }
    // Whether the sequencer could be opened (tries when it has not been).
    bool Available();

    int32_t CountOutputs() override;
    bool GetOutputName(int32_t id, std::string& name) override;
    int32_t CountInputs() override;
    bool GetInputName(int32_t id, std::string& name) override;
    std::unique_ptr<MidiOutput> OpenOutput(int32_t id, int32_t& result) override;
    std::unique_ptr<MidiInput> OpenInput(int32_t id, MidiInputCallback callback, void* user,
                                         int32_t& result) override;
    void Close() override;

private:
    class Output;
    class Input;
    struct Address
    {
        int32_t client = 0;
        int32_t port = 0;
        std::string name;
    };
    struct InputState
    {
        MidiInputCallback callback = nullptr;
        void* user = nullptr;
        bool running = false;
        AlsaSeqInputClock clock;
        AlsaSysExAssembler assembler;
    };

    std::vector<Address> ListPorts(bool outputs);
    void ReaderThread();
    void CloseInput(int32_t port);
    // Connects the source to our input port, stamped by the input queue when there is one.
    bool SubscribeInput(int32_t port, const Address& source);
    // The input queue's real time in µs; -1 without a queue.
    int64_t QueueMicros();

    std::string fClientName;
    std::mutex fLock;    // the output handle and the lists
    std::mutex fInLock;  // the input handle and the inputs; held while input callbacks run (after fLock)
    bool fTried = false; // also set by Close, so that a closed backend never opens the sequencer again
    snd_seq_t* fOut = nullptr;
    snd_seq_t* fIn = nullptr;
    // The queue whose real time stamps every event as it arrives on our inputs (-1: none, timed at reading).
    int fInQueue = -1;
    std::vector<Address> fOutputs;
    std::vector<Address> fInputs;
    std::map<int32_t, InputState> fInputStates; // by our own port number on the input handle
    std::atomic<bool> fStop{false};
    std::thread fReader;
};

} // namespace vq::midi
