#include "platform/audio/AlsaPcmOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace vq::alsa
{

namespace
{

struct HardwareParameters
{
    snd_pcm_hw_params_t* params = nullptr;
    HardwareParameters() { snd_pcm_hw_params_malloc(&params); }
    ~HardwareParameters() { snd_pcm_hw_params_free(params); }
    HardwareParameters(const HardwareParameters&) = delete;
    HardwareParameters& operator=(const HardwareParameters&) = delete;
};

struct SoftwareParameters
{
    snd_pcm_sw_params_t* params = nullptr;
    SoftwareParameters() { snd_pcm_sw_params_malloc(&params); }
    ~SoftwareParameters() { snd_pcm_sw_params_free(params); }
    SoftwareParameters(const SoftwareParameters&) = delete;
    SoftwareParameters& operator=(const SoftwareParameters&) = delete;
};

snd_pcm_format_t FormatOfBits(int32_t bits)
{
    switch (bits)
    {
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE; // packed, as a 24-bit PCM wave format lays it out
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// The clock a clock-paced PCM plays by.
int64_t PcmClockNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

std::unique_ptr<AlsaPcmOutput> AlsaPcmOutput::Open(const std::string& name, PcmAccess access, int32_t* error,
                                                   bool capture)
{
    int mode = SND_PCM_NONBLOCK;
    if (access == PcmAccess::Direct)
        mode |= SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
    snd_pcm_t* pcm = nullptr;
    const int result =
        snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, mode);
    if (result < 0)
    {
        if (error != nullptr) *error = result;
        return nullptr;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
    {
        const int32_t failure = -errno;
        snd_pcm_close(pcm);
        if (error != nullptr) *error = failure;
        return nullptr;
    }
    if (error != nullptr) *error = 0;
    return std::unique_ptr<AlsaPcmOutput>(new AlsaPcmOutput(pcm, wake, access, capture));
}

AlsaPcmOutput::AlsaPcmOutput(snd_pcm_t* pcm, int wakeDescriptor, PcmAccess access, bool capture)
    : fPcm(pcm), fWakeDescriptor(wakeDescriptor), fAccess(access), fCapture(capture)
{
}

AlsaPcmOutput::~AlsaPcmOutput()
{
    snd_pcm_close(fPcm);
    close(fWakeDescriptor);
}

PcmLimits AlsaPcmOutput::Limits()
{
    PcmLimits limits;
    HardwareParameters hw;
    if (snd_pcm_hw_params_any(fPcm, hw.params) < 0) return limits;
    snd_pcm_hw_params_set_access(fPcm, hw.params, SND_PCM_ACCESS_RW_INTERLEAVED);
    unsigned int rate = 48000;
    if (snd_pcm_hw_params_set_rate_near(fPcm, hw.params, &rate, nullptr) == 0)
        limits.preferredRate = static_cast<int32_t>(rate);
    snd_pcm_uframes_t minimum = 0;
    int direction = 0;
    if (snd_pcm_hw_params_get_period_size_min(hw.params, &minimum, &direction) == 0)
        limits.minimumPeriodFrames = static_cast<int32_t>(std::min<snd_pcm_uframes_t>(minimum, INT32_MAX));
    for (const int32_t bits : {32, 24, 16})
        if (snd_pcm_hw_params_test_format(fPcm, hw.params, FormatOfBits(bits)) == 0)
        {
            limits.bits = bits;
            break;
        }
    unsigned int channels = 2;
    if (snd_pcm_hw_params_set_channels_near(fPcm, hw.params, &channels) == 0)
        limits.channels = static_cast<int32_t>(channels);
    return limits;
}

bool AlsaPcmOutput::SupportsFormat(int32_t rate, int32_t channels, int32_t bits)
{
    const snd_pcm_format_t format = FormatOfBits(bits);
    if (format == SND_PCM_FORMAT_UNKNOWN || rate <= 0 || channels <= 0) return false;
    HardwareParameters hw;
    if (snd_pcm_hw_params_any(fPcm, hw.params) < 0) return false;
    snd_pcm_hw_params_set_rate_resample(fPcm, hw.params, fAccess == PcmAccess::Converted ? 1 : 0);
    return snd_pcm_hw_params_set_access(fPcm, hw.params, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_set_format(fPcm, hw.params, format) == 0 &&
           snd_pcm_hw_params_set_channels(fPcm, hw.params, static_cast<unsigned>(channels)) == 0 &&
           snd_pcm_hw_params_test_rate(fPcm, hw.params, static_cast<unsigned>(rate), 0) == 0;
}

int32_t AlsaPcmOutput::Configure(const PcmRequest& request, PcmGranted* granted)
{
    HardwareParameters hw;
    int result = snd_pcm_hw_params_any(fPcm, hw.params);
    if (result < 0) return result;
    snd_pcm_hw_params_set_rate_resample(fPcm, hw.params, fAccess == PcmAccess::Converted ? 1 : 0);
    if ((result = snd_pcm_hw_params_set_access(fPcm, hw.params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (result = snd_pcm_hw_params_set_format(fPcm, hw.params, FormatOfBits(request.bits))) < 0 ||
        (result = snd_pcm_hw_params_set_channels(fPcm, hw.params, static_cast<unsigned>(request.channels))) <
            0 ||
        (result = snd_pcm_hw_params_set_rate(fPcm, hw.params, static_cast<unsigned>(request.rate), 0)) < 0)
        return result;
    if (request.periodFrames > 0)
    {
        snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(request.periodFrames);
        int direction = 0;
        result = request.exactPeriod
                     ? snd_pcm_hw_params_set_period_size(fPcm, hw.params, period, 0)
                     : snd_pcm_hw_params_set_period_size_near(fPcm, hw.params, &period, &direction);
        if (result < 0) return result;
    }
    if (request.bufferFrames > 0)
    {
        snd_pcm_uframes_t buffer = static_cast<snd_pcm_uframes_t>(request.bufferFrames);
        if ((result = snd_pcm_hw_params_set_buffer_size_near(fPcm, hw.params, &buffer)) < 0) return result;
    }
    if ((result = snd_pcm_hw_params(fPcm, hw.params)) < 0) return result;

    unsigned int rate = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_rate(hw.params, &rate, nullptr);
    snd_pcm_hw_params_get_period_size(hw.params, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw.params, &buffer);
    fCanPause = snd_pcm_hw_params_can_pause(hw.params) != 0;

    // Playback starts once the frames asked for have been written (never more than the device holds), and a
    // wait ends when the period asked for is free (the device's own period may be shorter), so that a writer
    // of whole periods is not woken to find too little room.
    // A capture device starts at once (below) and runs from then on.
    const snd_pcm_uframes_t start =
        fCapture                   ? 1
        : request.bufferFrames > 0 ? std::min(buffer, static_cast<snd_pcm_uframes_t>(request.bufferFrames))
                                   : buffer;
    const snd_pcm_uframes_t wake =
        std::min(buffer, std::max(period, static_cast<snd_pcm_uframes_t>(std::max(request.periodFrames, 0))));
    SoftwareParameters sw;
    if ((result = snd_pcm_sw_params_current(fPcm, sw.params)) < 0 ||
        (result = snd_pcm_sw_params_set_start_threshold(fPcm, sw.params, start)) < 0 ||
        (result = snd_pcm_sw_params_set_avail_min(fPcm, sw.params, wake)) < 0 ||
        (result = snd_pcm_sw_params(fPcm, sw.params)) < 0)
        return result;
    // Statuses stamped on the monotonic clock, at the moment of the position they report: a card that moves
    // its position a period at a time then still tells when its next frame plays. A PCM that refuses is
    // read against the clock at the call.
    if (!fCapture && snd_pcm_sw_params_set_tstamp_mode(fPcm, sw.params, SND_PCM_TSTAMP_ENABLE) == 0 &&
        snd_pcm_sw_params_set_tstamp_type(fPcm, sw.params, SND_PCM_TSTAMP_TYPE_MONOTONIC) == 0)
        snd_pcm_sw_params(fPcm, sw.params);
    if ((result = snd_pcm_prepare(fPcm)) < 0) return result;
    if (fCapture && (result = snd_pcm_start(fPcm)) < 0) return result;

    const int count = snd_pcm_poll_descriptors_count(fPcm);
    fPollDescriptors.assign(static_cast<size_t>(std::max(count, 0)) + 1, pollfd{});
    if (count > 0) snd_pcm_poll_descriptors(fPcm, fPollDescriptors.data(), static_cast<unsigned>(count));
    fPollDescriptors.back() = pollfd{fWakeDescriptor, POLLIN, 0};

    fRate = static_cast<int32_t>(rate);
    fPeriodFrames = static_cast<int32_t>(period);
    fWakeFrames = static_cast<int32_t>(wake);
    fBufferFrames = static_cast<int32_t>(buffer);
    {
        const std::lock_guard guard(fPaceLock);
        fPaceChecked = false;
        fWrittenSincePrepare = 0;
        if (fPace.has_value()) fUnderruns += PcmUnderruns{fPace->DryRuns(), fPace->SilentFrames()};
        fPace.reset();
        fCapturePace.reset();
        // A card that has just started recording holds next to nothing; a PCM that holds its whole buffer
        // at once reads from nowhere (or from a file) and would let its reader read on for ever.
        if (fCapture && buffer > 0 && snd_pcm_avail_update(fPcm) >= static_cast<snd_pcm_sframes_t>(buffer))
        {
            fCapturePace.emplace(static_cast<int32_t>(rate), static_cast<int32_t>(buffer),
                                 static_cast<int32_t>(period));
            fCapturePace->Start(PcmClockNanoseconds());
        }
    }

    if (granted != nullptr)
    {
        granted->rate = static_cast<int32_t>(rate);
        granted->periodFrames = static_cast<int32_t>(period);
        granted->bufferFrames = static_cast<int32_t>(buffer);
    }
    return 0;
}

int64_t AlsaPcmOutput::Available()
{
    const snd_pcm_sframes_t available = snd_pcm_avail_update(fPcm);
    const std::lock_guard guard(fPaceLock);
    if (available >= 0 && fCapturePace.has_value())
        return std::min<int64_t>(available, fCapturePace->Available(PcmClockNanoseconds()));
    if (available < 0 || !fPace.has_value() || !fPace->IsPlaying()) return available;
    return std::min<int64_t>(available, fPace->Room(PcmClockNanoseconds()));
}

int64_t AlsaPcmOutput::Write(const int16_t* interleaved, int32_t frames)
{
    const snd_pcm_sframes_t written =
        snd_pcm_writei(fPcm, interleaved, static_cast<snd_pcm_uframes_t>(frames));
    if (written > 0 && !fCapture)
    {
        const std::lock_guard guard(fPaceLock);
        fWrittenSincePrepare += written;
        if (fPace.has_value() && fPace->IsPlaying())
            fPace->Add(written, PcmClockNanoseconds());
        else
            NotePlaybackStarted();
    }
    return written == -EAGAIN ? 0 : written;
}

void AlsaPcmOutput::NotePlaybackStarted()
{
    // ALSA's null device starts only on a single write as large as the start threshold: written in smaller
    // pieces it stays prepared and takes frames for ever. A card that has not started never takes more than
    // its buffer.
    const snd_pcm_state_t state = snd_pcm_state(fPcm);
    if (state != SND_PCM_STATE_RUNNING &&
        !(state == SND_PCM_STATE_PREPARED && fWrittenSincePrepare > fBufferFrames))
        return;
    if (!fPaceChecked)
    {
        // Right after the write that started it, a card holds what was written; a PCM that holds nothing
        // and has its whole buffer free again has thrown the frames away (or into a file) at once.
        fPaceChecked = true;
        snd_pcm_sframes_t delay = 0;
        if (fRate > 0 && fBufferFrames > 0 && snd_pcm_avail_update(fPcm) >= fBufferFrames &&
            snd_pcm_delay(fPcm, &delay) == 0 && delay <= 0)
            fPace.emplace(fRate, fBufferFrames, fPeriodFrames);
    }
    // The frames written until it started are what a card would start playing from.
    if (fPace.has_value() && !fPace->IsPlaying()) fPace->Start(PcmClockNanoseconds(), fWrittenSincePrepare);
}

void AlsaPcmOutput::ResetPace()
{
    const std::lock_guard guard(fPaceLock);
    fWrittenSincePrepare = 0;
    if (fPace.has_value()) fPace->Stop();
    if (fCapturePace.has_value()) fCapturePace->Start(PcmClockNanoseconds());
}

int64_t AlsaPcmOutput::Read(void* interleaved, int32_t frames)
{
    if (!fCapture) return -EBADFD;
    // A paced capture hands over only what the clock has recorded; the reader's lock is not held while the
    // device reads (a drop or pause on another thread takes it).
    bool paced = false;
    {
        const std::lock_guard guard(fPaceLock);
        if (fCapturePace.has_value())
        {
            paced = true;
            frames = static_cast<int32_t>(
                std::min<int64_t>(frames, fCapturePace->Available(PcmClockNanoseconds())));
        }
    }
    if (paced && frames <= 0) return 0;
    const snd_pcm_sframes_t read = snd_pcm_readi(fPcm, interleaved, static_cast<snd_pcm_uframes_t>(frames));
    if (paced && read > 0)
    {
        const std::lock_guard guard(fPaceLock);
        if (fCapturePace.has_value()) fCapturePace->Take(read, PcmClockNanoseconds());
    }
    return read == -EAGAIN ? 0 : read;
}

int32_t AlsaPcmOutput::StateError() const
{
    switch (snd_pcm_state(fPcm))
    {
    case SND_PCM_STATE_XRUN:
        return -EPIPE;
    case SND_PCM_STATE_SUSPENDED:
        return -ESTRPIPE;
    case SND_PCM_STATE_DISCONNECTED:
        return -ENODEV;
    default:
        return -EIO;
    }
}

int32_t AlsaPcmOutput::Wait(int32_t timeoutMilliseconds)
{
    if (fPollDescriptors.empty()) return -EBADFD;
    bool paced = false;
    {
        const std::lock_guard guard(fPaceLock);
        paced = (fPace.has_value() && fPace->IsPlaying()) || fCapturePace.has_value();
    }
    if (paced) return WaitByClock(timeoutMilliseconds);
    const int ready = poll(fPollDescriptors.data(), fPollDescriptors.size(), timeoutMilliseconds);
    if (ready < 0) return errno == EINTR ? pcm_wait::kTimeout : -errno;
    if (ready == 0) return pcm_wait::kTimeout;
    if ((fPollDescriptors.back().revents & POLLIN) != 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fWakeDescriptor, &count, sizeof(count));
        return pcm_wait::kWoken;
    }
    unsigned short events = 0;
    const int result = snd_pcm_poll_descriptors_revents(
        fPcm, fPollDescriptors.data(), static_cast<unsigned>(fPollDescriptors.size() - 1), &events);
    if (result < 0) return result;
    if ((events & POLLERR) != 0) return StateError();
    return (events & (fCapture ? POLLIN : POLLOUT)) != 0 ? pcm_wait::kReady : pcm_wait::kTimeout;
}

int32_t AlsaPcmOutput::WaitByClock(int32_t timeoutMilliseconds)
{
    pollfd& wakeDescriptor = fPollDescriptors.back();
    const auto takeWake = [this]
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fWakeDescriptor, &count, sizeof(count));
        return pcm_wait::kWoken;
    };
    // An interrupt or a failed device is seen at once, as on any PCM; the PCM's own "ready" is not news.
    const int ready = poll(fPollDescriptors.data(), fPollDescriptors.size(), 0);
    if (ready < 0 && errno != EINTR) return -errno;
    if (ready > 0)
    {
        if ((wakeDescriptor.revents & POLLIN) != 0) return takeWake();
        unsigned short events = 0;
        const int result = snd_pcm_poll_descriptors_revents(
            fPcm, fPollDescriptors.data(), static_cast<unsigned>(fPollDescriptors.size() - 1), &events);
        if (result < 0) return result;
        if ((events & POLLERR) != 0) return StateError();
    }
    const int64_t deadline = timeoutMilliseconds >= 0
                                 ? PcmClockNanoseconds() + int64_t{timeoutMilliseconds} * 1'000'000
                                 : INT64_MAX;
    for (;;)
    {
        const int64_t now = PcmClockNanoseconds();
        int64_t untilRoom = 0;
        {
            // A drop on another thread meanwhile stops the clock: the buffer then has room at once. A held
            // capture brings nothing: the wait lasts until its end or an interrupt.
            const std::lock_guard guard(fPaceLock);
            if (fPace.has_value()) untilRoom = fPace->NanosecondsUntilRoom(fWakeFrames, now);
            if (fCapturePace.has_value())
            {
                untilRoom = fCapturePace->NanosecondsUntilAvailable(fWakeFrames, now);
                if (untilRoom < 0) untilRoom = INT64_MAX;
            }
        }
        if (untilRoom == 0) return pcm_wait::kReady;
        if (now >= deadline) return pcm_wait::kTimeout;
        // Only the wake descriptor: the PCM itself would answer at once. A signal only shortens the sleep.
        const int64_t span = std::min(untilRoom, deadline - now);
        const timespec sleep{static_cast<time_t>(span / 1'000'000'000),
                             static_cast<long>(span % 1'000'000'000)};
        const int woke = ppoll(&wakeDescriptor, 1, &sleep, nullptr);
        if (woke < 0 && errno != EINTR) return -errno;
        if (woke > 0) return takeWake();
    }
}

void AlsaPcmOutput::Interrupt()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fWakeDescriptor, &one, sizeof(one));
}

int32_t AlsaPcmOutput::Pause(bool pause)
{
    const snd_pcm_state_t state = snd_pcm_state(fPcm);
    if (fCanPause && (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PAUSED))
    {
        const int result = snd_pcm_pause(fPcm, pause ? 1 : 0);
        // A held clock-paced PCM keeps what it had queued, and plays it on from the resume.
        const std::lock_guard guard(fPaceLock);
        if (result == 0 && fCapturePace.has_value())
        {
            if (pause && fCapturePace->IsRecording())
                fCapturePace->Hold(PcmClockNanoseconds());
            else if (!pause && !fCapturePace->IsRecording())
                fCapturePace->Start(PcmClockNanoseconds(), fCapturePace->WaitingWhenHeld());
        }
        if (result == 0 && fPace.has_value())
        {
            if (pause && fPace->IsPlaying())
                fPace->Hold(PcmClockNanoseconds());
            else if (!pause && !fPace->IsPlaying())
                fPace->Start(PcmClockNanoseconds(), fPace->QueuedWhenHeld());
        }
        return result;
    }
    // Not started yet, or a device that cannot hold: drop on pause, start over on resume.
    ResetPace();
    if (pause)
    {
        const std::lock_guard guard(fPaceLock);
        if (fCapturePace.has_value()) fCapturePace->Hold(PcmClockNanoseconds());
    }
    return pause ? snd_pcm_drop(fPcm) : snd_pcm_prepare(fPcm);
}

void AlsaPcmOutput::Drop()
{
    snd_pcm_drop(fPcm);
    snd_pcm_prepare(fPcm);
    ResetPace();
}

int32_t AlsaPcmOutput::Recover(int32_t error)
{
    const int32_t result = snd_pcm_recover(fPcm, error, 1);
    if (result == 0 && error == -EPIPE && !fCapture)
    {
        const std::lock_guard guard(fPaceLock);
        ++fUnderruns.count;
    }
    if (result == 0) ResetPace();
    // A capture device that overran is prepared again but does not start by itself.
    if (result == 0 && fCapture && snd_pcm_state(fPcm) == SND_PCM_STATE_PREPARED) return snd_pcm_start(fPcm);
    return result;
}

PcmUnderruns AlsaPcmOutput::Underruns() const
{
    const std::lock_guard guard(fPaceLock);
    PcmUnderruns underruns = fUnderruns;
    if (fPace.has_value()) underruns += PcmUnderruns{fPace->DryRuns(), fPace->SilentFrames()};
    return underruns;
}

int64_t AlsaPcmOutput::NextFrameMicros()
{
    if (fCapture || fRate <= 0) return -1;
    // A PCM that has not started (again) plays what it is written when it starts: not known yet.
    const int64_t now = PcmClockNanoseconds();
    const std::lock_guard guard(fPaceLock);
    // A paced PCM that ran dry starts again from empty when it is seen: the silence it played is the time
    // between the end of what was written and now.
    if (fPace.has_value()) return fPace->IsPlaying() ? fPace->NextFrameNanoseconds(now) / 1000 : -1;
    // What the card still holds plays before the next frame.
    snd_pcm_status_t* status = nullptr;
    snd_pcm_status_alloca(&status);
    if (snd_pcm_status(fPcm, status) < 0 || snd_pcm_status_get_state(status) != SND_PCM_STATE_RUNNING)
        return -1;
    const int64_t queued = std::max<snd_pcm_sframes_t>(snd_pcm_status_get_delay(status), 0);
    snd_htimestamp_t stamp{};
    snd_pcm_status_get_htstamp(status, &stamp);
    const int64_t stamped = int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
    // A stamp of another clock, or none, would move the time by far more than the buffer.
    const int64_t bufferNanos = int64_t{fBufferFrames} * 1'000'000'000 / fRate;
    const int64_t at = stamped <= now && stamped >= now - 2 * bufferNanos ? stamped : now;
    return at / 1000 + queued * 1'000'000 / fRate;
}

// ---------------------------------------------------------------------------------------------------------

bool AlsaPcmDevices::IsSinkOnly(const std::string& name)
{
    if (name == "null") return true;
    if (snd_config_update() < 0 || snd_config == nullptr) return false;
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(snd_config, "pcm", name.c_str(), &definition) < 0) return false;
    bool sink = false;
    snd_config_t* type = nullptr;
    const char* text = nullptr;
    if (snd_config_search(definition, "type", &type) >= 0 && snd_config_get_string(type, &text) >= 0)
        sink = std::strcmp(text, "null") == 0 || std::strcmp(text, "file") == 0;
    snd_config_delete(definition);
    return sink;
}

std::vector<PcmDeviceName> AlsaPcmDevices::List()
{
    std::vector<PcmDeviceName> devices;
    if (snd_config_update() >= 0 && snd_config != nullptr)
    {
        snd_config_t* definition = nullptr;
        if (snd_config_search_definition(snd_config, "pcm", "default", &definition) >= 0)
        {
            snd_config_delete(definition);
            devices.push_back({"default", true, true});
        }
    }
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* direction = snd_device_name_get_hint(*hint, "IOID"); // null: both ways
        if (name != nullptr)
        {
            PcmDeviceName device{name, true, true};
            if (direction != nullptr)
            {
                device.playback = std::strcmp(direction, "Output") == 0;
                device.capture = std::strcmp(direction, "Input") == 0;
            }
            const bool listed = std::any_of(devices.begin(), devices.end(),
                                            [&](const PcmDeviceName& other) { return other.name == name; });
            if (!listed && !IsSinkOnly(device.name)) devices.push_back(std::move(device));
        }
        std::free(name);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

std::unique_ptr<PcmOutput> AlsaPcmDevices::Open(const std::string& name, PcmAccess access, int32_t* error)
{
    return AlsaPcmOutput::Open(name, access, error);
}

std::unique_ptr<PcmOutput> AlsaPcmDevices::OpenCapture(const std::string& name, PcmAccess access,
                                                       int32_t* error)
{
    return AlsaPcmOutput::Open(name, access, error, true);
}

PcmLimits AlsaPcmDevices::Probe(const std::string& name, bool capture)
{
    int32_t error = 0;
    const std::unique_ptr<AlsaPcmOutput> pcm = AlsaPcmOutput::Open(name, PcmAccess::Direct, &error, capture);
    return pcm != nullptr ? pcm->Limits() : PcmLimits{};
}

LoopbackCard AlsaPcmDevices::FindLoopbackCard()
{
    const int index = snd_card_get_index("Loopback");
    return index >= 0 ? LoopbackCard{"Loopback", index} : LoopbackCard{};
}

} // namespace vq::alsa
