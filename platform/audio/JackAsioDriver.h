#pragma once

#include "platform/audio/AsioLikeDriver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
namespace vq::jack_client
{
template <typename Owner> class CallbackLink;
}

// A running JACK server as the one installed callback driver. The server's period is the preferred buffer
// size; buffers of another size ask the server for that period (which every client of it then runs at), and
// one the server refuses leaves its period in force. The sample rate is the server's: JACK cannot change a
// running server's rate, and asking for another is refused. The driver tells its host when the server
// changes them (kBufferSizeChange, SampleRateChanged) or goes away (kResetRequest). The buffer switch runs
// on JACK's own process thread.
class JackAsioDriver final : public AsioLikeDriver
{
public:
    static constexpr int32_t kMaxChannels = 64;
    // The periods that may be asked of the server (libjack refuses any above 8192).
    static constexpr int32_t kMinPeriod = 16;
    static constexpr int32_t kMaxPeriod = 8192;

    explicit JackAsioDriver(std::string clientName);
    ~JackAsioDriver() override;
    JackAsioDriver(const JackAsioDriver&) = delete;
    JackAsioDriver& operator=(const JackAsioDriver&) = delete;

    bool Init(void* systemReference) override;
    std::string DriverName() const override;
    int32_t DriverVersion() const override { return 1; }
    std::string ErrorMessage() const override { return fError; }
    int32_t Start() override;
    int32_t Stop() override;
    int32_t GetChannels(int32_t* inputs, int32_t* outputs) override;
    int32_t GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                          int32_t* granularity) override;
    int32_t GetSampleRate(double* rate) override;
    int32_t SetSampleRate(double rate) override;
    int32_t GetChannelInfo(AsioChannelInfo* info) override;
    int32_t CreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t frames,
                          AsioLikeCallbacks* callbacks) override;
    int32_t DisposeBuffers() override;
    int32_t ControlPanel() override { return asio_result::kNotPresent; }
    int32_t OutputReady() override { return asio_result::kNotPresent; }
    // systemTime: when the current period began (the monotonic clock, ns), as the server's frame clock has
    // it, so that other clients' time stamps of the same server compare with it to the frame.
    int32_t GetSamplePosition(int64_t* position, int64_t* systemTime) override;

    bool IsLost() const override { return fLost.load(std::memory_order_acquire); }

private:
    struct Channel
    {
        bool isInput = false;
        int32_t channel = 0;
        jack_port_t* port = nullptr;
        std::vector<float> halves[2];
    };

    // JACK's callbacks reach the members below through it, by way of a link that may outlive the driver.
    friend struct JackDriverEntries;
    int Process(uint32_t frames);
    void BufferSizeChanged(uint32_t frames);
    void SampleRateChanged(uint32_t rate);
    void ServerLost();
    static std::string PortName(bool isInput, int32_t channel);
    // The connections of the last driver's ports, or else the server's physical ports in order.
    void ConnectPorts();
    void RememberConnections();
    // Waits until the server has begun a cycle after the call (two of our process calls), a few periods at
    // most: only then does what this client reads of the graph hold a connection another client just made.
    void WaitForTheGraphToCatchUp() const;
    // Lets no further callback of JACK's reach this driver, and waits for those under way to end.
    void DetachFromCallbacks();

    std::string fClientName;
    std::string fError;
    jack_client_t* fClient = nullptr;
    // What JACK's callbacks are given; freed only with a closed client.
    vq::jack_client::CallbackLink<JackAsioDriver>* fLink = nullptr;
    int32_t fInputs = 0;
    int32_t fOutputs = 0;
    bool fActive = false;
    int32_t fBufferFrames = 0; // the size the buffers were made for
    std::vector<std::unique_ptr<Channel>> fChannels;

    // Shared with JACK's threads.
    std::atomic<AsioLikeCallbacks*> fCallbacks{nullptr};
    std::atomic<bool> fRunning{false};
    std::atomic<bool> fLost{false};
    std::atomic<uint32_t> fPeriod{0};
    std::atomic<uint32_t> fRate{0};
    // The server's frame at the current period's start, counted on past the 32 bits JACK wraps at.
    std::atomic<int64_t> fPosition{-1};
    std::atomic<int64_t> fCycles{0}; // process calls, forwarded or not
    // When the current period began, on the monotonic clock (µs).
    std::atomic<int64_t> fCycleMicros{0};
    int32_t fHalf = 0;       // process thread
    uint32_t fLastFrame = 0; // process thread: JACK's own frame of the last period
};

// The driver list: one entry, "JACK Server", when a server answers a client that may not start one.
class JackAsioDriverList final : public AsioLikeDriverList
{
public:
    static constexpr const char* kDriverName = "JACK Server";
    static constexpr const char* kDefaultClientName = "Velquor";

    explicit JackAsioDriverList(std::string clientName = kDefaultClientName);

    int32_t Count() override { return fPresent ? 1 : 0; }
    std::string Name(int32_t index) override;
    std::unique_ptr<AsioLikeDriver> Load(int32_t index) override;

private:
    std::string fClientName;
    bool fPresent = false;
};
