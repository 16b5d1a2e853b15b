#pragma once

#include "framework/PLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PThread;

// The clock and the sleep of a timer thread. The system one reads SystemTimeMicros; tests drive their own.
class PTimerClock
{
public:
    virtual ~PTimerClock() = default;
    // µs of system time (since 1601). Any thread.
    virtual int64_t Now() = 0;
    // Sleeps micros, or less once Wake was called.
    virtual void Sleep(int64_t micros) = 0;
    // Ends a sleep in progress and makes every later one return at once: the timer is being destroyed.
    virtual void Wake() = 0;
};

using PTimerHandler = std::function<bool(int32_t fireCount)>;
using PTimerFunction = bool (*)(void* data, int32_t fireCount);

// Names one added timer. It stays safe to use after the timer is gone: it then names nothing.
struct PTimerHandle
{
    uint64_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    bool operator==(const PTimerHandle&) const = default;
};

// One timer, owned by the timer thread.
struct timer_data
{
    uint64_t serial = 0;
    int32_t id = 0;        // caller's code, usually a four-character constant ('help', 'chrd')
    PTimerHandler handler; // called when due, unless function is set
    PTimerFunction function = nullptr;
    void* data = nullptr;    // for function
    int64_t due = 0;         // µs of system time of the next firing; 0: inactive (listed, never fires)
    int64_t delay = 0;       // µs to the first firing
    int64_t period = 0;      // µs; 0 fires once
    int32_t repeatLimit = 0; // 0 repeats without end; -1 goes inactive after each firing; n > 0 removes it
                             // after n firings
    int32_t fireCount = 0;
    bool allowDuplicates = true; // false: an add is ignored while a timer of the same id is listed
};

// A timer thread with a list of timers. Each timer calls its function after a delay and then, with a period,
// again every period until the function returns false, its repeat limit is reached or it is removed.
//
// Callers never touch the list: they queue commands under a small lock and the timer thread applies them at
// its next pass. The thread wakes once per tick, fires every due timer and sleeps again, so firing is as
// precise as the tick, which starts at the constructor's value (at most 1,024 ms) and is lowered to suit the
// shortest delay or period ever listed. Due times are computed from the pass's own time, so late passes
// shift later firings instead of catching up.
//
// Timer functions run on the timer thread with no lock held. They may queue commands (their own removal
// included) but must not wait for the timer thread, nor destroy their PTimer.
class PTimer
{
public:
    static constexpr int64_t kMaxTick = 1024000;
    static constexpr int64_t kMinTick = 1000;

    // Starts the timer thread (below normal priority) with the given tick in µs: windows pass 1,024,000,
    // other users 256,000.
    explicit PTimer(int64_t tickMicros);
    // The same with the thread's clock supplied.
    PTimer(int64_t tickMicros, std::unique_ptr<PTimerClock> clock);
    // Stops the thread and waits until its current pass has ended: once this returns no timer function of
    // this object runs any more. Then deletes every timer and queued command.
    ~PTimer();
    PTimer(const PTimer&) = delete;
    PTimer& operator=(const PTimer&) = delete;

    // Queues a timer that first fires delay µs from now and then, with a period, every period µs; see the
    // class comment for the repeat limit. A negative period counts as 0.
    PTimerHandle AddTimer(PTimerHandler handler, int32_t id, int64_t delayMicros, int64_t periodMicros,
                          int32_t repeatLimit, bool allowDuplicates = true);
    PTimerHandle AddTimer(PTimerFunction function, void* data, int32_t id, int64_t delayMicros,
                          int64_t periodMicros, int32_t repeatLimit, bool allowDuplicates = true);

    void RemoveTimer(PTimerHandle timer);
    // Every timer with this id; -1 removes all.
    void RemoveTimers(int32_t id);
    void RemoveAllTimers() { RemoveTimers(-1); }
    // Due again (period, or delay when there is no period) from now; revives an inactive timer.
    void RestartTimer(PTimerHandle timer);
    void RestartTimers(int32_t id);
    // Inactive (listed, never fires) until restarted.
    void PauseTimer(PTimerHandle timer);
    void PauseTimers(int32_t id);
    // Takes effect from the next firing on.
    void SetTimersPeriod(int32_t id, int64_t periodMicros);

    // The thread's current sleep between passes, µs.
    int64_t Tick() const { return fTick.load(std::memory_order_acquire); }
    // Timers listed (applied commands only).
    int CountTimers();
    // Whether the timer thread has ended (only after destruction began, or when it could not be made).
    bool IsFinished() const { return fFinished.load(std::memory_order_acquire); }

    // The tick a delay or period asks for: the value itself when it is a power-of-two number of whole
    // milliseconds, otherwise the power of two (in ms) nearest to an eighth of it, ties going up.
    static int64_t TickCandidate(int64_t micros);

private:
    enum class CommandKind : int32_t
    {
        Add = 0,
        Remove = 1,
        RemoveById = 2,
        Restart = 3,
        RestartById = 4,
        Pause = 5,
        PauseById = 6,
        SetPeriodById = 8,
    };

    struct Command
    {
        CommandKind kind;
        std::unique_ptr<timer_data> timer; // Add
        uint64_t serial = 0;               // the kinds that name one timer
        int32_t id = 0;
        int64_t value = 0; // a time or a period
    };

    void Start();
    static uint32_t ThreadEntry(void* timer);
    void Loop();
    void Pass();
    void Fire(timer_data& timer, int64_t now);
    void Queue(Command command);
    PTimerHandle QueueAdd(std::unique_ptr<timer_data> timer);
    // Applies the queued commands in order and lowers the tick when the listed timers ask for less.
    void ApplyCommands();
    void Apply(Command& command);
    // The tick the listed timers ask for, never above kMaxTick.
    int64_t ComputeTick() const;
    template <typename Action> void ForEachMatching(const Command& command, Action action);

    std::unique_ptr<PTimerClock> fClock;
    std::atomic<int64_t> fTick;
    std::atomic<bool> fRunning{true};
    std::atomic<bool> fFinished{false};

    PLock fTimersLock;
    std::vector<std::unique_ptr<timer_data>> fTimers; // guarded by fTimersLock; in the order added

    std::mutex fCommandsMutex;
    std::vector<Command> fCommands; // guarded by fCommandsMutex
    std::atomic<uint64_t> fNextSerial{1};

    std::unique_ptr<PThread> fThread;
};
