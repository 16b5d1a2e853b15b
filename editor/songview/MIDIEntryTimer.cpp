#include "editor/songview/MIDIEntryTimer.h"

#include "framework/Context.h"
#include "framework/PThread.h"
#include "platform/os/SystemTime.h"

#include <chrono>

MIDIEntryTimer::MIDIEntryTimer(Clock clock) : fClock(clock) {}

MIDIEntryTimer::~MIDIEntryTimer()
{
    Stop();
}

int64_t MIDIEntryTimer::Now() const
{
    return fClock != nullptr ? fClock() : vq::os::SystemTimeMicros();
}

bool MIDIEntryTimer::Start()
{
    if (fThread != nullptr) return fRunning.load();
    fRunning.store(true);
    fBus = Context::CurrentBus();
    fThread = std::make_unique<PThread>();
    if (fThread->Create("MIDIEntryTimer", ThreadEntry, kThreadLevelNormal, this) != 0 ||
        fThread->Resume() != 0)
    {
        fRunning.store(false);
        fThread.reset();
        return false;
    }
    return true;
}

void MIDIEntryTimer::RequestStop()
{
    {
        std::lock_guard guard(fLock);
        fRunning.store(false);
        fAction = nullptr;
    }
    fWake.notify_all();
}

void MIDIEntryTimer::Stop()
{
    RequestStop();
    if (fThread != nullptr)
    {
        fThread->Wait();
        fThread.reset();
    }
}

void MIDIEntryTimer::Schedule(int64_t dueMicros, std::function<void()> action)
{
    std::lock_guard guard(fLock);
    fDue = dueMicros;
    fAction = std::move(action);
}

void MIDIEntryTimer::Cancel()
{
    std::lock_guard guard(fLock);
    fAction = nullptr;
}

bool MIDIEntryTimer::Poll(int64_t nowMicros)
{
    std::function<void()> action;
    {
        std::lock_guard guard(fLock);
        if (!fAction || nowMicros < fDue) return false;
        action = std::move(fAction);
        fAction = nullptr;
    }
    action();
    return true;
}

uint32_t MIDIEntryTimer::ThreadEntry(void* parameter)
{
    auto* timer = static_cast<MIDIEntryTimer*>(parameter);
    const Context::BusScope onBus(timer->fBus);
    while (timer->fRunning.load())
    {
        {
            // Sleeps its poll interval; a stop wakes it at once.
            std::unique_lock lock(timer->fLock);
            timer->fWake.wait_for(lock, std::chrono::microseconds(kPollMicros),
                                  [timer] { return !timer->fRunning.load(); });
        }
        if (!timer->fRunning.load()) break;
        timer->Poll(timer->Now());
    }
    return 0;
}
