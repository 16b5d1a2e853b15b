#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A counting wake-up event, also the system's semaphore: every Signal lets exactly one Wait pass, whether it
// came before or after the wait began.
class PEvent
{
public:
    PEvent() = default;
    PEvent(const PEvent&) = delete;
    PEvent& operator=(const PEvent&) = delete;

    // Counts one signal and wakes one waiter.
    void Signal();

    // Waits for a signal and consumes it. Always 0.
    int32_t Wait();

    // As Wait, but gives up after timeoutMicros (0: only takes a signal that is already there). True when a
    // signal was consumed.
    bool WaitFor(int64_t timeoutMicros);

private:
    std::mutex fMutex;
    std::condition_variable fSignalled;
    int32_t fCount = 0;
};
