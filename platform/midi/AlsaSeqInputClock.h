#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>

namespace vq::midi
{

// The time of an incoming sequencer event in milliseconds since its input started. An event stamped by the
// sequencer with the real time of our input queue (the time it arrived at the sequencer) keeps that time;
// any other event (no stamp, a tick stamp, another queue's) is timed when it is read. Times never go back:
// an event stamped before the one delivered last gets that one's time.
class AlsaSeqInputClock
{
public:
    // At the input's start: the queue's real time then (µs; negative when the queue could not be read or
    // there is none), and the reading clock's (µs).
    void Start(int64_t queueMicros, int64_t readMicros);
    // The event's time; queue is our input queue (negative: none), readMicros the reading clock's time now.
    uint32_t MillisOf(const snd_seq_event_t& event, int queue, int64_t readMicros);
    // When the event arrived on the reading clock (µs): a stamped one's stamp moved by what the two clocks
    // read at the start; any other at its reading, readMicros (the reader waits on the sequencer's input
    // and reads an event as it comes, so that its reading is its arrival but for the reader's wake-up).
    int64_t ArrivalMicrosOf(const snd_seq_event_t& event, int queue, int64_t readMicros) const;

    static int64_t Micros(const snd_seq_real_time_t& time)
    {
        return static_cast<int64_t>(time.tv_sec) * 1000000 + static_cast<int64_t>(time.tv_nsec) / 1000;
    }

private:
    bool Stamped(const snd_seq_event_t& event, int queue) const;

    int64_t fQueueStart = -1;
    int64_t fReadStart = 0;
    int64_t fLastMicros = 0;
};

} // namespace vq::midi
