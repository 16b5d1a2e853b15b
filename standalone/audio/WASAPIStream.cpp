#include "standalone/audio/WASAPIStream.h"

#include "platform/os/PlatformAlert.h"
#include "platform/os/RealTimeScheduling.h"
#include "standalone/audio/StreamErrorCodes.h"

#include <algorithm>
#include <cerrno>

namespace
{
// What the user is told when the device of a running stream goes away.
constexpr const char* kStreamLostCaption = "WASAPI Error";
constexpr const char* kStreamLostText = "WASAPI device initialization failed.\n";
} // namespace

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
    : fRecord(record), fShared(shared), fFill(fill), fCapture(capture)
{
    if (!record.unavailable.empty())
    {
        fErrorCode = stream_error::kInitialisation;
        return;
    }
    const vq::alsa::PcmAccess access = shared ? vq::alsa::PcmAccess::Converted : vq::alsa::PcmAccess::Direct;
    const std::string pcmName = StreamPcmName(record.endpointId, shared);
    int32_t error = 0;
    fPcm = IsCapture() ? devices.OpenCapture(pcmName, access, &error) : devices.Open(pcmName, access, &error);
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
    fRunning.store(false, std::memory_order_release);
    if (fPcm != nullptr) fPcm->Interrupt();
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

int32_t WASAPIStream::ConfigureExclusive(uint32_t rate, vq::alsa::PcmGranted* granted)
{
    const auto attempt = [&](int64_t duration)
    {
        vq::alsa::PcmRequest request;
        request.rate = static_cast<int32_t>(rate);
        request.periodFrames = DurationToFrames(duration, rate);
        request.bufferFrames = 2 * request.periodFrames;
        request.exactPeriod = true;
        return fPcm->Configure(request, granted);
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

void WASAPIStream::Start()
{
    if (fPcm == nullptr || IsRunning() || GetErrorCode() != stream_error::kNone) return;
    if (fFormat.sampleRate == 0)
    {
        // No format was accepted (a rate of 0, or one the device lacks): nothing can be set up.
        fErrorCode = stream_error::kInitialisation;
        fBufferFrames = 0;
        return;
    }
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
        result = fPcm->Configure(request, &granted);
    }
    else if (fShared)
    {
        vq::alsa::PcmRequest request;
        request.rate = static_cast<int32_t>(rate);
        request.periodFrames = DurationToFrames(fDefaultPeriod, rate);
        request.bufferFrames = 2 * request.periodFrames;
        result = fPcm->Configure(request, &granted);
    }
    else
        result = ConfigureExclusive(rate, &granted);
    if (result < 0)
    {
        fErrorCode = StreamErrorFor(StreamStage::Configure, result, !fShared);
        fBufferFrames = 0;
        return;
    }
    if (IsCapture())
    {
        fBufferFrames = granted.bufferFrames;
        const size_t frameBytes = size_t{fFormat.channels} * fFormat.bitsPerSample / 8;
        fCaptured.assign(static_cast<size_t>(std::min(fBufferFrames, kMaxFillFrames)) * frameBytes, 0);
    }
    else
    {
        // In exclusive mode every wake fills one whole period; in shared mode the free part of the buffer.
        fBufferFrames = fShared ? granted.bufferFrames : granted.periodFrames;
        fStaging.assign(static_cast<size_t>(std::min(fBufferFrames, kMaxFillFrames)) * 2, 0);

        // The device starts from silence.
        std::vector<int16_t> silence(static_cast<size_t>(fBufferFrames) * 2, 0);
        const int64_t written = fPcm->Write(silence.data(), fBufferFrames);
        if (written < 0)
            fErrorCode = StreamErrorFor(StreamStage::Prefill, static_cast<int32_t>(written), !fShared);
        else if (written < fBufferFrames)
            fErrorCode = StreamErrorFor(StreamStage::Prefill, -EAGAIN, !fShared);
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
    fRunning.store(false, std::memory_order_release);
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, kStreamLostCaption, kStreamLostText);
}

void WASAPIStream::ThreadProc()
{
    // Without the privilege the thread keeps the priority of its level.
    vq::os::TryRealTimeScheduling(kRenderThreadFifoPriority);
    if (IsCapture())
    {
        CaptureLoop();
        fRunning.store(false, std::memory_order_release);
        return;
    }
    const int32_t total = fBufferFrames;
    const auto recoverable = [this](int64_t error)
    { return (error == -EPIPE || error == -ESTRPIPE) && fPcm->Recover(static_cast<int32_t>(error)) == 0; };
    while (IsRunning())
    {
        const int32_t waited = fPcm->Wait(kEventTimeoutMillis);
        if (!IsRunning() || waited == vq::alsa::pcm_wait::kTimeout) break;
        if (waited == vq::alsa::pcm_wait::kWoken) continue;
        if (waited < 0)
        {
            if (recoverable(waited)) continue;
            DeviceLost();
            break;
        }
        int64_t room = fPcm->Available();
        if (room < 0)
        {
            if (recoverable(room)) continue;
            DeviceLost();
            break;
        }
        if (!fShared && room < total) room = fPcm->Available(); // once more, then this wake is skipped
        if (room < 0 || (!fShared && room < total)) continue;
        const int32_t frames = fShared ? static_cast<int32_t>(std::min<int64_t>(room, total)) : total;
        if (frames > 0 && !Render(frames)) break;
    }
    fRunning.store(false, std::memory_order_release);
}

bool WASAPIStream::Render(int32_t frames)
{
    for (int32_t done = 0; done < frames;)
    {
        const int32_t piece = std::min(kMaxFillFrames, frames - done);
        if (fFill != nullptr)
            fFill(fStaging.data(), piece);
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

void WASAPIStream::CaptureLoop()
{
    while (IsRunning())
    {
        const int32_t waited = fPcm->Wait(kEventTimeoutMillis);
        if (!IsRunning() || waited == vq::alsa::pcm_wait::kTimeout) break;
        if (waited == vq::alsa::pcm_wait::kWoken) continue;
        if (waited < 0)
        {
            // An overrun loses what the device could not hold; the stream records on.
            if ((waited == -EPIPE || waited == -ESTRPIPE) && fPcm->Recover(waited) == 0) continue;
            DeviceLost();
            break;
        }
        if (!Capture()) break;
    }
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
            fCapture.callback(fCapture.context, fCaptured.data(), static_cast<int>(read),
                              static_cast<int>(fFormat.channels), static_cast<int>(fFormat.bitsPerSample));
        if (read < room) return true;
    }
    return true;
}
