#include "platform/audio/ClockPacedBuffer.h"

#include <gtest/gtest.h>

using vq::alsa::ClockPacedBuffer;

namespace
{
constexpr int64_t kPacedMillisecond = 1'000'000;
constexpr int64_t kPacedSecond = 1'000'000'000;
} // namespace

// The buffer drains at the rate by the clock, a whole period at a time, holds no more than it can, and tells
// a writer how long to wait for room to the nanosecond: a wait of that long finds the room, one nanosecond
// less does not.
TEST(ClockPacedBuffer, DrainsAtTheRateAndNamesTheWaitForRoom)
{
    struct Case
    {
        int32_t rate;
        int32_t buffer;
        int32_t period;
        int64_t queuedAtStart;
        int64_t wanted; // room asked for
        int64_t after;  // nanoseconds after the start
        int64_t room;   // the room then
    };
    const Case cases[] = {
        {48000, 960, 480, 960, 480, 0, 0},                              // a full buffer at the start
        {48000, 960, 480, 960, 480, 10 * kPacedMillisecond, 480},       // 10 ms play a period
        {48000, 960, 480, 960, 480, 10 * kPacedMillisecond - 30000, 0}, // 478 frames are no whole period
        {48000, 960, 480, 5000, 480, 0, 0},                             // more than fits is a full buffer
        {44100, 1024, 256, 1024, 256, kPacedSecond / 3, 1024},        // drained and started again from empty
        {44100, 1024, 1, 512, 256, 5 * kPacedMillisecond, 512 + 220}, // frame by frame
        {44100, 1024, 256, 512, 300, 5 * kPacedMillisecond, 512},     // 220 frames: no whole period yet
        {384000, 8192, 1024, 8192, 8192, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, buffer " << c.buffer << ", period " << c.period
                                        << ", after " << c.after);
        ClockPacedBuffer buffer(c.rate, c.buffer, c.period);
        EXPECT_EQ(buffer.Room(0), c.buffer) << "not playing: all room";
        const int64_t start = 7 * kPacedSecond + 123;
        buffer.Start(start, c.queuedAtStart);
        EXPECT_EQ(buffer.Room(start + c.after), c.room);

        ClockPacedBuffer fresh(c.rate, c.buffer, c.period);
        fresh.Start(start, c.queuedAtStart);
        const int64_t wait = fresh.NanosecondsUntilRoom(c.wanted, start);
        if (fresh.Room(start) >= c.wanted)
        {
            EXPECT_EQ(wait, 0);
            continue;
        }
        ASSERT_GT(wait, 0);
        EXPECT_LT(fresh.Room(start + wait - 1), c.wanted);
        EXPECT_GE(fresh.Room(start + wait), c.wanted);
    }
}

// A writer that keeps the buffer full through a long run writes what the clock played, to a period and a
// write, whatever the size of its writes, and the arithmetic holds a day in at the highest rate.
TEST(ClockPacedBuffer, AWriterThatWaitsWritesWhatTheClockPlayed)
{
    for (const int64_t writeFrames : {int64_t{1}, int64_t{441}, int64_t{1024}})
    {
        SCOPED_TRACE(writeFrames);
        ClockPacedBuffer buffer(44100, 1024, 256);
        buffer.Start(0, 1024);
        int64_t now = 0;
        int64_t written = 0;
        while (now < 3 * kPacedSecond)
        {
            now += buffer.NanosecondsUntilRoom(writeFrames, now);
            ASSERT_GE(buffer.Room(now), writeFrames);
            buffer.Add(writeFrames, now);
            written += writeFrames;
        }
        // Three seconds played and the buffer full again, within a period and one write.
        EXPECT_LE(written, 3 * 44100 + writeFrames);
        EXPECT_GE(written, 3 * 44100 - 256 - writeFrames);
    }

    // A day's worth written at once: nanoseconds times the rate no longer fit 64 bits then.
    ClockPacedBuffer late(384000, 4096, 1);
    const int64_t day = 86400 * kPacedSecond;
    late.Start(0, 4096);
    late.Add(int64_t{86400} * 384000, 0);
    EXPECT_EQ(late.Queued(day), 4096);
    EXPECT_EQ(late.Queued(day + 5 * kPacedMillisecond), 4096 - 1920);
}

// Held, the buffer keeps what it had queued; resumed, it plays that on from the resume. Stopped, it is empty.
TEST(ClockPacedBuffer, HoldKeepsTheQueueAndStopEmptiesIt)
{
    ClockPacedBuffer buffer(48000, 4800, 1);
    buffer.Start(0, 4800);
    buffer.Hold(50 * kPacedMillisecond); // 2400 frames played
    EXPECT_FALSE(buffer.IsPlaying());
    EXPECT_EQ(buffer.QueuedWhenHeld(), 2400);
    buffer.Start(10 * kPacedSecond, buffer.QueuedWhenHeld());
    EXPECT_EQ(buffer.Queued(10 * kPacedSecond + 25 * kPacedMillisecond), 1200);
    buffer.Add(100, 10 * kPacedSecond + 25 * kPacedMillisecond);
    EXPECT_EQ(buffer.Queued(10 * kPacedSecond + 25 * kPacedMillisecond), 1300);
    buffer.Stop();
    EXPECT_EQ(buffer.Queued(10 * kPacedSecond + 25 * kPacedMillisecond), 0);
    EXPECT_EQ(buffer.Room(10 * kPacedSecond + 25 * kPacedMillisecond), 4800);

    EXPECT_EQ(buffer.DryRuns(), 0) << "held and stopped, it never ran dry";

    // Frames written after the buffer ran dry count from the moment it was seen dry; the dry run is counted
    // once, as a card's underrun, and a buffer started empty that nothing was written to never ran dry.
    ClockPacedBuffer dry(48000, 960, 1);
    dry.Start(0, 480);
    dry.Add(480, kPacedSecond);
    EXPECT_EQ(dry.DryRuns(), 1);
    EXPECT_EQ(dry.SilentFrames(), 48000 - 480)
        << "the second played from the 480 frames queued, then silence";
    EXPECT_EQ(dry.Queued(kPacedSecond), 480);
    EXPECT_EQ(dry.Queued(kPacedSecond + 5 * kPacedMillisecond), 240);
    EXPECT_EQ(dry.Queued(2 * kPacedSecond), 0);
    EXPECT_EQ(dry.Room(3 * kPacedSecond), 960);
    EXPECT_EQ(dry.DryRuns(), 2);
    EXPECT_EQ(dry.SilentFrames(), 48000 - 480 + 48000 - 480);
    ClockPacedBuffer empty(48000, 960, 1);
    empty.Start(0, 0);
    EXPECT_EQ(empty.Queued(kPacedSecond), 0);
    EXPECT_EQ(empty.Room(2 * kPacedSecond), 960);
    EXPECT_EQ(empty.DryRuns(), 0);
}

// The next frame written plays when the clock has played what is queued, to the frame, though the buffer's
// room moves a period at a time: a writer stamping each block by it sees blocks follow each other without a
// step wherever it writes in a period. A buffer that ran dry plays the next frame at once, the silence later
// than the end of what was written; one not playing, at once.
TEST(ClockPacedBuffer, NamesWhenTheNextFrameWrittenPlays)
{
    ClockPacedBuffer buffer(48000, 1920, 480);
    EXPECT_EQ(buffer.NextFrameNanoseconds(7 * kPacedSecond), 7 * kPacedSecond) << "not playing";
    buffer.Start(kPacedSecond, 960);
    EXPECT_EQ(buffer.NextFrameNanoseconds(kPacedSecond), kPacedSecond + 20 * kPacedMillisecond);
    // 3 ms in, the room has not moved (a period is 10 ms); the time of the next frame is the same.
    EXPECT_EQ(buffer.NextFrameNanoseconds(kPacedSecond + 3 * kPacedMillisecond),
              kPacedSecond + 20 * kPacedMillisecond);
    buffer.Add(480, kPacedSecond + 13 * kPacedMillisecond);
    EXPECT_EQ(buffer.NextFrameNanoseconds(kPacedSecond + 13 * kPacedMillisecond),
              kPacedSecond + 30 * kPacedMillisecond);
    // An odd rate: no rounding drift from whole seconds on.
    ClockPacedBuffer odd(44100, 4410, 441);
    odd.Start(0, 0);
    odd.Add(4410, 0);
    EXPECT_EQ(odd.NextFrameNanoseconds(0), 100 * kPacedMillisecond);

    // Held up past the buffer: 60 ms after the last frame, the next one plays at once.
    const int64_t late = kPacedSecond + 90 * kPacedMillisecond;
    EXPECT_EQ(buffer.NextFrameNanoseconds(late), late);
    EXPECT_EQ(buffer.DryRuns(), 1);
    EXPECT_EQ(buffer.SilentFrames(), 48000 * 60 / 1000);
    buffer.Add(480, late);
    EXPECT_EQ(buffer.NextFrameNanoseconds(late + kPacedMillisecond), late + 10 * kPacedMillisecond);
}
