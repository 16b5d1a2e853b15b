#pragma once

#include "framework/PThread.h"
#include "platform/audio/PcmOutput.h"
#include "standalone/audio/AudioBackends.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The "ALSA" host API: plays through an ALSA PCM with a small ring of buffers written by its own output
// thread. Each time the device has room for one buffer, the thread asks the fill callback for the next one
// and writes it whole.
//
// Threads. OpenDevice, Open, Reopen, Close and Reset come from the thread that sets the
// device (one at a time). The output thread and, after a device loss, one "async" re-open thread run on
// their own; the fill callback runs on the output thread and, inside Open, on the opening thread.
class CSoundOut final : public BlockingOutputBackend
{
public:
    static constexpr int32_t kDefaultBufferCount = 2;
    static constexpr int32_t kMaxBufferCount = 4;
    static constexpr int32_t kDefaultFramesPerBuffer = 1200;
    static constexpr int32_t kDefaultSampleRate = 48000;
    // The largest piece the fill callback is asked for; a larger buffer is filled in pieces.
    static constexpr int32_t kMaxFillFrames = 8192;
    // Rates tried, in order, when the caller leaves the rate to the device.
    static constexpr int32_t kStandardRates[] = {48000,  44100, 32000, 24000, 22050, 88200, 96000,
                                                 192000, 16000, 12000, 11025, 9600,  8000};
    static constexpr const char* kDeviceErrorText = "(Device Error)";
    static constexpr const char* kDefaultOutputSuffix = " - Output";
    // The output thread's bound on one wait, so that a device that stops answering never holds it.
    static constexpr int32_t kWaitSliceMillis = 200;
    static constexpr int32_t kDeviceErrorPauseMillis = 5;
    static constexpr int32_t kOutputThreadLevel = 120;
    static constexpr int32_t kOutputThreadFifoPriority = 70;

    CSoundOut(int32_t bitsPerSample, std::shared_ptr<vq::alsa::PcmDevices> devices);
    ~CSoundOut() override;
    CSoundOut(const CSoundOut&) = delete;
    CSoundOut& operator=(const CSoundOut&) = delete;

    // ---- BlockingOutputBackend
    int32_t GetDeviceCount() override;
    // The name of a listed device; -1: the system's default device followed by " - Output"; "(Device
    // Error)" for an index outside the list.
    const char* GetDeviceName(int32_t index) override;
    int32_t OpenDevice(const char* name, int32_t sampleRate, int32_t milliseconds,
                       StreamFillCallbackFunction fill, int32_t bufferCount) override;
    const char* GetOpenDeviceName() override { return fOpenDeviceName.c_str(); }
    int32_t GetOpenedRate() override { return fOpenedRate; }
    int32_t GetFramesPerBuffer() override { return fFramesPerBuffer; }
    void Reset() override;
    void Close() override;
    void HoldNextStart() override { fHoldNextStart = true; }
    int32_t StartDevice() override;

    // Opens the device by name (empty: the first listed) with these values and starts output.
    bool Open(const std::string& deviceName, int32_t sampleRate, int32_t framesPerBuffer,
              StreamFillCallbackFunction fill, int32_t bufferCount);
    bool HasOutputDevice();
    bool IsOpen() const { return fPcm != nullptr; }
    bool IsPaused() const { return fPaused.load(std::memory_order_acquire); }
    int32_t BufferCount() const { return fBufferCount; }

    // Frames of one buffer for a latency: below 5 ms counts as 50 ms; rounded up to a multiple of 256.
    static int32_t FramesForLatency(int32_t sampleRate, int32_t milliseconds);
    // The first standard rate the test accepts, or 0.
    static int32_t FindSupportedRate(const std::function<bool(int32_t rate)>& accepts);
    // Set while a lost device is being opened again (process-wide): no buffer is written meanwhile.
    static bool DeviceError();

private:
    class DeviceLock;
    static uint32_t OutputThreadEntry(void* self);
    void OutputThreadBody();
    // Fills one slot through the callback, in pieces of at most kMaxFillFrames; queuedBefore: the frames
    // filled and not yet written that the device will play first.
    void FillBuffer(int32_t slot, int32_t queuedBefore = 0);
    // Writes the slot at the current index when the device has room for all of it, and advances the index.
    // False when it did not (no room, device error, or the device was lost).
    bool AddBuffer();
    // The device did not answer as it should: recovers what can be recovered, else treats it as lost.
    // False when the output thread must end.
    bool HandleDeviceError(int32_t error);
    void StartReopenJob();
    static uint32_t ReopenThreadEntry(void* self);
    void ReopenAfterLoss();
    bool OpenLocked(const std::string& deviceName, int32_t sampleRate, int32_t framesPerBuffer,
                    StreamFillCallbackFunction fill, int32_t bufferCount, bool held);
    // The opened device's first buffers, written in order, and its output thread: false when the device
    // took none (it is let go then).
    bool StartLocked();
    void StopLocked();

    std::shared_ptr<vq::alsa::PcmDevices> fDevices;
    std::vector<vq::alsa::PcmDeviceName> fListed;
    std::string fNameText;

    int32_t fBufferCount = kDefaultBufferCount;
    int32_t fFramesPerBuffer = kDefaultFramesPerBuffer;
    int32_t fBytesPerSample;
    int32_t fSampleRate = kDefaultSampleRate;
    int32_t fOpenedRate = 0;
    std::string fDeviceName; // of the last Open
    std::string fOpenDeviceName;
    StreamFillCallbackFunction fFill = nullptr;

    // Held by whoever opens or closes: the device thread, or the re-open job.
    std::mutex fLifecycleMutex;
    std::unique_ptr<vq::alsa::PcmOutput> fPcm;
    std::unique_ptr<PThread> fOutputThread;
    // Sized by each open: the buffers' sample data, slot after slot.
    std::vector<int16_t> fStaging;

    // Serialises the device calls of the output thread with Reset.
    std::mutex fDeviceMutex;
    std::condition_variable fResumed;
    std::atomic<int32_t> fDeviceLockWaiters{0};
    int32_t fCurrentIndex = 0;
    int32_t fFilledAhead = 0; // slots from the current index on that hold audio not yet written
    std::atomic<bool> fRunning{false};
    std::atomic<bool> fPaused{false};
    bool fOpening = false;       // the opening thread writes the first buffers
    bool fHoldNextStart = false; // set by the device thread for its next OpenDevice
    bool fHeld = false;          // opened held: configured, nothing written, no output thread yet

    std::mutex fReopenMutex;
    bool fClosing = false;
    std::unique_ptr<PThread> fReopenThread;
};
