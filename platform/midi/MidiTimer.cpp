/*
 * Start hands the tick to a new thread in Run, which sleeps to each deadline through SleepUntil,
 * calls the tick and moves the deadline on by one period. fStop carries the request to end: Stop
 * sets it and joins, and Run looks at it before and after each sleep.
 */
#include "platform/midi/MidiTimer.h"

#include "platform/os/RealTimeScheduling.h"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace vq::midi
{
namespace
{
void AddNanos(timespec& time, int64_t nanos)
{
    // 999999999 ns plus 5000000 makes 1004999999: one second is carried and 4999999 ns stay. nanos
    // must not be negative, or tv_nsec could end below zero.
    const int64_t total = static_cast<int64_t>(time.tv_nsec) + nanos;
    time.tv_sec += static_cast<time_t>(total / 1000000000);
    time.tv_nsec = static_cast<long>(total % 1000000000);
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Sleeps until the absolute time, or at most until a stop is asked for: the wait is cut into slices so that
// Stop never waits the whole first 100 ms.
void SleepUntil(const timespec& until, const std::atomic<bool>& stop)
{
    constexpr int64_t kSliceNanos = 5000000;
    for (;;)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec slice = now;
        AddNanos(slice, kSliceNanos);
        const timespec& target = Before(until, slice) ? until : slice;
        // The target is absolute, so sleeping again after a signal does not lengthen the wait.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR)
        {
        }
        // target refers to until only in the last slice, so comparing addresses tells whether the
        // deadline itself was reached.
        if (&target == &until || stop.load(std::memory_order_acquire)) return;
    }
}
} // namespace

bool MidiTimer::Start(Tick tick)
{
    if (fThread.joinable() || !tick) return false;
    fTick = std::move(tick);
    // Cleared before the thread exists; left set by an earlier Stop, it would end the new Run at
    // once.
    fStop.store(false, std::memory_order_release);
    try
    {
        fThread = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void MidiTimer::Stop()
{
    if (!fThread.joinable()) return;
    fStop.store(true, std::memory_order_release);
    fThread.join();
}

void MidiTimer::Run()
{
    fRealTime.store(vq::os::TryRealTimeScheduling(kRealTimePriority), std::memory_order_release);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    AddNanos(next, kFirstTickNanos);
    while (!fStop.load(std::memory_order_acquire))
    {
        SleepUntil(next, fStop);
        if (fStop.load(std::memory_order_acquire)) break;
        fTick();
        fTicks.fetch_add(1, std::memory_order_acq_rel);
        AddNanos(next, kPeriodNanos);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // With next at 11 ms and the clock at 13.5, next becomes 13.5 and one tick follows
        // directly.
        if (Before(next, now)) next = now;
    }
}

} // namespace vq::midi
