#include "framework/PSemaphore.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

PSemaphore::PSemaphore(uint32_t initialCount)
{
    sem_init(&fSemaphore, 0, initialCount);
}

PSemaphore::~PSemaphore()
{
    sem_destroy(&fSemaphore);
}

void PSemaphore::Acquire()
{
    // A signal handler interrupting the wait is no wake-up.
    while (sem_wait(&fSemaphore) != 0 && errno == EINTR)
    {
    }
}

bool PSemaphore::AcquireFor(int64_t micros)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const int64_t nanos = until.tv_nsec + std::max<int64_t>(micros, 0) * 1000;
    until.tv_sec += static_cast<time_t>(nanos / 1000000000);
    until.tv_nsec = static_cast<long>(nanos % 1000000000);
    for (;;)
    {
        if (sem_clockwait(&fSemaphore, CLOCK_MONOTONIC, &until) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void PSemaphore::Release()
{
    sem_post(&fSemaphore);
}

int32_t PSemaphore::Count()
{
    int value = 0;
    sem_getvalue(&fSemaphore, &value);
    return value < 0 ? 0 : value;
}
