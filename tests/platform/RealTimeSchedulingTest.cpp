#include "platform/os/RealTimeScheduling.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
int CurrentPolicy()
{
    int policy = -1;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &policy, &parameters);
    return policy;
}
} // namespace

TEST(RealTimeScheduling, TheAnswerSaysWhatTheThreadGot)
{
    std::thread thread(
        [&]
        {
            const int before = CurrentPolicy();
            const bool granted = vq::os::TryRealTimeScheduling(1000); // clamped to the system's range
            EXPECT_EQ(CurrentPolicy(), granted ? SCHED_FIFO : before);
        });
    thread.join();
}

// Without the privilege (no real-time allowance, not root) the request is refused and the thread carries on
// as it was.
TEST(RealTimeScheduling, ARefusalLeavesTheThreadAsItWas)
{
    // The child makes system calls only, which take no lock another thread of this process could have held at
    // the fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        // As it was: a run started at idle priority (chrt --idle) keeps that policy.
        const int before = CurrentPolicy();
        const bool granted = vq::os::TryRealTimeScheduling(50);
        _exit(granted ? 1 : CurrentPolicy() == before ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
