#pragma once

#include "framework/PThread.h"
#include "platform/audio/PcmOutput.h"
#include "standalone/audio/AudioBackends.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WASAPIFormat
{
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;

    bool operator==(const WASAPIFormat&) const = default;
};

// One listed device of the stream back-end.
struct WASAPIDeviceRecord
{
    int32_t id = 0;
    std::string name;
    uint32_t sampleRate = 0; // the device's own format, read when it was listed; 0 when it did not open
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    bool capture = false;
    bool loopback = false;
    std::string endpointId; // the ALSA PCM name
    // Why the entry cannot open (a loopback entry ALSA cannot hear its device back on); empty when it can.
    std::string unavailable;
};

// An event-driven stream on one ALSA PCM: a render thread waits until the device has room and fills it
// through the fill callback, the whole period in exclusive mode, the free part of the buffer in shared mode.
// Shared streams open the device through ALSA's plug layer, exclusive ones without any conversion. A capture
// entry opens its device's capture side, a loopback entry the loopback card's capture side that hears its
// device; the thread then hands what the device recorded, in the stream's format, to the capture callback.
//
// Threads. Construction, Start and destruction run on the thread that sets the device; the render thread is
// the only one that writes to the device while the stream runs.
class WASAPIStream
{
public:
    // Rates and widths a stream asks the device about, in probing order (for one and then two channels).
    static constexpr uint32_t kProbeRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    static constexpr uint32_t kProbeBits[] = {16, 24, 32};
    static constexpr int64_t kDefaultPeriod = 100000; // 10 ms in 100-ns units
    static constexpr int32_t kEventTimeoutMillis = 10000;
    static constexpr int32_t kMaxFillFrames = 8192;
    static constexpr int32_t kRenderThreadLevel = 120;
    static constexpr int32_t kRenderThreadFifoPriority = 70;
    // A device that went away is tried again at most this often, on the stream's own thread.
    static constexpr int32_t kReopenIntervalMillis = 1000;

    // Opens the record's device; the error code says whether that worked.
    WASAPIStream(const WASAPIDeviceRecord& record, bool shared, vq::alsa::PcmDevices& devices,
                 StreamFillCallbackFunction fill, StreamCapture capture = {});
    ~WASAPIStream();
    WASAPIStream(const WASAPIStream&) = delete;
    WASAPIStream& operator=(const WASAPIStream&) = delete;

    const std::string& GetName() const { return fRecord.name; }
    int32_t GetDeviceId() const { return fRecord.id; }
    WASAPIFormat GetFormat() const { return fFormat; }
    bool IsFormatSupported(const WASAPIFormat& format) const;
    // The supported format at index, or a zero format outside the list.
    WASAPIFormat GetSupportedFormat(int32_t index) const;
    int32_t GetSupportedFormatCount() const { return static_cast<int32_t>(fSupported.size()); }
    // 0 and the format becomes current when the device takes it, else -1 and nothing changes.
    int32_t SetFormat(const WASAPIFormat& format);
    // The frames to ask for; 0 asks for the device's minimum period.
    void SetBufferFrames(int32_t frames);
    int32_t GetBufferFrames() const { return fBufferFrames.load(std::memory_order_acquire); }
    void SetVolume(float volume) { fVolume = volume; }
    float GetVolume() const { return fVolume; }

    // Sets the device up for the current format and starts the render thread (below). Held, the thread
    // waits before its first block until Release (the device plays the silence it starts from meanwhile).
    void Start(bool held = false);
    void Release();
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    // Set while the device is gone: from its loss until it opened again.
    bool IsDeviceLost() const { return fDeviceLost.load(std::memory_order_acquire); }
    // Before Start: the wait between two attempts to open a lost device again.
    void SetReopenInterval(int32_t milliseconds) { fReopenIntervalMillis = std::max(milliseconds, 0); }
    // Attempts to open a lost device again, and those that brought it back.
    int32_t ReopenAttempts() const { return fReopenAttempts.load(std::memory_order_acquire); }
    int32_t Reopens() const { return fReopens.load(std::memory_order_acquire); }
    int32_t GetErrorCode() const { return fErrorCode.load(std::memory_order_acquire); }
    // How often the playback device ran dry and played silence since the stream started (its devices
    // before a reopen included).
    vq::alsa::PcmUnderruns DeviceUnderruns();
    bool IsShared() const { return fShared; }
    bool IsCapture() const { return fRecord.capture || fRecord.loopback; }
    const WASAPIDeviceRecord& Record() const { return fRecord; }
    int64_t MinimumPeriod() const { return fMinimumPeriod; }
    int32_t MinimumPeriodFrames() const { return fMinimumPeriodFrames; }
    int32_t DefaultPeriodFrames() const { return fDefaultPeriodFrames; }
    int32_t RequestedBufferFrames() const { return fRequestedFrames; }

    // 100-ns units and frames.
    static int64_t FramesToDuration(int32_t frames, uint32_t rate);
    static int32_t DurationToFrames(int64_t duration, uint32_t rate);

private:
    static uint32_t ThreadEntry(void* self);
    void ThreadProc();
    // Writes frames of the callback's audio; false when the device failed.
    bool Render(int32_t frames);
    // Until the stream stops or its wakes time out (true), or the device is lost (false).
    bool RenderLoop();
    bool CaptureLoop();
    // Lets the lost device go and opens it again, waiting the reopen interval before each attempt: true
    // once it plays again, false when the stream closed first.
    bool Reopen();
    std::unique_ptr<vq::alsa::PcmOutput> OpenDevice(int32_t* error);
    // Configures pcm for the stream's format and, for playback, writes the silence it starts from. False
    // when it could not be configured; *code is the stream's error code either way.
    bool SetUpDevice(vq::alsa::PcmOutput& pcm, int32_t* code);
    // Hands what the device has recorded to the capture callback; false when the device failed.
    bool Capture();
    int32_t ConfigureExclusive(vq::alsa::PcmOutput& pcm, uint32_t rate, vq::alsa::PcmGranted* granted);
    void DeviceLost();

    WASAPIDeviceRecord fRecord;
    bool fShared;
    vq::alsa::PcmDevices& fDevices;
    StreamFillCallbackFunction fFill;
    StreamCapture fCapture;
    std::unique_ptr<vq::alsa::PcmOutput> fPcm;
    std::atomic<int32_t> fErrorCode{0};
    std::atomic<int32_t> fBufferFrames{0};
    std::atomic<int32_t> fPeriodFrames{0}; // the device's period (playback), the size of each fill
    WASAPIFormat fFormat;
    int64_t fMinimumPeriod = 0;
    int64_t fDefaultPeriod = kDefaultPeriod;
    int32_t fMinimumPeriodFrames = 0;
    int32_t fDefaultPeriodFrames = 0;
    uint32_t fMixRate = 48000;
    int32_t fRequestedFrames = 0;
    std::vector<WASAPIFormat> fSupported;
    float fVolume = 1.0f;
    std::atomic<bool> fRunning{false};
    std::atomic<bool> fDeviceLost{false};
    std::unique_ptr<PThread> fThread;
    // Guards fPcm while the thread swaps devices, against the closing thread's Interrupt; with fReopenWake
    // it ends the wait between attempts at once.
    std::mutex fPcmLock;
    vq::alsa::PcmUnderruns fLostDevicesUnderruns; // guarded by fPcmLock
    std::condition_variable fReopenWake;
    bool fHeld = false; // guarded by fPcmLock; the thread waits on fReopenWake while set
    int32_t fReopenIntervalMillis = kReopenIntervalMillis;
    std::atomic<int32_t> fReopenAttempts{0};
    std::atomic<int32_t> fReopens{0};
    bool fLossReported = false; // the stream's thread
    std::vector<int16_t> fStaging;
    std::vector<uint8_t> fCaptured;
};
