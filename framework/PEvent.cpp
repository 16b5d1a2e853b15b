#include "framework/PEvent.h"

#include <chrono>

void PEvent::Signal()
{
    // Notified under the mutex: a waiter that wakes may destroy the event at once (an event on its stack),
    // so nothing of it may be touched after the mutex is released.
    std::lock_guard lock(fMutex);
    ++fCount;
    fSignalled.notify_one();
}

int32_t PEvent::Wait()
{
    std::unique_lock lock(fMutex);
    fSignalled.wait(lock, [this] { return fCount > 0; });
    --fCount;
    return 0;
}

bool PEvent::WaitFor(int64_t timeoutMicros)
{
    std::unique_lock lock(fMutex);
    if (!fSignalled.wait_for(lock, std::chrono::microseconds(timeoutMicros > 0 ? timeoutMicros : 0),
                             [this] { return fCount > 0; }))
        return false;
    --fCount;
    return true;
}
