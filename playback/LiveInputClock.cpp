#include "playback/LiveInputClock.h"

#include <algorithm>
#include <cmath>

void LiveInputClock::Publish(int64_t deviceMicros, int64_t deviceFrame, int32_t rate, int32_t latencyFrames)
{
    const uint32_t sequence = fSequence.load(std::memory_order_relaxed);
    fSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    fMicros.store(deviceMicros, std::memory_order_relaxed);
    fFrame.store(deviceFrame, std::memory_order_relaxed);
    fRate.store(rate, std::memory_order_relaxed);
    fLatency.store(rate > 0 ? std::max(latencyFrames, 0) : -1, std::memory_order_relaxed);
    fSequence.store(sequence + 2, std::memory_order_release);
}

void LiveInputClock::Clear()
{
    const uint32_t sequence = fSequence.load(std::memory_order_relaxed);
    fSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    fLatency.store(-1, std::memory_order_relaxed);
    fSequence.store(sequence + 2, std::memory_order_release);
}

bool LiveInputClock::Running() const
{
    return fLatency.load(std::memory_order_acquire) >= 0;
}

int64_t LiveInputClock::FrameOf(int64_t arrivalMicros, int64_t firstFrame, int64_t laterMicros) const
{
    if (arrivalMicros < 0) return firstFrame;
    int64_t micros = 0;
    int64_t frame = 0;
    int32_t rate = 0;
    int32_t latency = -1;
    for (;;)
    {
        const uint32_t before = fSequence.load(std::memory_order_acquire);
        micros = fMicros.load(std::memory_order_relaxed);
        frame = fFrame.load(std::memory_order_relaxed);
        rate = fRate.load(std::memory_order_relaxed);
        latency = fLatency.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && fSequence.load(std::memory_order_relaxed) == before) break;
    }
    if (latency < 0 || rate <= 0) return firstFrame;
    const int64_t later = std::max<int64_t>(laterMicros, 0);
    const auto since =
        static_cast<int64_t>(std::llround(static_cast<double>(arrivalMicros + later - micros) * rate / 1e6));
    const auto laterFrames = static_cast<int64_t>(std::llround(static_cast<double>(later) * rate / 1e6));
    // Input stamped for the period under way (JACK's stamps run up to a period ahead of the moment they
    // are delivered) lands up to about three periods past firstFrame; a clock left over from a device that
    // stopped could put it seconds away. So no later than two latencies (four periods) on, and the delay
    // asked for.
    return std::clamp(frame + since + latency, firstFrame, firstFrame + 2 * int64_t{latency} + laterFrames);
}
