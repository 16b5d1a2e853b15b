#include "platform/audio/ClockPacedBuffer.h"

#include <algorithm>

namespace vq::alsa
{

namespace
{
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
} // namespace

ClockPacedBuffer::ClockPacedBuffer(int32_t rate, int32_t bufferFrames, int32_t periodFrames)
    : fRate(std::max(rate, 1)), fBufferFrames(std::max(bufferFrames, 1)),
      fPeriodFrames(std::clamp(periodFrames, 1, fBufferFrames))
{
}

void ClockPacedBuffer::Start(int64_t now, int64_t queuedFrames)
{
    fPlaying = true;
    fStart = now;
    fQueuedAtStart = std::clamp<int64_t>(queuedFrames, 0, fBufferFrames);
    fWrittenSinceStart = 0;
    fHeldQueued = 0;
}

void ClockPacedBuffer::Hold(int64_t now)
{
    fHeldQueued = Queued(now);
    fPlaying = false;
}

void ClockPacedBuffer::Stop()
{
    fPlaying = false;
    fHeldQueued = 0;
}

int64_t ClockPacedBuffer::ClockFramesSinceStart(int64_t now) const
{
    // Whole seconds and the rest apart: nanoseconds times a rate overflow 64 bits within a day.
    const int64_t elapsed = std::max<int64_t>(now - fStart, 0);
    return elapsed / kNanosecondsPerSecond * fRate +
           elapsed % kNanosecondsPerSecond * fRate / kNanosecondsPerSecond;
}

int64_t ClockPacedBuffer::PlayedSinceStart(int64_t now) const
{
    const int64_t frames = ClockFramesSinceStart(now);
    return frames - frames % fPeriodFrames;
}

void ClockPacedBuffer::Add(int64_t frames, int64_t now)
{
    if (!fPlaying || frames <= 0) return;
    Queued(now); // a buffer that ran dry starts again before these frames, not after them
    fWrittenSinceStart += frames;
}

int64_t ClockPacedBuffer::Queued(int64_t now)
{
    if (!fPlaying) return 0;
    const int64_t queued = fQueuedAtStart + fWrittenSinceStart - PlayedSinceStart(now);
    if (queued > 0) return queued;
    // Emptied by the clock, not merely started empty: the device played silence from here.
    const int64_t frames = fQueuedAtStart + fWrittenSinceStart;
    if (frames > 0)
    {
        // The silence runs from the moment the clock played the last frame, not from a period's step.
        ++fDryRuns;
        fSilentFrames += std::max<int64_t>(ClockFramesSinceStart(now) - frames, 0);
    }
    Start(now, 0);
    return 0;
}

int64_t ClockPacedBuffer::NextFrameNanoseconds(int64_t now)
{
    if (Queued(now) == 0) return now;
    const int64_t frames = fQueuedAtStart + fWrittenSinceStart;
    return fStart + frames / fRate * kNanosecondsPerSecond + frames % fRate * kNanosecondsPerSecond / fRate;
}

int64_t ClockPacedBuffer::Room(int64_t now)
{
    return std::max<int64_t>(fBufferFrames - Queued(now), 0);
}

int64_t ClockPacedBuffer::NanosecondsUntilRoom(int64_t frames, int64_t now)
{
    const int64_t wanted = std::clamp<int64_t>(frames, 0, fBufferFrames);
    const int64_t missing = wanted - Room(now);
    if (missing <= 0) return 0;
    // The first moment at which enough whole periods more have played: rounded up, so that a wait of this
    // long always finds the room there.
    const int64_t target =
        PlayedSinceStart(now) + (missing + fPeriodFrames - 1) / fPeriodFrames * fPeriodFrames;
    const int64_t seconds = target / fRate;
    const int64_t rest = target % fRate;
    const int64_t at =
        fStart + seconds * kNanosecondsPerSecond + (rest * kNanosecondsPerSecond + fRate - 1) / fRate;
    return std::max<int64_t>(at - now, 1);
}

} // namespace vq::alsa
