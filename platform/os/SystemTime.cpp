#include "platform/os/SystemTime.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace vq::os
{

namespace
{

int64_t ReadClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

int64_t SystemTimeMicros()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixTimeTo1601Micros(now.tv_sec, now.tv_nsec);
}

int64_t MonotonicMicros()
{
    return ReadClock(CLOCK_MONOTONIC);
}

void SleepMicros(int64_t micros)
{
    if (micros <= 0)
    {
        sched_yield();
        return;
    }
    timespec rest{time_t(micros / 1000000), long(micros % 1000000) * 1000};
    // A signal handler may cut the sleep short; sleep the remainder.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR)
    {
    }
}

} // namespace vq::os
