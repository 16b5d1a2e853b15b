// Timed blocks run in the FIFO scheduling class, as the audio threads of the standalone and of hosts do, when
// the system grants it: the worst block is then the code's own and not the scheduler's choice to run another
// process. The thread's old class comes back at the end of the scope.
#pragma once

#include "platform/os/RealTimeScheduling.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>

namespace bench_support
{

class RealTimeSection
{
public:
    RealTimeSection()
    {
        pthread_getschedparam(pthread_self(), &fPolicy, &fParameters);
        fGranted = vq::os::TryRealTimeScheduling(70);
    }
    ~RealTimeSection()
    {
        if (fGranted) pthread_setschedparam(pthread_self(), fPolicy, &fParameters);
    }
    RealTimeSection(const RealTimeSection&) = delete;
    RealTimeSection& operator=(const RealTimeSection&) = delete;
    bool Granted() const { return fGranted; }
    // Between two timed blocks: an audio thread waits for its next block, and a FIFO thread that never does
    // is throttled by the kernel (sched_rt_runtime_us) for tens of milliseconds each second, which the next
    // block would then be charged with.
    void Breathe() const
    {
        if (fGranted) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    int fPolicy = SCHED_OTHER;
    sched_param fParameters{};
    bool fGranted = false;
};

} // namespace bench_support
