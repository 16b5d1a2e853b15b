#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class PlatformWindowEvents;

// The window receivers a platform is inside a call of, with the threads making the calls. A window that goes
// takes its receiver away first; taken away on another thread than the one delivering to it (a window
// without an application loop closes on its own thread), it waits until that call has returned, so that no
// call runs on a window already freed. The thread making the call may take its own receiver away at once.
//
// Guarded by the platform's mutex, which every member is called with.
class ReceiverDeliveries
{
public:
    // Under the mutex; a null receiver is not noted.
    void Begin(PlatformWindowEvents* receiver);
    // Takes the mutex itself.
    void End(std::mutex& mutex, PlatformWindowEvents* receiver);
    // Under the mutex (held by the lock, which the wait lets go of meanwhile).
    void WaitForOtherThreads(std::unique_lock<std::mutex>& lock, const PlatformWindowEvents* receiver);

private:
    bool IsDeliveredElsewhere(const PlatformWindowEvents* receiver, uint32_t self) const;

    std::vector<std::pair<PlatformWindowEvents*, uint32_t>> fCalls;
    std::condition_variable fEnded;
};
