#pragma once

#include <atomic>
#include <cstdint>

// Where live input with a time stamp plays on the synthesiser's clock. The audio thread tells, before each
// block it renders, which synthesiser frame the device began playing when (on the monotonic clock), and how
// long after its arrival input is to be heard; any delivering thread then turns an arrival into a frame.
// Played a constant delay after their arrival, the notes of one period keep their distances instead of all
// sounding at the next block's start.
//
// Threads. One audio thread publishes, any number of threads read; neither waits for the other for longer
// than a publish takes (a sequence count around the values).
class LiveInputClock
{
public:
    // Audio thread: the device began playing deviceFrame at deviceMicros, at rate frames a second, and input
    // is heard latencyFrames after it arrived (a period for its delivery and what the output renders ahead
    // of the device).
    void Publish(int64_t deviceMicros, int64_t deviceFrame, int32_t rate, int32_t latencyFrames);
    // No device plays in real time any more (stopped, or rendering to a file): input plays at once.
    void Clear();
    bool Running() const;

    // Any thread: the frame at which input that arrived at arrivalMicros plays; firstFrame is the earliest
    // frame not rendered yet. Input without a stamp (arrivalMicros < 0), or with no device clock, plays at
    // firstFrame, as does input too old for its frame to come again; nothing plays later than two latencies
    // after firstFrame. laterMicros delays stamped input further, and the latest frame with it: input whose
    // moment is known only some time after it arrived (the audio input's notes, once the pitch tracker has
    // heard enough of them) keeps its distances to the input around it when that delay covers the wait.
    int64_t FrameOf(int64_t arrivalMicros, int64_t firstFrame, int64_t laterMicros = 0) const;

private:
    std::atomic<uint32_t> fSequence{0}; // odd while a publish writes
    std::atomic<int64_t> fMicros{0};
    std::atomic<int64_t> fFrame{0};
    std::atomic<int32_t> fRate{0};
    std::atomic<int32_t> fLatency{-1}; // negative: no device clock
};
