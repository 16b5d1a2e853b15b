#include "platform/midi/AlsaSeqInputClock.h"

#include <algorithm>

namespace vq::midi
{

void AlsaSeqInputClock::Start(int64_t queueMicros, int64_t readMicros)
{
    fQueueStart = queueMicros;
    fReadStart = readMicros;
    fLastMicros = 0;
}

bool AlsaSeqInputClock::Stamped(const snd_seq_event_t& event, int queue) const
{
    return queue >= 0 && fQueueStart >= 0 && event.queue == queue &&
           (event.flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL;
}

int64_t AlsaSeqInputClock::ArrivalMicrosOf(const snd_seq_event_t& event, int queue, int64_t readMicros) const
{
    return Stamped(event, queue) ? Micros(event.time.time) - fQueueStart + fReadStart : readMicros;
}

uint32_t AlsaSeqInputClock::MillisOf(const snd_seq_event_t& event, int queue, int64_t readMicros)
{
    const bool stamped = Stamped(event, queue);
    int64_t micros = stamped ? Micros(event.time.time) - fQueueStart : readMicros - fReadStart;
    // Stamped before the start (an event queued before it), or before the last one: no earlier than that.
    micros = std::max(micros, fLastMicros);
    fLastMicros = micros;
    return static_cast<uint32_t>(micros / 1000);
}

} // namespace vq::midi
