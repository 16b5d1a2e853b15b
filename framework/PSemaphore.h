#pragma once

#include <cstdint>
#include <semaphore.h>

// A counting semaphore that a real-time thread may release: Release never waits and never allocates, so a
// device callback can wake a worker once per block. Each Release lets one Acquire through; releases made
// while nobody waits are counted, not lost.
class PSemaphore
{
public:
    explicit PSemaphore(uint32_t initialCount = 0);
    ~PSemaphore();
    PSemaphore(const PSemaphore&) = delete;
    PSemaphore& operator=(const PSemaphore&) = delete;

    // Waits until the count is above 0, then takes one.
    void Acquire();
    // Waits at most micros microseconds (on the steady clock) for the count to be above 0, then takes one;
    // false when the time ran out.
    bool AcquireFor(int64_t micros);
    void Release();
    int32_t Count();

private:
    sem_t fSemaphore;
};
