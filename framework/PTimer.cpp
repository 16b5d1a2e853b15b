#include "framework/PTimer.h"

#include "framework/PThread.h"
#include "platform/os/SystemTime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace
{

class SystemTimerClock final : public PTimerClock
{
public:
    int64_t Now() override { return vq::os::SystemTimeMicros(); }

    // An interruptible sleep: destruction does not have to sit out a tick of up to a second.
    void Sleep(int64_t micros) override
    {
        std::unique_lock lock(fMutex);
        fWoken.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(micros, 0)),
                        [this] { return fAwake; });
    }

    void Wake() override
    {
        {
            std::lock_guard lock(fMutex);
            fAwake = true;
        }
        fWoken.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fWoken;
    bool fAwake = false; // guarded by fMutex
};

constexpr bool IsPowerOfTwo(int64_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

PTimer::PTimer(int64_t tickMicros) : PTimer(tickMicros, std::make_unique<SystemTimerClock>()) {}

PTimer::PTimer(int64_t tickMicros, std::unique_ptr<PTimerClock> clock)
    : fClock(clock ? std::move(clock) : std::make_unique<SystemTimerClock>()),
      fTick(std::clamp(tickMicros, kMinTick, kMaxTick))
{
    Start();
}

PTimer::~PTimer()
{
    fRunning.store(false, std::memory_order_release);
    fClock->Wake();
    if (fThread) fThread->Wait();
    // The thread has ended: the timers, their handlers and the queued commands go with the members.
}

void PTimer::Start()
{
    auto thread = std::make_unique<PThread>();
    if (thread->Create("PTimer", &PTimer::ThreadEntry, kThreadLevelBelowNormal, this) != 0 ||
        thread->Resume() != 0)
    {
        // No thread: nothing ever fires. Commands still queue, and destruction frees them.
        fFinished.store(true, std::memory_order_release);
        return;
    }
    fThread = std::move(thread);
}

uint32_t PTimer::ThreadEntry(void* timer)
{
    static_cast<PTimer*>(timer)->Loop();
    return 0;
}

void PTimer::Loop()
{
    while (fRunning.load(std::memory_order_acquire))
    {
        Pass();
        if (!fRunning.load(std::memory_order_acquire)) break;
        fClock->Sleep(Tick());
    }
    fFinished.store(true, std::memory_order_release);
}

void PTimer::Pass()
{
    const int64_t now = fClock->Now();
    std::vector<timer_data*> due;
    {
        PAutoLock lock(fTimersLock);
        if (!lock) return; // commands wait for the next pass
        ApplyCommands();
        for (const std::unique_ptr<timer_data>& timer : fTimers)
            if (timer->due != 0 && now >= timer->due) due.push_back(timer.get());
    }
    // Only this thread changes the list, and it does so in ApplyCommands: the collected timers stay alive.
    for (timer_data* timer : due)
        Fire(*timer, now);
    PAutoLock lock(fTimersLock);
    if (lock) ApplyCommands();
}

void PTimer::Fire(timer_data& timer, int64_t now)
{
    const auto remove = [&] { Queue(Command{CommandKind::Remove, nullptr, timer.serial}); };
    bool again = false;
    if (timer.function != nullptr)
        again = timer.function(timer.data, timer.fireCount);
    else if (timer.handler)
        again = timer.handler(timer.fireCount);
    else
    {
        remove();
        return;
    }
    ++timer.fireCount;

    if (!again || timer.period == 0)
        remove();
    else if (timer.repeatLimit == 0)
        timer.due = now + timer.period;
    else if (timer.repeatLimit == -1)
        timer.due = 0;
    else if (timer.fireCount >= timer.repeatLimit)
        remove();
    else
        timer.due = now + timer.period;
}

void PTimer::Queue(Command command)
{
    std::lock_guard lock(fCommandsMutex);
    fCommands.push_back(std::move(command));
}

PTimerHandle PTimer::QueueAdd(std::unique_ptr<timer_data> timer)
{
    const PTimerHandle handle{timer->serial};
    Queue(Command{CommandKind::Add, std::move(timer)});
    return handle;
}

PTimerHandle PTimer::AddTimer(PTimerHandler handler, int32_t id, int64_t delayMicros, int64_t periodMicros,
                              int32_t repeatLimit, bool allowDuplicates)
{
    auto timer = std::make_unique<timer_data>();
    timer->serial = fNextSerial.fetch_add(1, std::memory_order_relaxed);
    timer->id = id;
    timer->handler = std::move(handler);
    timer->delay = delayMicros;
    timer->period = std::max<int64_t>(periodMicros, 0);
    timer->repeatLimit = repeatLimit;
    timer->allowDuplicates = allowDuplicates;
    timer->due = fClock->Now() + delayMicros;
    return QueueAdd(std::move(timer));
}

PTimerHandle PTimer::AddTimer(PTimerFunction function, void* data, int32_t id, int64_t delayMicros,
                              int64_t periodMicros, int32_t repeatLimit, bool allowDuplicates)
{
    auto timer = std::make_unique<timer_data>();
    timer->serial = fNextSerial.fetch_add(1, std::memory_order_relaxed);
    timer->id = id;
    timer->function = function;
    timer->data = data;
    timer->delay = delayMicros;
    timer->period = std::max<int64_t>(periodMicros, 0);
    timer->repeatLimit = repeatLimit;
    timer->allowDuplicates = allowDuplicates;
    timer->due = fClock->Now() + delayMicros;
    return QueueAdd(std::move(timer));
}

void PTimer::RemoveTimer(PTimerHandle timer)
{
    if (timer) Queue(Command{CommandKind::Remove, nullptr, timer.serial});
}

void PTimer::RemoveTimers(int32_t id)
{
    Queue(Command{CommandKind::RemoveById, nullptr, 0, id});
}

void PTimer::RestartTimer(PTimerHandle timer)
{
    if (timer) Queue(Command{CommandKind::Restart, nullptr, timer.serial, 0, fClock->Now()});
}

void PTimer::RestartTimers(int32_t id)
{
    Queue(Command{CommandKind::RestartById, nullptr, 0, id, fClock->Now()});
}

void PTimer::PauseTimer(PTimerHandle timer)
{
    if (timer) Queue(Command{CommandKind::Pause, nullptr, timer.serial});
}

void PTimer::PauseTimers(int32_t id)
{
    Queue(Command{CommandKind::PauseById, nullptr, 0, id});
}

void PTimer::SetTimersPeriod(int32_t id, int64_t periodMicros)
{
    Queue(Command{CommandKind::SetPeriodById, nullptr, 0, id, std::max<int64_t>(periodMicros, 0)});
}

int PTimer::CountTimers()
{
    PAutoLock lock(fTimersLock);
    return lock ? static_cast<int>(fTimers.size()) : 0;
}

void PTimer::ApplyCommands()
{
    std::vector<Command> commands;
    {
        std::lock_guard lock(fCommandsMutex);
        commands.swap(fCommands);
    }
    if (commands.empty()) return;
    for (Command& command : commands)
        Apply(command);
    const int64_t tick = ComputeTick();
    if (tick < Tick()) fTick.store(tick, std::memory_order_release);
}

template <typename Action> void PTimer::ForEachMatching(const Command& command, Action action)
{
    const bool byId = command.kind == CommandKind::RestartById || command.kind == CommandKind::PauseById ||
                      command.kind == CommandKind::SetPeriodById;
    for (const std::unique_ptr<timer_data>& timer : fTimers)
        if (byId ? timer->id == command.id : timer->serial == command.serial) action(*timer);
}

void PTimer::Apply(Command& command)
{
    switch (command.kind)
    {
    case CommandKind::Add:
    {
        const int32_t id = command.timer->id;
        const bool listed =
            std::any_of(fTimers.begin(), fTimers.end(),
                        [id](const std::unique_ptr<timer_data>& timer) { return timer->id == id; });
        // An ignored add is freed with the command.
        if (command.timer->allowDuplicates || !listed) fTimers.push_back(std::move(command.timer));
        break;
    }
    case CommandKind::Remove:
        std::erase_if(fTimers, [&](const std::unique_ptr<timer_data>& timer)
                      { return timer->serial == command.serial; });
        break;
    case CommandKind::RemoveById:
        std::erase_if(fTimers, [&](const std::unique_ptr<timer_data>& timer)
                      { return command.id == -1 || timer->id == command.id; });
        break;
    case CommandKind::Restart:
    case CommandKind::RestartById:
        ForEachMatching(command, [&](timer_data& timer)
                        { timer.due = (timer.period != 0 ? timer.period : timer.delay) + command.value; });
        break;
    case CommandKind::Pause:
    case CommandKind::PauseById:
        ForEachMatching(command, [](timer_data& timer) { timer.due = 0; });
        break;
    case CommandKind::SetPeriodById:
        ForEachMatching(command, [&](timer_data& timer) { timer.period = command.value; });
        break;
    }
}

int64_t PTimer::TickCandidate(int64_t micros)
{
    if (micros % 1000 == 0 && IsPowerOfTwo(micros / 1000)) return micros;
    const int64_t eighth = micros / 8000; // an eighth of the value, in whole milliseconds
    if (eighth < 2) return 1000;
    int64_t lower = 1;
    while (lower * 2 <= eighth)
        lower *= 2;
    const int64_t upper = lower * 2;
    return (eighth - lower < upper - eighth ? lower : upper) * 1000;
}

int64_t PTimer::ComputeTick() const
{
    int64_t tick = kMaxTick;
    for (const std::unique_ptr<timer_data>& timer : fTimers)
    {
        if (timer->delay > 0) tick = std::min(tick, TickCandidate(timer->delay));
        if (timer->period != 0) tick = std::min(tick, TickCandidate(timer->period));
    }
    return std::min(tick, kMaxTick);
}
