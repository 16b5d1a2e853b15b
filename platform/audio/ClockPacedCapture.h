#pragma once

#include <cstdint>

namespace vq::alsa
{

// The fill of a capture device's buffer that records rate frames a second by the monotonic clock, a whole
// period at a time, as a card's position moves. It stands in for the device's own pacing where the device
// hands over any number of frames at once (ALSA's null device, a file device reading a file): a reader that
// waits for frames then waits as long as a card would make it wait, instead of reading again at once, for
// ever, and a recording runs at the device's rate.
//
// Times are nanoseconds of one steady clock, passed in. A reader that falls a whole buffer behind loses the
// oldest frames, as a card that records on over its buffer does: it never finds more than a buffer waiting.
class ClockPacedCapture
{
public:
    // rate, bufferFrames and periodFrames above 0 (the period at most the buffer).
    ClockPacedCapture(int32_t rate, int32_t bufferFrames, int32_t periodFrames);

    int32_t Rate() const { return fRate; }
    int32_t BufferFrames() const { return fBufferFrames; }
    int32_t PeriodFrames() const { return fPeriodFrames; }

    // Starts recording at now with waitingFrames already recorded (clamped to the buffer).
    void Start(int64_t now, int64_t waitingFrames = 0);
    bool IsRecording() const { return fRecording; }
    // Holds recording: what waits at now stays waiting until Start is called with WaitingWhenHeld.
    void Hold(int64_t now);
    int64_t WaitingWhenHeld() const { return fHeldWaiting; }

    // Frames recorded and not yet read at now (0 while held).
    int64_t Available(int64_t now);
    // frames were read at now (at most what was available).
    void Take(int64_t frames, int64_t now);
    // Nanoseconds from now until frames (at most the whole buffer) wait to be read: 0 when they do, -1 while
    // held (no frames come).
    int64_t NanosecondsUntilAvailable(int64_t frames, int64_t now);

private:
    // Whole periods the clock has recorded from the start up to now, as frames.
    int64_t RecordedSinceStart(int64_t now) const;

    int32_t fRate;
    int32_t fBufferFrames;
    int32_t fPeriodFrames;
    bool fRecording = false;
    int64_t fStart = 0;
    int64_t fWaitingAtStart = 0;
    int64_t fReadSinceStart = 0;
    int64_t fHeldWaiting = 0;
};

} // namespace vq::alsa
