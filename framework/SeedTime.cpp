#include "framework/SeedTime.h"

#include "framework/PTime.h"

namespace
{
// The time of this thread's innermost ScopedSeedTime, when there is one; only its own thread touches it.
thread_local bool gThreadHasSeedTime = false;
thread_local int64_t gThreadSeedTime = 0;
} // namespace

int64_t SeedTimeMicros()
{
    return gThreadHasSeedTime ? gThreadSeedTime : SystemTimeMicros();
}

ScopedSeedTime::ScopedSeedTime(int64_t micros) : fHadPrevious(gThreadHasSeedTime), fPrevious(gThreadSeedTime)
{
    gThreadHasSeedTime = true;
    gThreadSeedTime = micros;
}

ScopedSeedTime::~ScopedSeedTime()
{
    gThreadHasSeedTime = fHadPrevious;
    gThreadSeedTime = fPrevious;
}
