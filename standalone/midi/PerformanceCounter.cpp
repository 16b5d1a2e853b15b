#include "standalone/midi/PerformanceCounter.h"

#include "platform/os/SystemTime.h"

int64_t ReadPerformanceCounter()
{
    return vq::os::MonotonicMicros();
}

int64_t ReadPerformanceFrequency()
{
    return 1000000;
}
