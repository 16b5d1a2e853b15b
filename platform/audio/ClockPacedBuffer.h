#pragma once

#include <cstdint>

namespace vq::alsa
{

// The fill of a device buffer that plays rate frames a second by the monotonic clock, as a sound card's
// buffer empties: a whole period at a time, as a card's position moves, so that a writer that fills what is
// free is asked for whole periods, as by a card. It stands in for the device's own pacing where the device
// takes every frame at once (ALSA's null device, a file device): a writer that waits for room then waits as
// long as a card would make it wait, instead of writing again at once, for ever.
//
// Times are nanoseconds of one steady clock, passed in so that the arithmetic can be checked without one.
// A buffer that the writer let run dry starts again from empty at the moment that is seen: like a card after
// an underrun, it does not make up the lost time with a burst of room.
class ClockPacedBuffer
{
public:
    // rate, bufferFrames and periodFrames above 0 (the period at most the buffer).
    ClockPacedBuffer(int32_t rate, int32_t bufferFrames, int32_t periodFrames);

    int32_t Rate() const { return fRate; }
    int32_t BufferFrames() const { return fBufferFrames; }
    int32_t PeriodFrames() const { return fPeriodFrames; }

    // Starts playing at now with queuedFrames already written (clamped to the buffer).
    void Start(int64_t now, int64_t queuedFrames);
    bool IsPlaying() const { return fPlaying; }
    // Holds playback: what is queued at now stays queued until Start is called with QueuedWhenHeld.
    void Hold(int64_t now);
    int64_t QueuedWhenHeld() const { return fHeldQueued; }
    // Not playing, nothing queued.
    void Stop();

    // frames were written at now.
    void Add(int64_t frames, int64_t now);
    // Frames written and not yet played at now (0 when not playing).
    int64_t Queued(int64_t now);
    // Frames the buffer has room for at now (the whole buffer when not playing).
    int64_t Room(int64_t now);
    // Nanoseconds from now until the buffer has room for frames (at most the whole buffer): 0 when it has.
    int64_t NanosecondsUntilRoom(int64_t frames, int64_t now);
    // When the next frame written will play: as the clock plays the frames queued, frame by frame (not by
    // the period steps of Queued); now when nothing is queued or the buffer is not playing.
    int64_t NextFrameNanoseconds(int64_t now);
    // How often the buffer ran dry while playing (what a card would report as an underrun), and the frames
    // of silence played meanwhile (up to the moment each was seen), so far.
    int32_t DryRuns() const { return fDryRuns; }
    int64_t SilentFrames() const { return fSilentFrames; }

private:
    // Frames the clock has played from the start up to now, and the whole periods of them.
    int64_t ClockFramesSinceStart(int64_t now) const;
    int64_t PlayedSinceStart(int64_t now) const;

    int32_t fRate;
    int32_t fBufferFrames;
    int32_t fPeriodFrames;
    bool fPlaying = false;
    int64_t fStart = 0;
    int64_t fQueuedAtStart = 0;
    int64_t fWrittenSinceStart = 0;
    int64_t fHeldQueued = 0;
    int32_t fDryRuns = 0;
    int64_t fSilentFrames = 0;
};

} // namespace vq::alsa
