#include "platform/os/ThreadPriority.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vq::os;

TEST(ThreadPriority, LevelsMapToClasses)
{
    struct Row
    {
        int level;
        ThreadPriority expected;
    };
    constexpr Row kRows[] = {
        {-1, ThreadPriority::Lowest},        {0, ThreadPriority::Lowest},
        {5, ThreadPriority::Lowest},         {6, ThreadPriority::BelowNormal},
        {7, ThreadPriority::BelowNormal},    {8, ThreadPriority::Normal},
        {10, ThreadPriority::Normal},        {11, ThreadPriority::AboveNormal},
        {15, ThreadPriority::AboveNormal},   {16, ThreadPriority::Highest},
        {20, ThreadPriority::Highest},       {110, ThreadPriority::Highest},
        {111, ThreadPriority::TimeCritical}, {1000, ThreadPriority::TimeCritical},
    };
    for (const Row& row : kRows)
        EXPECT_EQ(PriorityForLevel(row.level), row.expected) << "level " << row.level;
}

TEST(ThreadPriority, ClassesKeepTheirSystemNumbers)
{
    EXPECT_EQ(int(ThreadPriority::Lowest), -2);
    EXPECT_EQ(int(ThreadPriority::BelowNormal), -1);
    EXPECT_EQ(int(ThreadPriority::Normal), 0);
    EXPECT_EQ(int(ThreadPriority::AboveNormal), 1);
    EXPECT_EQ(int(ThreadPriority::Highest), 2);
    EXPECT_EQ(int(ThreadPriority::TimeCritical), 15);
}

namespace
{

int NiceOf(pid_t thread)
{
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(thread));
}

} // namespace

TEST(ThreadPriority, BelowNormalRaisesTheThreadsNiceOnly)
{
    const int processNice = NiceOf(getpid());
    int threadNice = 0;
    bool ok = false;
    std::thread(
        [&]
        {
            ok = SetThreadPriority(0, ThreadPriority::BelowNormal);
            threadNice = NiceOf(gettid());
        })
        .join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(threadNice, std::min(processNice + NiceOffsetFor(ThreadPriority::BelowNormal), 19));
    EXPECT_EQ(NiceOf(getpid()), processNice);
}

TEST(ThreadPriority, RaisingNeverFailsWhetherOrNotItIsAllowed)
{
    // Unprivileged, the system refuses and the thread stays at normal; privileged, it is raised.
    const int processNice = NiceOf(getpid());
    for (ThreadPriority priority :
         {ThreadPriority::AboveNormal, ThreadPriority::Highest, ThreadPriority::TimeCritical})
    {
        int threadNice = 0;
        bool ok = false;
        std::thread(
            [&]
            {
                ok = SetThreadPriority(0, priority);
                threadNice = NiceOf(gettid());
            })
            .join();
        EXPECT_TRUE(ok) << int(priority);
        EXPECT_LE(threadNice, processNice) << int(priority);
    }
}

TEST(ThreadPriority, RefusedRaiseStaysAtNormalWithoutFailing)
{
    // A child process without the privilege to raise priorities (dropped to an ordinary user when the tests
    // run as root) asks for highest; the system refuses and the thread stays where it was. The child makes
    // system calls only, which take no lock another thread of this process could have held at the fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
        errno = 0;
        if (setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) - 1) == 0)
            _exit(0); // still allowed to raise (a generous RLIMIT_NICE): nothing to check here
        const int before = NiceOf(gettid());
        if (!SetThreadPriority(0, ThreadPriority::Highest)) _exit(11);
        if (NiceOf(gettid()) != before) _exit(12);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPriority, UnknownThreadFails)
{
    // Thread ids are below the kernel's pid_max (at most 2^22).
    EXPECT_FALSE(SetThreadPriority(0x7FFFFFF0, ThreadPriority::Normal));
}
