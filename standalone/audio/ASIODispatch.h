#pragma once

#include "platform/audio/AsioLikeDriver.h"
#include "standalone/audio/AudioBackends.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PLooper;

// The callback driver's dispatcher: the AudioDeviceEngine drives one callback driver through the numbered
// operations of asio_operation (one driver at a time), and the driver's buffer switches convert its channel
// buffers to and from float around the device callback. The driver's requests become messages 2011 (reset),
// 2012 (buffer size) and 2013 (sample rate) to the notification looper given with operation 0, to which the
// application answers by reopening the device.
//
// Threads. Dispatch runs on the thread that sets the device. The callbacks run on the driver's thread; they
// read what the operations set up before the driver started, and the running flag.
class ASIODispatch final : public AsioLikeCallbacks
{
public:
    using DriverListFactory = std::function<std::unique_ptr<AsioLikeDriverList>()>;

    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kFloatBufferCount = 8;
    static constexpr int32_t kMinFloatBufferFrames = 1024;
    static constexpr int32_t kFallbackBufferFrames = 512;
    static constexpr int32_t kDriverNameLimit = 128;
    static constexpr uint32_t kResetRequestMessage = 2011;
    static constexpr uint32_t kBufferSizeChangeMessage = 2012;
    static constexpr uint32_t kSampleRateChangeMessage = 2013;
    static constexpr const char* kNoDriverName = "No ASIO Driver";

    struct DriverInfo
    {
        int32_t asioVersion = 2;
        int32_t driverVersion = 0;
        std::string name = kNoDriverName;
        std::string errorMessage;
        void* systemReference = nullptr;
    };

    explicit ASIODispatch(DriverListFactory makeDriverList);
    ~ASIODispatch() override;
    ASIODispatch(const ASIODispatch&) = delete;
    ASIODispatch& operator=(const ASIODispatch&) = delete;

    // Operation 0 takes the device callback as its value and the notification looper (a PLooper*, or null)
    // as its pointer.
    int64_t Dispatch(int32_t operation, int64_t value, void* pointer);
    // The dispatcher as the engine's back-end; the function shares its ownership.
    static ASIODispatchFunction AsFunction(std::shared_ptr<ASIODispatch> dispatch);

    // ---- the driver's callbacks
    void BufferSwitch(int32_t half, bool directProcess) override;
    void SampleRateChanged(double rate) override;
    int64_t Message(int32_t selector, int64_t value) override;
    void BufferSwitchTimeInfo(AsioTimeInfo* time, int32_t half, bool directProcess) override;

    // ---- state, for the settings page and tests (device thread, except where said)
    const DriverInfo& Info() const { return fInfo; }
    int32_t DriverIndex() const { return fDriverIndex; }
    bool IsOpened() const { return fOpened; }
    bool IsInitialised() const { return fInitialised; }
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    bool OutputReadySupported() const { return fOutputReadySupported; }
    int32_t InputChannels() const { return fInputChannels; }
    int32_t OutputChannels() const { return fOutputChannels; }
    uint64_t InputMask() const { return fInputMask; }
    uint64_t OutputMask() const { return fOutputMask; }
    int32_t InputCount() const { return fInputCount; }
    int32_t OutputCount() const { return fOutputCount; }
    int32_t CurrentBufferFrames() const { return fCurrentSize; }
    double CurrentSampleRate() const { return fSampleRate; }
    const std::vector<AsioBufferInfo>& BufferInfos() const { return fBufferInfos; }
    const std::vector<AsioChannelInfo>& ChannelInfos() const { return fChannelInfos; }
    // Any thread: the position of the block being played (in a device callback) or of the next one.
    int64_t SamplePosition() const { return fSamplePosition.load(std::memory_order_acquire); }
    bool IsResetRequested() const { return fResetRequested.load(std::memory_order_acquire); }
    // The driver's device went away (its server died); cleared by the next open that succeeds.
    bool IsDeviceLost() const;

private:
    // Whether a driver whose sizes are these takes buffers of size frames.
    static bool AllowsSize(int32_t size, int32_t minimum, int32_t maximum, int32_t granularity);
    int32_t OpenDriver(int32_t index);
    void CloseDriver();
    int32_t CreateBuffers();
    void Notify(uint32_t code);
    void ChannelName(bool isInput, int32_t channel, char* text);

    DriverListFactory fMakeDriverList;
    std::unique_ptr<AsioLikeDriverList> fDriverList;
    std::unique_ptr<AsioLikeDriver> fDriver;
    int32_t fDriverIndex = -1;
    DriverInfo fInfo;
    bool fOpened = false;
    bool fInitialised = false;
    bool fOutputReadySupported = false;
    bool fDeviceLost = false;
    int32_t fInputChannels = 0;
    int32_t fOutputChannels = 0;
    int32_t fMinimumSize = 0;
    int32_t fMaximumSize = 0;
    int32_t fGranularity = 0;
    int32_t fCurrentSize = 0;
    int32_t fAskedSize = 0;     // by operation 9 before an open; 0: none
    int32_t fPreferredSize = 0; // the driver's, at the last open
    double fSampleRate = 0.0;
    uint64_t fInputMask = 0;
    uint64_t fOutputMask = 0;
    int32_t fInputCount = 0;
    int32_t fOutputCount = 0;

    // Set up before the driver starts, read by the callbacks.
    std::vector<AsioBufferInfo> fBufferInfos; // inputs first
    std::vector<AsioChannelInfo> fChannelInfos;
    std::array<std::vector<float>, kFloatBufferCount> fInputFloats;
    std::array<std::vector<float>, kFloatBufferCount> fOutputFloats;
    std::array<float*, kFloatBufferCount> fInputPointers{};
    std::array<float*, kFloatBufferCount> fOutputPointers{};
    int32_t fBufferFrames = 0; // the size the driver's buffers were made with
    bool fBuffersReady = false;

    // Shared with the driver's threads.
    std::atomic<ASIODeviceCallbackFunction> fDeviceCallback{nullptr};
    std::atomic<PLooper*> fNotificationLooper{nullptr};
    std::atomic<bool> fRunning{false};
    std::atomic<int64_t> fSamplePosition{0};
    std::atomic<bool> fResetRequested{false};
};

// A dispatcher whose driver list is the running JACK server; clientName names our JACK client.
std::shared_ptr<ASIODispatch> MakeJackDispatch(std::string clientName = "Velquor");
