#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// The MIDI output's clock: a thread that wakes every millisecond on CLOCK_MONOTONIC at absolute times (so
// late wake-ups do not add up), the first time 100 ms after the start, and runs the tick on each wake-up. It
// asks for FIFO scheduling and, refused, runs at the priority it has. After a stall it goes on from the
// current time rather than running the missed ticks in a burst.
namespace vq::midi
{

class MidiTimer
{
public:
    using Tick = std::function<void()>;

    static constexpr int64_t kPeriodNanos = 1000000;
    static constexpr int64_t kFirstTickNanos = 100000000;
    // Below the audio render thread's: a late MIDI tick costs less than an audio drop-out.
    static constexpr int kRealTimePriority = 60;

    MidiTimer() = default;
    ~MidiTimer() { Stop(); }
    MidiTimer(const MidiTimer&) = delete;
    MidiTimer& operator=(const MidiTimer&) = delete;

    // False when the thread could not be made (or the timer already runs).
    bool Start(Tick tick);
    // Returns once the thread has ended: no tick runs after it. Not from within a tick.
    void Stop();

    bool Running() const { return fThread.joinable(); }
    // Whether the thread got FIFO scheduling; meaningful once the first tick has run.
    bool RealTime() const { return fRealTime.load(std::memory_order_acquire); }
    uint64_t TickCount() const { return fTicks.load(std::memory_order_acquire); }

private:
    void Run();

    Tick fTick;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fRealTime{false};
    std::atomic<uint64_t> fTicks{0};
};

} // namespace vq::midi
