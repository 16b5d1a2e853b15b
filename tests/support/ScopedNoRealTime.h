#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, threads the calling thread starts cannot take real-time scheduling: the thread drops
// CAP_SYS_NICE from its effective set (it stays permitted, so it comes back) and the process's soft
// RLIMIT_RTPRIO goes to 0. New threads inherit both, and the program's "without the privilege" path runs.
// For devices that never make a writer wait (ALSA's null and file PCMs): a real-time thread writing to one
// spins and holds its core, and on a small machine the render thread and every other test with it.
class ScopedNoRealTime
{
public:
    ScopedNoRealTime()
    {
        fHaveLimit = getrlimit(RLIMIT_RTPRIO, &fLimit) == 0;
        if (fHaveLimit)
        {
            rlimit lowered = fLimit;
            lowered.rlim_cur = 0;
            setrlimit(RLIMIT_RTPRIO, &lowered);
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        fHaveCaps = syscall(SYS_capget, &header, fCaps) == 0;
        if (fHaveCaps)
        {
            __user_cap_data_struct dropped[2] = {fCaps[0], fCaps[1]};
            dropped[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
            syscall(SYS_capset, &header, dropped);
        }
    }
    ~ScopedNoRealTime()
    {
        if (fHaveCaps)
        {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            syscall(SYS_capset, &header, fCaps);
        }
        if (fHaveLimit) setrlimit(RLIMIT_RTPRIO, &fLimit);
    }
    ScopedNoRealTime(const ScopedNoRealTime&) = delete;
    ScopedNoRealTime& operator=(const ScopedNoRealTime&) = delete;

private:
    rlimit fLimit{};
    bool fHaveLimit = false;
    __user_cap_data_struct fCaps[2]{};
    bool fHaveCaps = false;
};
