#include "platform/audio/ClockPacedCapture.h"

#include <gtest/gtest.h>

using vq::alsa::ClockPacedCapture;

namespace
{
constexpr int64_t kCaptureMillisecond = 1'000'000;
constexpr int64_t kCaptureSecond = 1'000'000'000;
} // namespace

// The buffer fills at the rate by the clock, a whole period at a time, never holds more than a buffer, and
// tells a reader how long to wait for frames to the nanosecond: a wait of that long finds them, one
// nanosecond less does not.
TEST(ClockPacedCapture, FillsAtTheRateAndNamesTheWaitForFrames)
{
    struct Case
    {
        int32_t rate;
        int32_t buffer;
        int32_t period;
        int64_t waitingAtStart;
        int64_t wanted;    // frames asked for
        int64_t after;     // nanoseconds after the start
        int64_t available; // the frames waiting then
    };
    const Case cases[] = {
        {48000, 960, 480, 0, 480, 0, 0},                                // nothing at the start
        {48000, 960, 480, 0, 480, 10 * kCaptureMillisecond, 480},       // 10 ms record a period
        {48000, 960, 480, 0, 480, 10 * kCaptureMillisecond - 30000, 0}, // 478 frames are no whole period
        {48000, 960, 480, 5000, 480, 0, 960},                           // more than fits is a full buffer
        {44100, 1024, 256, 0, 256, kCaptureSecond, 1024},               // a second unread: one buffer waits
        {44100, 1024, 1, 100, 256, 5 * kCaptureMillisecond, 100 + 220}, // frame by frame
        {44100, 1024, 256, 0, 300, 5 * kCaptureMillisecond, 0},         // 220 frames: no whole period yet
        {384000, 8192, 1024, 0, 8192, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, buffer " << c.buffer << ", period " << c.period
                                        << ", after " << c.after);
        const int64_t start = 7 * kCaptureSecond + 123;
        ClockPacedCapture capture(c.rate, c.buffer, c.period);
        EXPECT_EQ(capture.Available(start), 0) << "not recording: nothing";
        EXPECT_EQ(capture.NanosecondsUntilAvailable(1, start), -1) << "not recording: nothing comes";
        capture.Start(start, c.waitingAtStart);
        EXPECT_EQ(capture.Available(start + c.after), c.available);

        ClockPacedCapture fresh(c.rate, c.buffer, c.period);
        fresh.Start(start, c.waitingAtStart);
        const int64_t wait = fresh.NanosecondsUntilAvailable(c.wanted, start);
        if (fresh.Available(start) >= c.wanted)
        {
            EXPECT_EQ(wait, 0);
            continue;
        }
        ASSERT_GT(wait, 0);
        EXPECT_LT(fresh.Available(start + wait - 1), c.wanted);
        EXPECT_GE(fresh.Available(start + wait), c.wanted);
    }
}

// A reader that waits and reads what is there reads what the clock recorded, to a period, whatever the
// size of its reads; one that falls a buffer behind finds a buffer and goes on from there, without a burst.
TEST(ClockPacedCapture, AReaderThatWaitsReadsWhatTheClockRecorded)
{
    for (const int64_t piece : {int64_t{64}, int64_t{256}, int64_t{1000}})
    {
        SCOPED_TRACE(piece);
        ClockPacedCapture capture(44100, 1024, 256);
        int64_t now = 3 * kCaptureSecond;
        capture.Start(now);
        const int64_t end = now + 10 * kCaptureSecond;
        int64_t read = 0;
        while (now < end)
        {
            const int64_t wait = capture.NanosecondsUntilAvailable(std::min<int64_t>(piece, 256), now);
            ASSERT_GE(wait, 0);
            now += wait;
            const int64_t taken = std::min(piece, capture.Available(now));
            ASSERT_GT(taken, 0);
            capture.Take(taken, now);
            read += taken;
        }
        EXPECT_LE(read, 441000 + 256);
        EXPECT_GE(read, 441000 - 256 - piece);
    }

    ClockPacedCapture late(48000, 960, 480);
    late.Start(0);
    EXPECT_EQ(late.Available(kCaptureSecond), 960) << "a second unread: the oldest frames are gone";
    late.Take(960, kCaptureSecond);
    EXPECT_EQ(late.Available(kCaptureSecond), 0) << "and nothing more than the buffer was kept";
    EXPECT_EQ(late.Available(kCaptureSecond + 10 * kCaptureMillisecond), 480);
    late.Take(5000, kCaptureSecond + 10 * kCaptureMillisecond);
    EXPECT_EQ(late.Available(kCaptureSecond + 10 * kCaptureMillisecond), 0) << "no more taken than there was";
    // A day in at the highest rate, the arithmetic holds.
    ClockPacedCapture day(384000, 4096, 1);
    day.Start(0);
    day.Take(4096, 86400 * kCaptureSecond);
    EXPECT_EQ(day.Available(86400 * kCaptureSecond + kCaptureSecond / 384000 * 10 + 100), 10);
}

// A held capture keeps what waited and brings nothing more until it records again.
TEST(ClockPacedCapture, HoldKeepsWhatWaitedAndBringsNothing)
{
    ClockPacedCapture capture(48000, 4800, 1);
    capture.Start(0);
    capture.Hold(20 * kCaptureMillisecond);
    EXPECT_EQ(capture.WaitingWhenHeld(), 960);
    EXPECT_FALSE(capture.IsRecording());
    EXPECT_EQ(capture.Available(kCaptureSecond), 0);
    EXPECT_EQ(capture.NanosecondsUntilAvailable(1, kCaptureSecond), -1);
    capture.Start(kCaptureSecond, capture.WaitingWhenHeld());
    EXPECT_EQ(capture.Available(kCaptureSecond), 960);
    EXPECT_EQ(capture.Available(kCaptureSecond + 10 * kCaptureMillisecond), 960 + 480);
}
