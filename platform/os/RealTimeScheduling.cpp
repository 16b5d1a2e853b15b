#include "platform/os/RealTimeScheduling.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace vq::os
{

bool TryRealTimeScheduling(int priority)
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < 0) return false;
    sched_param parameters{};
    parameters.sched_priority = std::clamp(priority, lowest, highest);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

int CurrentRealTimePriority()
{
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0) return 0;
    return policy == SCHED_FIFO || policy == SCHED_RR ? parameters.sched_priority : 0;
}

} // namespace vq::os
