#include "standalone/audio/CSoundOut.h"

#include "platform/os/PlatformAlert.h"
#include "platform/os/RealTimeScheduling.h"
#include "standalone/audio/HostAPITable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

namespace
{
// One device loss at a time is mended; until its re-open has run, no buffer of any output is written.
std::atomic<bool> gWaveOutDeviceError{false};
} // namespace

CSoundOut::CSoundOut(int32_t bitsPerSample, std::shared_ptr<vq::alsa::PcmDevices> devices)
    : fDevices(std::move(devices)), fBytesPerSample(bitsPerSample / 8)
{
}

CSoundOut::~CSoundOut()
{
    Close();
}

bool CSoundOut::DeviceError()
{
    return gWaveOutDeviceError.load(std::memory_order_acquire);
}

int32_t CSoundOut::FramesForLatency(int32_t sampleRate, int32_t milliseconds)
{
    if (milliseconds < 5) milliseconds = 50;
    const int64_t frames = int64_t{sampleRate} * milliseconds / 1000;
    return static_cast<int32_t>((frames + 255) / 256 * 256);
}

int32_t CSoundOut::FindSupportedRate(const std::function<bool(int32_t rate)>& accepts)
{
    for (const int32_t rate : kStandardRates)
        if (accepts(rate)) return rate;
    return 0;
}

// The device mutex as another thread than the output thread takes it.
class CSoundOut::DeviceLock
{
public:
    explicit DeviceLock(CSoundOut& out) : fOut(out)
    {
        fOut.fDeviceLockWaiters.fetch_add(1, std::memory_order_acq_rel);
        fOut.fDeviceMutex.lock();
        fOut.fDeviceLockWaiters.fetch_sub(1, std::memory_order_acq_rel);
    }
    ~DeviceLock() { fOut.fDeviceMutex.unlock(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    CSoundOut& fOut;
};

// ---------------------------------------------------------------------------------------------------------
// Devices

int32_t CSoundOut::GetDeviceCount()
{
    fListed.clear();
    if (fDevices != nullptr)
        for (vq::alsa::PcmDeviceName& device : fDevices->List())
            if (device.playback) fListed.push_back(std::move(device));
    return static_cast<int32_t>(fListed.size());
}

const char* CSoundOut::GetDeviceName(int32_t index)
{
    if (fListed.empty()) GetDeviceCount();
    if (index == -1 && !fListed.empty())
        fNameText = fListed.front().name + kDefaultOutputSuffix;
    else if (index >= 0 && static_cast<size_t>(index) < fListed.size())
        fNameText = fListed[static_cast<size_t>(index)].name;
    else
        fNameText = kDeviceErrorText;
    return fNameText.c_str();
}

bool CSoundOut::HasOutputDevice()
{
    return GetDeviceCount() > 0;
}

int32_t CSoundOut::OpenDevice(const char* name, int32_t sampleRate, int32_t milliseconds,
                              StreamFillCallbackFunction fill, int32_t bufferCount)
{
    fOpenDeviceName.clear();
    const bool held = std::exchange(fHoldNextStart, false);
    if (GetDeviceCount() == 0) return -1;
    // A name the listing does not show (an "hw:1,0" typed in, a PCM of the user's own configuration) is
    // still a name ALSA can open; a name that opens nothing fails below.
    const std::string deviceName =
        name != nullptr && name[0] != '\0' ? std::string(name) : fListed.front().name;

    if (sampleRate <= 0)
    {
        int32_t error = 0;
        std::unique_ptr<vq::alsa::PcmOutput> probe =
            fDevices->Open(deviceName, vq::alsa::PcmAccess::Converted, &error);
        if (probe == nullptr) return -1;
        sampleRate = FindSupportedRate([&](int32_t rate) { return probe->SupportsFormat(rate, 2, 16); });
        if (sampleRate == 0) sampleRate = kDefaultSampleRate;
    }
    const int32_t frames = FramesForLatency(sampleRate, milliseconds);
    Close();
    bool opened = false;
    {
        std::lock_guard lifecycle(fLifecycleMutex);
        opened = OpenLocked(deviceName, sampleRate, frames, fill, bufferCount, held);
    }
    if (!opened) return -1;
    fOpenedRate = sampleRate;
    fOpenDeviceName = deviceName;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

bool CSoundOut::Open(const std::string& deviceName, int32_t sampleRate, int32_t framesPerBuffer,
                     StreamFillCallbackFunction fill, int32_t bufferCount)
{
    // Whatever was open goes first: one output thread serves the device.
    Close();
    std::lock_guard lifecycle(fLifecycleMutex);
    return OpenLocked(deviceName, sampleRate, framesPerBuffer, fill, bufferCount, false);
}

int32_t CSoundOut::StartDevice()
{
    std::lock_guard lifecycle(fLifecycleMutex);
    if (!fHeld) return fPcm != nullptr ? 0 : -1;
    fHeld = false;
    return StartLocked() ? 0 : -1;
}

bool CSoundOut::OpenLocked(const std::string& deviceName, int32_t sampleRate, int32_t framesPerBuffer,
                           StreamFillCallbackFunction fill, int32_t bufferCount, bool held)
{
    fFill = fill;
    fBufferCount = std::clamp(bufferCount, 1, kMaxBufferCount);
    fFramesPerBuffer = framesPerBuffer;
    fDeviceName = deviceName;
    fSampleRate = sampleRate;
    if (fDevices == nullptr || fBytesPerSample != 2 || framesPerBuffer <= 0 || sampleRate <= 0) return false;

    int32_t error = 0;
    std::unique_ptr<vq::alsa::PcmOutput> pcm =
        fDevices->Open(deviceName, vq::alsa::PcmAccess::Converted, &error);
    if (pcm == nullptr) return false;
    vq::alsa::PcmRequest request;
    request.rate = sampleRate;
    request.periodFrames = framesPerBuffer;
    request.bufferFrames = framesPerBuffer * fBufferCount;
    vq::alsa::PcmGranted granted;
    if (pcm->Configure(request, &granted) < 0 || granted.rate != sampleRate) return false;

    // Sized for this open, so that any latency fits (a fixed slot overflowed at 150 ms and more).
    fStaging.assign(static_cast<size_t>(framesPerBuffer) * 2 * static_cast<size_t>(fBufferCount), 0);
    fPcm = std::move(pcm);
    fHeld = held;
    return held || StartLocked();
}

bool CSoundOut::StartLocked()
{
    auto thread = std::make_unique<PThread>();
    if (thread->Create("WaveOutThread", &CSoundOut::OutputThreadEntry, kOutputThreadLevel, this) < 0)
    {
        fPcm.reset();
        return false;
    }
    {
        const DeviceLock device(*this);
        fCurrentIndex = 0;
        fFilledAhead = 0;
        fRunning.store(true, std::memory_order_release);
        fPaused.store(false, std::memory_order_release);
        // Every buffer filled in order, then written in order: the device starts with all of them queued.
        for (int32_t slot = 0; slot < fBufferCount; ++slot)
            FillBuffer(slot, slot * fFramesPerBuffer);
        fFilledAhead = fBufferCount;
        fOpening = true;
        for (int32_t slot = 0; slot < fBufferCount; ++slot)
            if (!AddBuffer()) break;
        fOpening = false;
    }
    if (!fRunning.load(std::memory_order_acquire))
    {
        fPcm.reset();
        return false;
    }
    fOutputThread = std::move(thread);
    fOutputThread->Resume();
    return true;
}

void CSoundOut::Close()
{
    std::unique_ptr<PThread> reopen;
    {
        std::lock_guard guard(fReopenMutex);
        fClosing = true;
        reopen = std::move(fReopenThread);
    }
    if (reopen != nullptr) reopen->Wait();
    {
        std::lock_guard lifecycle(fLifecycleMutex);
        StopLocked();
    }
    std::lock_guard guard(fReopenMutex);
    fClosing = false;
}

void CSoundOut::StopLocked()
{
    fRunning.store(false, std::memory_order_release);
    {
        const DeviceLock device(*this);
    }
    fResumed.notify_all();
    if (fPcm != nullptr) fPcm->Interrupt();
    if (fOutputThread != nullptr)
    {
        fOutputThread->Wait();
        fOutputThread.reset();
    }
    if (fPcm != nullptr)
    {
        fPcm->Drop();
        fPcm.reset();
    }
    fHeld = false;
    fPaused.store(false, std::memory_order_release);
    fCurrentIndex = 0;
    fFilledAhead = 0;
}

void CSoundOut::Reset()
{
    std::lock_guard lifecycle(fLifecycleMutex);
    const DeviceLock device(*this);
    if (fPcm == nullptr) return;
    fPcm->Drop();
    fPaused.store(false, std::memory_order_release);
    fCurrentIndex = 0;
    fFilledAhead = 0;
    fResumed.notify_all();
}

// ---------------------------------------------------------------------------------------------------------
// The output thread

uint32_t CSoundOut::OutputThreadEntry(void* self)
{
    static_cast<CSoundOut*>(self)->OutputThreadBody();
    return 0;
}

void CSoundOut::OutputThreadBody()
{
    // Without the privilege the thread keeps the priority of its level.
    vq::os::TryRealTimeScheduling(kOutputThreadFifoPriority);
    while (fRunning.load(std::memory_order_acquire))
    {
        // A device that always has room would otherwise let this thread take the lock back at once, for ever.
        while (fDeviceLockWaiters.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
        {
            std::unique_lock device(fDeviceMutex);
            fResumed.wait(device,
                          [this] { return !IsPaused() || !fRunning.load(std::memory_order_acquire); });
        }
        if (!fRunning.load(std::memory_order_acquire)) break;
        if (DeviceError())
        {
            // Another output's device is being opened again; the device here has room all the while.
            std::this_thread::sleep_for(std::chrono::milliseconds(kDeviceErrorPauseMillis));
            continue;
        }
        const int32_t waited = fPcm->Wait(kWaitSliceMillis);
        if (waited == vq::alsa::pcm_wait::kTimeout || waited == vq::alsa::pcm_wait::kWoken) continue;
        std::lock_guard device(fDeviceMutex);
        if (!fRunning.load(std::memory_order_acquire) || IsPaused()) continue;
        if (waited < 0)
        {
            if (!HandleDeviceError(waited)) break;
            continue;
        }
        if (DeviceError()) continue;
        if (fFilledAhead == 0)
        {
            FillBuffer(fCurrentIndex);
            fFilledAhead = 1;
        }
        AddBuffer();
    }
}

void CSoundOut::FillBuffer(int32_t slot, int32_t queuedBefore)
{
    if (fFill == nullptr) return;
    int16_t* data = fStaging.data() + static_cast<size_t>(slot) * static_cast<size_t>(fFramesPerBuffer) * 2;
    // When the slot will be heard: the song's place by the clock that stamps the input depends on it.
    const int64_t next = fPcm->NextFrameMicros();
    for (int32_t done = 0; done < fFramesPerBuffer;)
    {
        const int32_t piece = std::min(kMaxFillFrames, fFramesPerBuffer - done);
        const int64_t heard =
            next >= 0 && fSampleRate > 0 ? next + int64_t{queuedBefore + done} * 1'000'000 / fSampleRate : -1;
        fFill(data + static_cast<size_t>(done) * 2, piece, heard);
        done += piece;
    }
}

bool CSoundOut::AddBuffer()
{
    if (DeviceError() || fFilledAhead == 0) return false;
    const int64_t room = fPcm->Available();
    if (room < 0)
    {
        HandleDeviceError(static_cast<int32_t>(room));
        return false;
    }
    // Still playing what was queued before: the next wake tries again.
    if (room < fFramesPerBuffer) return false;
    const int16_t* data =
        fStaging.data() + static_cast<size_t>(fCurrentIndex) * static_cast<size_t>(fFramesPerBuffer) * 2;
    for (int32_t written = 0; written < fFramesPerBuffer;)
    {
        const int64_t result =
            fPcm->Write(data + static_cast<size_t>(written) * 2, fFramesPerBuffer - written);
        if (result < 0)
        {
            // An underrun between the check and the write is recovered and the rest written; a lost device
            // ends the writing here.
            if (!HandleDeviceError(static_cast<int32_t>(result)) || result == -ESTRPIPE) return false;
            continue;
        }
        if (result == 0) return false; // the device said it had room and took nothing: treat as lost below
        written += static_cast<int32_t>(result);
    }
    fFilledAhead -= 1;
    fCurrentIndex = (fCurrentIndex + 1) % fBufferCount;
    return true;
}

bool CSoundOut::HandleDeviceError(int32_t error)
{
    if (error == -EAGAIN) return true;
    if ((error == -EPIPE || error == -ESTRPIPE) && fPcm->Recover(error) == 0) return true;
    // The device has gone away (unplugged, its server ended): stop writing and open it again on another
    // thread, which this one must not wait for. A device lost while it is being opened fails that open.
    fRunning.store(false, std::memory_order_release);
    if (fOpening) return false;
    gWaveOutDeviceError.store(true, std::memory_order_release);
    StartReopenJob();
    return false;
}

void CSoundOut::StartReopenJob()
{
    std::lock_guard guard(fReopenMutex);
    if (fClosing)
    {
        gWaveOutDeviceError.store(false, std::memory_order_release);
        return;
    }
    // A job of an earlier loss has finished its work (it started the thread that lost the device again).
    if (fReopenThread != nullptr) fReopenThread->Wait();
    fReopenThread = std::make_unique<PThread>();
    if (fReopenThread->Create("async", &CSoundOut::ReopenThreadEntry, kThreadLevelNormal, this) == 0)
        fReopenThread->Resume();
    else
    {
        fReopenThread.reset();
        gWaveOutDeviceError.store(false, std::memory_order_release);
    }
}

uint32_t CSoundOut::ReopenThreadEntry(void* self)
{
    static_cast<CSoundOut*>(self)->ReopenAfterLoss();
    return 0;
}

void CSoundOut::ReopenAfterLoss()
{
    std::lock_guard lifecycle(fLifecycleMutex);
    {
        std::lock_guard guard(fReopenMutex);
        if (fClosing)
        {
            gWaveOutDeviceError.store(false, std::memory_order_release);
            return;
        }
    }
    StopLocked();
    // Cleared before the open, whose first buffers would otherwise not be written at all.
    gWaveOutDeviceError.store(false, std::memory_order_release);
    if (!OpenLocked(fDeviceName, fSampleRate, fFramesPerBuffer, fFill, fBufferCount, false))
    {
        char text[512];
        std::snprintf(text, sizeof(text), "Failed to initialize audio device '%s'", fDeviceName.c_str());
        // Titled after the host API as this system names it, as the first open's failure is.
        vq::os::PlatformAlert(vq::os::AlertKind::Warning,
                              std::string(host_api::NameOf(device_code::kAlsa)) + " Error", text);
    }
}
