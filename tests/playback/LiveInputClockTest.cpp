// Live input with a time stamp plays a constant delay after its arrival on the device's clock: its frame
// follows from the device's last published period, never before the first frame not rendered yet and never
// far beyond it; input without a stamp or without a device clock plays at once.
#include "playback/LiveInputClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace live_input_clock_test
{
namespace
{

constexpr int32_t kRate = 48000;
constexpr int32_t kPeriod = 256;
// The device began playing frame 10,000 at 5 s; input is heard two periods after it arrived (one for its
// delivery, one the output renders ahead).
constexpr int64_t kDeviceMicros = 5'000'000;
constexpr int64_t kDeviceFrame = 10'000;
// 256 frames at 48 kHz.
constexpr int64_t kPeriodMicros = 5'333;

TEST(LiveInputClock, AStampedArrivalPlaysTheLatencyLaterOnTheDevicesClock)
{
    LiveInputClock clock;
    clock.Publish(kDeviceMicros, kDeviceFrame, kRate, 2 * kPeriod);
    ASSERT_TRUE(clock.Running());
    // The block being rendered starts a period after the device's frame.
    const int64_t first = kDeviceFrame + kPeriod;
    struct Case
    {
        const char* what;
        int64_t arrival;
        int64_t frame;
    };
    const Case cases[] = {
        {"arrived as the device began its frame", kDeviceMicros, kDeviceFrame + 2 * kPeriod},
        {"a millisecond later: 48 frames later", kDeviceMicros + 1'000, kDeviceFrame + 2 * kPeriod + 48},
        {"in the period before: its frame lies in the block being rendered", kDeviceMicros - 2'000,
         kDeviceFrame + 2 * kPeriod - 96},
        // JACK stamps a period's input with its frame in the period under way, ahead of its delivery.
        {"stamped for the next period", kDeviceMicros + kPeriodMicros + 2'000,
         kDeviceFrame + 3 * kPeriod + 96},
        {"too old for its frame: at once", kDeviceMicros - 40'000, first},
        {"far in the future: two latencies on", kDeviceMicros + 1'000'000, first + 4 * kPeriod},
        {"no stamp: at once", -1, first},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clock.FrameOf(c.arrival, first), c.frame);
    }
}

// Input known only some time after it arrived (the audio input's notes, found by the pitch tracker) asks for
// that much more delay: it keeps its distances however late within that delay it is delivered, beyond the
// two latencies that bound other stamped input, and only what comes later than the delay plays at once.
TEST(LiveInputClock, ALaterDelayMovesTheFrameAndTheBoundByItsFrames)
{
    LiveInputClock clock;
    clock.Publish(kDeviceMicros, kDeviceFrame, kRate, 2 * kPeriod);
    constexpr int64_t kLater = 75'000; // 3,600 frames
    const int64_t first = kDeviceFrame + kPeriod;
    struct Case
    {
        const char* what;
        int64_t arrival;
        int64_t frame;
    };
    const Case cases[] = {
        {"arrived 60 ms before the device's frame", kDeviceMicros - 60'000,
         kDeviceFrame + 2 * kPeriod + 3'600 - 2'880},
        {"a millisecond after that", kDeviceMicros - 59'000, kDeviceFrame + 2 * kPeriod + 3'600 - 2'832},
        {"arrived 90 ms before: later than the delay covers, at once", kDeviceMicros - 90'000, first},
        {"far in the future: two latencies and the delay on", kDeviceMicros + 1'000'000,
         first + 4 * kPeriod + 3'600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clock.FrameOf(c.arrival, first, kLater), c.frame);
    }
    EXPECT_EQ(clock.FrameOf(kDeviceMicros - 60'000, first), first) << "without the delay: at once";
    EXPECT_EQ(clock.FrameOf(-1, first, kLater), first) << "no stamp: at once, whatever the delay";
}

TEST(LiveInputClock, WithoutADeviceClockOrFromAStaleOneInputIsNotHeldBack)
{
    LiveInputClock clock;
    EXPECT_FALSE(clock.Running());
    EXPECT_EQ(clock.FrameOf(kDeviceMicros, 777), 777) << "nothing published yet";

    // A device that stopped a minute ago left its clock: input is kept within two latencies.
    clock.Publish(kDeviceMicros, kDeviceFrame, kRate, 2 * kPeriod);
    const int64_t minuteLater = kDeviceMicros + 60'000'000;
    EXPECT_EQ(clock.FrameOf(minuteLater, kDeviceFrame), kDeviceFrame + 4 * kPeriod);

    // Rendering to a file: at once again.
    clock.Clear();
    EXPECT_FALSE(clock.Running());
    EXPECT_EQ(clock.FrameOf(kDeviceMicros, 777), 777);
    clock.Publish(kDeviceMicros, kDeviceFrame, 0, 2 * kPeriod);
    EXPECT_FALSE(clock.Running()) << "a device without a rate keeps no clock";
}

// A reader never takes the values of two publishes together: every publish here maps the time t to the
// frame t + 5 (the first to t), so a mixed reading lands elsewhere.
TEST(LiveInputClock, AReaderNeverMixesTwoPublishes)
{
    constexpr int64_t kLatency = 1'000'000;
    constexpr int64_t kAt = 1'000'000'000;
    LiveInputClock clock;
    clock.Publish(0, 0, 1'000'000, kLatency); // a frame a microsecond
    std::atomic<bool> stop{false};
    std::thread publisher(
        [&]
        {
            for (int64_t i = 1; !stop.load(); ++i)
                clock.Publish(i * 1'000, i * 1'000 + 5, 1'000'000, kLatency);
        });
    int64_t wrong = 0;
    for (int32_t i = 0; i < 200'000; ++i)
    {
        const int64_t frame = clock.FrameOf(kAt, kAt) - kLatency;
        if (frame != kAt + 5 && frame != kAt) ++wrong;
    }
    stop.store(true);
    publisher.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace live_input_clock_test
