#include "platform/audio/ClockPacedCapture.h"

#include <algorithm>

namespace vq::alsa
{

namespace
{
constexpr int64_t kCaptureNanosecondsPerSecond = 1'000'000'000;
} // namespace

ClockPacedCapture::ClockPacedCapture(int32_t rate, int32_t bufferFrames, int32_t periodFrames)
    : fRate(std::max(rate, 1)), fBufferFrames(std::max(bufferFrames, 1)),
      fPeriodFrames(std::clamp(periodFrames, 1, fBufferFrames))
{
}

void ClockPacedCapture::Start(int64_t now, int64_t waitingFrames)
{
    fRecording = true;
    fStart = now;
    fWaitingAtStart = std::clamp<int64_t>(waitingFrames, 0, fBufferFrames);
    fReadSinceStart = 0;
    fHeldWaiting = 0;
}

void ClockPacedCapture::Hold(int64_t now)
{
    fHeldWaiting = Available(now);
    fRecording = false;
}

int64_t ClockPacedCapture::RecordedSinceStart(int64_t now) const
{
    // Whole seconds and the rest apart: nanoseconds times a rate overflow 64 bits within a day.
    const int64_t elapsed = std::max<int64_t>(now - fStart, 0);
    const int64_t frames = elapsed / kCaptureNanosecondsPerSecond * fRate +
                           elapsed % kCaptureNanosecondsPerSecond * fRate / kCaptureNanosecondsPerSecond;
    return frames - frames % fPeriodFrames;
}

int64_t ClockPacedCapture::Available(int64_t now)
{
    if (!fRecording) return 0;
    const int64_t recorded = fWaitingAtStart + RecordedSinceStart(now);
    const int64_t waiting = recorded - fReadSinceStart;
    if (waiting <= fBufferFrames) return std::max<int64_t>(waiting, 0);
    // The frames the buffer could not hold are gone: the reader goes on from the oldest it still has.
    fReadSinceStart = recorded - fBufferFrames;
    return fBufferFrames;
}

void ClockPacedCapture::Take(int64_t frames, int64_t now)
{
    if (!fRecording || frames <= 0) return;
    fReadSinceStart += std::min(frames, Available(now));
}

int64_t ClockPacedCapture::NanosecondsUntilAvailable(int64_t frames, int64_t now)
{
    if (!fRecording) return -1;
    const int64_t wanted = std::clamp<int64_t>(frames, 0, fBufferFrames);
    if (Available(now) >= wanted) return 0;
    // The first moment at which enough whole periods have been recorded: rounded up, so that a wait of this
    // long always finds the frames there.
    const int64_t needed = fReadSinceStart + wanted - fWaitingAtStart;
    const int64_t target = (needed + fPeriodFrames - 1) / fPeriodFrames * fPeriodFrames;
    const int64_t seconds = target / fRate;
    const int64_t rest = target % fRate;
    const int64_t at = fStart + seconds * kCaptureNanosecondsPerSecond +
                       (rest * kCaptureNanosecondsPerSecond + fRate - 1) / fRate;
    return std::max<int64_t>(at - now, 1);
}

} // namespace vq::alsa
