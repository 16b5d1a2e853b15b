// Incoming sequencer events keep the time the sequencer stamped them with (the input queue's real time as
// they arrived), however late the reader gets to them; events without that stamp are timed at reading, and
// no event is timed before the one delivered ahead of it. Live play reads the stamp as the moment of arrival
// on the reading clock, and an event without one as arrived when it was read.
#include "platform/midi/AlsaSeqInputClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace alsa_seq_input_clock_test
{
namespace
{

constexpr int kQueue = 3;

snd_seq_event_t Event(unsigned char queue, unsigned char stampKind, int64_t micros)
{
    snd_seq_event_t event{};
    event.type = SND_SEQ_EVENT_NOTEON;
    event.queue = queue;
    event.flags = stampKind;
    event.time.time.tv_sec = static_cast<unsigned int>(micros / 1000000);
    event.time.time.tv_nsec = static_cast<unsigned int>(micros % 1000000) * 1000;
    return event;
}

TEST(AlsaSeqInputClock, StampedEventsKeepTheirQueueTimeAndOthersAreTimedAtReading)
{
    struct step
    {
        const char* what;
        snd_seq_event_t event;
        int64_t readMicros; // the reading clock when the reader takes the event
        uint32_t millis;
        int64_t arrival; // on the reading clock, for live play
    };
    // The input starts at queue time 10 s, reading clock 500 s.
    const step steps[] = {
        {"stamped, read 40 ms late", Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 10'250'000), 500'290'000, 250,
         500'250'000},
        {"stamped, read in a burst with it", Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 10'262'500), 500'290'000,
         262, 500'262'500},
        {"no stamp (direct)", Event(SND_SEQ_QUEUE_DIRECT, SND_SEQ_TIME_STAMP_REAL, 0), 500'400'000, 400,
         500'400'000},
        {"another queue's stamp", Event(kQueue + 1, SND_SEQ_TIME_STAMP_REAL, 99'000'000), 500'450'000, 450,
         500'450'000},
        {"a tick stamp", Event(kQueue, SND_SEQ_TIME_STAMP_TICK, 10'900'000), 500'500'000, 500, 500'500'000},
        // The recording keeps its order; live play goes by the stamp.
        {"stamped before the last one", Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 10'300'000), 500'520'000, 500,
         500'300'000},
        {"stamped again after it", Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 10'610'000), 500'700'000, 610,
         500'610'000},
    };
    vq::midi::AlsaSeqInputClock clock;
    clock.Start(10'000'000, 500'000'000);
    for (const step& s : steps)
    {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(clock.ArrivalMicrosOf(s.event, kQueue, s.readMicros), s.arrival);
        EXPECT_EQ(clock.MillisOf(s.event, kQueue, s.readMicros), s.millis);
    }
}

TEST(AlsaSeqInputClock, WithoutAQueueOrBeforeTheStartTimesNeverGoBelowZero)
{
    vq::midi::AlsaSeqInputClock noQueue;
    noQueue.Start(-1, 1'000'000);
    const snd_seq_event_t stamped = Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 5'000'000);
    EXPECT_EQ(noQueue.MillisOf(stamped, -1, 1'030'000), 30u) << "no queue: timed at reading";
    EXPECT_EQ(noQueue.ArrivalMicrosOf(stamped, -1, 1'030'000), 1'030'000) << "no queue: arrived at reading";

    vq::midi::AlsaSeqInputClock clock;
    clock.Start(10'000'000, 0);
    // Sent before the input started and read after: at its start, not a huge wrapped time.
    EXPECT_EQ(clock.MillisOf(Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 9'000'000), kQueue, 20'000), 0u);
    // A restart counts from the new start.
    clock.Start(12'000'000, 0);
    EXPECT_EQ(clock.MillisOf(Event(kQueue, SND_SEQ_TIME_STAMP_REAL, 12'005'000), kQueue, 9'000), 5u);
}

} // namespace
} // namespace alsa_seq_input_clock_test
