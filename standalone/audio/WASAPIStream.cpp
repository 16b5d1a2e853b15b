#include "standalone/audio/WASAPIStream.h"

#include "platform/os/PlatformAlert.h"
#include "platform/os/RealTimeScheduling.h"
#include "standalone/audio/StreamErrorCodes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <utility>

int64_t WASAPIStream::FramesToDuration(int32_t frames, uint32_t rate)
{
    if (rate == 0) return 0;
    return static_cast<int64_t>(static_cast<double>(frames) * 1e7 / rate + 0.5);
}

int32_t WASAPIStream::DurationToFrames(int64_t duration, uint32_t rate)
{
    return static_cast<int32_t>(static_cast<double>(duration) * rate * 1e-7 + 0.5);
}

WASAPIStream::WASAPIStream(const WASAPIDeviceRecord& record, bool shared, vq::alsa::PcmDevices& devices,
                           StreamFillCallbackFunction fill, StreamCapture capture)
    : fRecord(record), fShared(shared), fDevices(devices), fFill(fill), fCapture(capture)
{
    if (!record.unavailable.empty())
    {
        fErrorCode = stream_error::kInitialisation;
        return;
    }
    int32_t error = 0;
    fPcm = OpenDevice(&error);
    if (fPcm == nullptr)
    {
        fErrorCode = StreamErrorFor(StreamStage::Open, error, !shared);
        return;
    }
    const vq::alsa::PcmLimits limits = fPcm->Limits();
    fMixRate = limits.preferredRate > 0 ? static_cast<uint32_t>(limits.preferredRate) : 48000;
    fMinimumPeriodFrames = std::max(limits.minimumPeriodFrames, 0);
    fMinimumPeriod = FramesToDuration(fMinimumPeriodFrames, fMixRate);
    fDefaultPeriodFrames = DurationToFrames(fDefaultPeriod, fMixRate);
    fRecord.sampleRate = fMixRate;
    fRecord.channels = limits.channels > 0 ? static_cast<uint32_t>(limits.channels) : 2;
    fRecord.bitsPerSample = limits.bits > 0 ? static_cast<uint32_t>(limits.bits) : 16;

    for (const uint32_t channels : {1u, 2u})
        for (const uint32_t rate : kProbeRates)
            for (const uint32_t bits : kProbeBits)
                if (fPcm->SupportsFormat(static_cast<int32_t>(rate), static_cast<int32_t>(channels),
                                         static_cast<int32_t>(bits)))
                    fSupported.push_back({rate, channels, bits});
}

WASAPIStream::~WASAPIStream()
{
    {
        // Under the lock: the thread may be between devices, or waiting to try the device again.
        std::lock_guard guard(fPcmLock);
        fRunning.store(false, std::memory_order_release);
        if (fPcm != nullptr) fPcm->Interrupt();
    }
    fReopenWake.notify_all();
    if (fThread != nullptr) fThread->Wait();
    if (fPcm != nullptr) fPcm->Drop();
}

bool WASAPIStream::IsFormatSupported(const WASAPIFormat& format) const
{
    return std::find(fSupported.begin(), fSupported.end(), format) != fSupported.end();
}

WASAPIFormat WASAPIStream::GetSupportedFormat(int32_t index) const
{
    if (index < 0 || index >= GetSupportedFormatCount()) return {};
    return fSupported[static_cast<size_t>(index)];
}

int32_t WASAPIStream::SetFormat(const WASAPIFormat& format)
{
    if (!IsFormatSupported(format)) return -1;
    fFormat = format;
    return 0;
}

void WASAPIStream::SetBufferFrames(int32_t frames)
{
    fRequestedFrames = frames != 0 ? frames : fMinimumPeriodFrames;
}

int32_t WASAPIStream::ConfigureExclusive(vq::alsa::PcmOutput& pcm, uint32_t rate,
                                         vq::alsa::PcmGranted* granted)
{
    const auto attempt = [&](int64_t duration)
    {
        vq::alsa::PcmRequest request;
        request.rate = static_cast<int32_t>(rate);
        request.periodFrames = DurationToFrames(duration, rate);
        request.bufferFrames = 2 * request.periodFrames;
        request.exactPeriod = true;
        return pcm.Configure(request, granted);
    };
    const int64_t requested =
        fRequestedFrames > 0 ? FramesToDuration(fRequestedFrames / 32 * 32, rate) : fDefaultPeriod;
    int32_t result = attempt(std::max(requested, fMinimumPeriod));
    // A period the device does not take: once more on a coarser grid, then at the device's own minimum.
    if (result == -EINVAL)
        result = attempt(fRequestedFrames > 0 ? FramesToDuration(fRequestedFrames / 128 * 128, rate)
                                              : fDefaultPeriod);
    if (result == -EINVAL) result = attempt(fMinimumPeriod);
    return result;
}

bool WASAPIStream::SetUpDevice(vq::alsa::PcmOutput& pcm, int32_t* code)
{
    const uint32_t rate = fFormat.sampleRate;
    vq::alsa::PcmGranted granted;
    int32_t result = 0;
    if (IsCapture())
    {
        // What was recorded is read as it comes, in the stream's own format; a requested buffer sets the
        // period, as for an exclusive stream, the default period otherwise.
        vq::alsa::PcmRequest request;
        request.rate = static_cast<int32_t>(rate);
        request.periodFrames = fRequestedFrames > 0 ? std::max(fRequestedFrames, fMinimumPeriodFrames)
                                                    : DurationToFrames(fDefaultPeriod, rate);
        request.bufferFrames = 4 * request.periodFrames;
        request.channels = static_cast<int32_t>(fFormat.channels);
        request.bits = static_cast<int32_t>(fFormat.bitsPerSample);
        result = pcm.Configure(request, &granted);
    }
    else if (fShared)
    {
        vq::alsa::PcmRequest request;
        request.rate = static_cast<int32_t>(rate);
        request.periodFrames = DurationToFrames(fDefaultPeriod, rate);
        request.bufferFrames = 2 * request.periodFrames;
        result = pcm.Configure(request, &granted);
    }
    else
        result = ConfigureExclusive(pcm, rate, &granted);
    if (result < 0)
    {
        *code = StreamErrorFor(StreamStage::Configure, result, !fShared);
        return false;
    }
    *code = stream_error::kNone;
    if (IsCapture())
    {
        fBufferFrames = granted.bufferFrames;
        const size_t frameBytes = size_t{fFormat.channels} * fFormat.bitsPerSample / 8;
        fCaptured.assign(static_cast<size_t>(std::min(granted.bufferFrames, kMaxFillFrames)) * frameBytes, 0);
        return true;
    }
    // In exclusive mode every wake fills one whole period; in shared mode the free part of the buffer.
    const int32_t frames = fShared ? granted.bufferFrames : granted.periodFrames;
    fBufferFrames = frames;
    fPeriodFrames = granted.periodFrames;
    fStaging.assign(static_cast<size_t>(std::min(frames, kMaxFillFrames)) * 2, 0);

    // The device starts from silence.
    std::vector<int16_t> silence(static_cast<size_t>(frames) * 2, 0);
    const int64_t written = pcm.Write(silence.data(), frames);
    if (written < 0)
        *code = StreamErrorFor(StreamStage::Prefill, static_cast<int32_t>(written), !fShared);
    else if (written < frames)
        *code = StreamErrorFor(StreamStage::Prefill, -EAGAIN, !fShared);
    return true;
}

void WASAPIStream::Start(bool held)
{
    if (fPcm == nullptr || IsRunning() || GetErrorCode() != stream_error::kNone) return;
    if (fFormat.sampleRate == 0)
    {
        // No format was accepted (a rate of 0, or one the device lacks): nothing can be set up.
        fErrorCode = stream_error::kInitialisation;
        fBufferFrames = 0;
        return;
    }
    int32_t code = stream_error::kNone;
    const bool configured = SetUpDevice(*fPcm, &code);
    fErrorCode = code;
    if (!configured)
    {
        fBufferFrames = 0;
        return;
    }

    {
        std::lock_guard guard(fPcmLock);
        fHeld = held;
    }
    fThread = std::make_unique<PThread>();
    fRunning.store(true, std::memory_order_release);
    if (fThread->Create("Pro Audio", &WASAPIStream::ThreadEntry, kRenderThreadLevel, this) == 0)
        fThread->Resume();
    else
    {
        fThread.reset();
        fRunning.store(false, std::memory_order_release);
        fErrorCode = stream_error::kInitialisation;
    }
}

uint32_t WASAPIStream::ThreadEntry(void* self)
{
    static_cast<WASAPIStream*>(self)->ThreadProc();
    return 0;
}

void WASAPIStream::DeviceLost()
{
    fDeviceLost.store(true, std::memory_order_release);
    fErrorCode = stream_error::kInitialisation;
    // Told once: a device that keeps coming and going must not bury the user in messages.
    if (std::exchange(fLossReported, true)) return;
    // What the user is told when the device of a running stream goes away.
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, StreamAlertCaption(fShared), kStreamInitialisationText);
}

void WASAPIStream::ThreadProc()
{
    // Without the privilege the thread keeps the priority of its level.
    vq::os::TryRealTimeScheduling(kRenderThreadFifoPriority);
    {
        std::unique_lock guard(fPcmLock);
        fReopenWake.wait(guard, [this] { return !fHeld || !IsRunning(); });
    }
    // A device that went away is tried again until it is back or the stream closes.
    while (IsRunning())
    {
        const bool lost = IsCapture() ? !CaptureLoop() : !RenderLoop();
        if (!lost || !Reopen()) break;
    }
    fRunning.store(false, std::memory_order_release);
}

void WASAPIStream::Release()
{
    {
        std::lock_guard guard(fPcmLock);
        fHeld = false;
    }
    fReopenWake.notify_all();
}

std::unique_ptr<vq::alsa::PcmOutput> WASAPIStream::OpenDevice(int32_t* error)
{
    const vq::alsa::PcmAccess access = fShared ? vq::alsa::PcmAccess::Converted : vq::alsa::PcmAccess::Direct;
    const std::string pcmName = StreamPcmName(fRecord.endpointId, fShared);
    return IsCapture() ? fDevices.OpenCapture(pcmName, access, error) : fDevices.Open(pcmName, access, error);
}

bool WASAPIStream::Reopen()
{
    // The lost device is let go first, so that a device that returns finds itself free.
    std::unique_ptr<vq::alsa::PcmOutput> gone;
    {
        std::lock_guard guard(fPcmLock);
        gone = std::move(fPcm);
        if (gone != nullptr) fLostDevicesUnderruns += gone->Underruns();
    }
    gone.reset();
    for (;;)
    {
        {
            std::unique_lock lock(fPcmLock);
            fReopenWake.wait_for(lock, std::chrono::milliseconds(fReopenIntervalMillis),
                                 [this] { return !IsRunning(); });
            if (!IsRunning()) return false;
        }
        fReopenAttempts.fetch_add(1, std::memory_order_acq_rel);
        int32_t error = 0;
        std::unique_ptr<vq::alsa::PcmOutput> pcm = OpenDevice(&error);
        if (pcm == nullptr) continue;
        int32_t code = stream_error::kNone;
        if (!SetUpDevice(*pcm, &code)) continue;
        std::lock_guard guard(fPcmLock);
        if (!IsRunning()) return false;
        fPcm = std::move(pcm);
        fErrorCode = code;
        fDeviceLost.store(false, std::memory_order_release);
        fReopens.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
}

vq::alsa::PcmUnderruns WASAPIStream::DeviceUnderruns()
{
    std::lock_guard guard(fPcmLock);
    vq::alsa::PcmUnderruns underruns = fLostDevicesUnderruns;
    if (fPcm != nullptr) underruns += fPcm->Underruns();
    return underruns;
}

bool WASAPIStream::RenderLoop()
{
    const int32_t total = fBufferFrames;
    const auto recoverable = [this](int64_t error)
    { return (error == -EPIPE || error == -ESTRPIPE) && fPcm->Recover(static_cast<int32_t>(error)) == 0; };
    while (IsRunning())
    {
        const int32_t waited = fPcm->Wait(kEventTimeoutMillis);
        if (!IsRunning() || waited == vq::alsa::pcm_wait::kTimeout) return true;
        if (waited == vq::alsa::pcm_wait::kWoken) continue;
        if (waited < 0)
        {
            if (recoverable(waited)) continue;
            DeviceLost();
            return false;
        }
        int64_t room = fPcm->Available();
        if (room < 0)
        {
            if (recoverable(room)) continue;
            DeviceLost();
            return false;
        }
        if (!fShared && room < total) room = fPcm->Available(); // once more, then this wake is skipped
        if (room < 0 || (!fShared && room < total)) continue;
        int32_t frames = fShared ? static_cast<int32_t>(std::min<int64_t>(room, total)) : total;
        // A late wake in shared mode finds more than one period free. Filled as one callback of that size,
        // the render thread would see the block size change, lose its place and skip song time; filled a
        // period at a time, every callback has the usual size and the thread renders one block for each.
        const int32_t period = fPeriodFrames.load(std::memory_order_acquire);
        if (fShared && period > 0 && frames > period) frames -= frames % period;
        if (frames > 0 && !Render(frames)) return false;
    }
    return true;
}

bool WASAPIStream::Render(int32_t frames)
{
    for (int32_t done = 0; done < frames;)
    {
        const int32_t period = fPeriodFrames.load(std::memory_order_acquire);
        const int32_t piece =
            std::min({kMaxFillFrames, frames - done, fShared && period > 0 ? period : kMaxFillFrames});
        if (fFill != nullptr)
            fFill(fStaging.data(), piece, fPcm->NextFrameMicros());
        else
            std::fill(fStaging.begin(), fStaging.end(), int16_t{0});
        for (int32_t written = 0; written < piece;)
        {
            const int64_t result =
                fPcm->Write(fStaging.data() + static_cast<size_t>(written) * 2, piece - written);
            if (result < 0)
            {
                if ((result == -EPIPE || result == -ESTRPIPE) &&
                    fPcm->Recover(static_cast<int32_t>(result)) == 0)
                    continue;
                DeviceLost();
                return false;
            }
            if (result == 0) return true; // the device is full after all: the rest waits for the next wake
            written += static_cast<int32_t>(result);
        }
        done += piece;
    }
    return true;
}

bool WASAPIStream::CaptureLoop()
{
    while (IsRunning())
    {
        const int32_t waited = fPcm->Wait(kEventTimeoutMillis);
        if (!IsRunning() || waited == vq::alsa::pcm_wait::kTimeout) return true;
        if (waited == vq::alsa::pcm_wait::kWoken) continue;
        if (waited < 0)
        {
            // An overrun loses what the device could not hold; the stream records on.
            if ((waited == -EPIPE || waited == -ESTRPIPE) && fPcm->Recover(waited) == 0) continue;
            DeviceLost();
            return false;
        }
        if (!Capture()) return false;
    }
    return true;
}

bool WASAPIStream::Capture()
{
    const size_t frameBytes = size_t{fFormat.channels} * fFormat.bitsPerSample / 8;
    const int32_t room = static_cast<int32_t>(fCaptured.size() / frameBytes);
    while (IsRunning())
    {
        const int64_t read = fPcm->Read(fCaptured.data(), room);
        if (read == 0) return true;
        if (read < 0)
        {
            if ((read == -EPIPE || read == -ESTRPIPE) && fPcm->Recover(static_cast<int32_t>(read)) == 0)
                return true;
            DeviceLost();
            return false;
        }
        if (fCapture.callback != nullptr)
        {
            const int64_t waiting = read < room ? 0 : fPcm->Available();
            fCapture.callback(
                fCapture.context, fCaptured.data(), static_cast<int>(read),
                static_cast<int>(fFormat.channels), static_cast<int>(fFormat.bitsPerSample),
                static_cast<int>(std::clamp<int64_t>(waiting, 0, std::numeric_limits<int>::max())));
        }
        if (read < room) return true;
    }
    return true;
}
