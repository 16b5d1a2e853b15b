#include "framework/PSemaphore.h"

#include <cerrno>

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

bool PSemaphore::TryAcquire()
{
    while (sem_trywait(&fSemaphore) != 0)
        if (errno != EINTR) return false;
    return true;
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
