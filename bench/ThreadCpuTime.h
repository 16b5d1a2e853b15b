#pragma once

#include <ctime>

// The processor time the calling thread has used, in microseconds: beside a block's wall time it tells a
// block the machine held up from one that worked long.
inline double ThreadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}
