/*
 * Checks the thread wrapper, fire-and-forget jobs, and the sleep and clock helpers. A PThread is
 * created suspended, started with Resume and joined with Wait, and the tests follow that order or
 * break it on purpose to see the error codes. EntryProbe carries results out of the thread, while
 * PEvent tells a test that a RunAsync job has run or been destroyed. Objects shared with a thread
 * are locals of the test, so the test must wait before it returns.
 */
#include "framework/PEvent.h"
#include "framework/PThread.h"
#include "framework/PTime.h"
#include "framework/RunAsync.h"
#include "platform/os/OsThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

using vq::os::OsThread;

namespace
{

struct EntryProbe
{
    PEvent ran;
    std::atomic<int> calls{0};
    std::atomic<uint32_t> thread{0};
};

uint32_t ProbeEntry(void* parameter)
{
    auto* probe = static_cast<EntryProbe*>(parameter);
    probe->thread = OsThread::CurrentThreadId();
    ++probe->calls;
    // Signalled last, so whoever waits on the event finds the thread id and the call count already
    // stored.
    probe->ran.Signal();
    return 0;
}

} // namespace

TEST(PThread, CreatedSuspendedAndRunsAfterResume)
{
    EntryProbe probe;
    PThread thread;
    ASSERT_EQ(thread.Create("probe", ProbeEntry, kThreadLevelNormal, &probe), 0);
    EXPECT_EQ(thread.Status(), 0);
    EXPECT_EQ(thread.ProcessId(), uint32_t(getpid()));
    EXPECT_NE(thread.ThreadId(), 0u);
    EXPECT_NE(thread.ThreadId(), thread_code::kFailedThreadId);
    // A wait of 0 only polls. No signal means the entry has not run before Resume.
    EXPECT_FALSE(probe.ran.WaitFor(0));

    EXPECT_EQ(thread.Resume(), 0);
    // A second Resume is an error whether the thread is still running or has already finished.
    EXPECT_EQ(thread.Resume(), thread_code::kNotSuspended);
    EXPECT_EQ(thread.Wait(), 0);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.thread, thread.ThreadId());
}

TEST(PThread, NullNameOrEntryFailsCreation)
{
    EntryProbe probe;
    PThread thread;
    EXPECT_EQ(thread.Create(nullptr, ProbeEntry, kThreadLevelNormal, &probe), thread_code::kInvalidArguments);
    EXPECT_EQ(thread.ThreadId(), thread_code::kFailedThreadId);
    // The constant does not fit a signed 32-bit value, so the cast turns it into the negative
    // status -2147483642.
    EXPECT_EQ(thread.Status(), int32_t(0x80000006));
    EXPECT_EQ(thread.Resume(), thread_code::kUnusable);
    EXPECT_EQ(thread.Kill(), thread_code::kUnusable);

    EXPECT_EQ(thread.Create("probe", nullptr, kThreadLevelNormal, &probe), thread_code::kInvalidArguments);
    EXPECT_EQ(thread.ThreadId(), 0x80001101u);
}

TEST(PThread, KilledBeforeResumeNeverRuns)
{
    EntryProbe probe;
    PThread thread;
    ASSERT_EQ(thread.Create("killed", ProbeEntry, kThreadLevelBelowNormal, &probe), 0);
    EXPECT_EQ(thread.Kill(), 0);
    EXPECT_EQ(thread.Status(), int32_t(0x80000012));
    EXPECT_EQ(thread.Resume(), int32_t(0x80000011));
    EXPECT_EQ(thread.Kill(), int32_t(0x80000011));
    // Wait on a killed thread must return with an error and not block for an entry that will not
    // run.
    EXPECT_EQ(thread.Wait(), int32_t(0x80000011));
    EXPECT_EQ(probe.calls, 0);
}

TEST(PThread, RecordCanBeReused)
{
    EntryProbe probe;
    PThread thread;
    ASSERT_EQ(thread.Create(nullptr, ProbeEntry, 10, &probe), thread_code::kInvalidArguments);
    // A failed Create leaves the record reusable, and success sets the status back to 0.
    ASSERT_EQ(thread.Create("again", ProbeEntry, 10, &probe), 0);
    EXPECT_EQ(thread.Status(), 0);
    EXPECT_EQ(thread.Resume(), 0);
    EXPECT_EQ(thread.Wait(), 0);
    EXPECT_EQ(probe.calls, 1);
}

TEST(RunAsync, RunsTheJobOnceOnANewThread)
{
    PEvent ran;
    std::string name;
    uint32_t thread = 0;
    std::atomic<int> calls{0};
    ASSERT_TRUE(RunAsync(
        [&]
        {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
            thread = OsThread::CurrentThreadId();
            ++calls;
            ran.Signal();
        }));
    // The job writes to locals by reference, and name and thread are not atomic. They may be read
    // only after this wait, which is why the job signals as its last step.
    ran.Wait();
    EXPECT_EQ(name, "async");
    EXPECT_NE(thread, OsThread::CurrentThreadId());
    EXPECT_EQ(calls, 1);
}

TEST(RunAsync, JobIsDestroyedAfterItRan)
{
    // The job's captures go when the thread is done with it, not when the process ends.
    struct SignalOnDestroy
    {
        explicit SignalOnDestroy(PEvent* e) : event(e) {}
        ~SignalOnDestroy() { event->Signal(); }
        PEvent* event;
    };
    PEvent destroyed;
    auto guard = std::make_shared<SignalOnDestroy>(&destroyed);
    ASSERT_TRUE(RunAsync([guard] {}));
    // Drops the test's own reference, so the object dies with the last copy held by the job. A job
    // that was kept would leave the wait below hanging.
    guard.reset();
    destroyed.Wait();
    EXPECT_FALSE(destroyed.WaitFor(0)); // exactly once
}

TEST(RunAsync, EmptyJobIsRefused)
{
    EXPECT_FALSE(RunAsync({}));
}

TEST(SleepMicroseconds, SleepsWholeMilliseconds)
{
    struct Row
    {
        int64_t micros;
        int64_t millis;
    };
    // Fractions of a millisecond are cut off, so 1500 gives 1 and 999 gives 0. Negative times give
    // 0, not -5.
    constexpr Row kRows[] = {{999, 0}, {1000, 1}, {1500, 1}, {0, 0}, {-5000, 0}, {2'000'000, 2000}};
    for (const Row& row : kRows)
        EXPECT_EQ(SleepMillisecondsFor(row.micros), row.millis) << row.micros << " µs";
    EXPECT_EQ(SleepMicroseconds(999), 0);
}

// The limit is 11,644,473,600 seconds from 1601 to 1970 plus 1,577,836,800 up to 2020, times a
// million. A clock that counted from 1970 would stay far below it.
TEST(SystemTimeMicros, CountsFrom1601)
{
    // 2020-01-01 in microseconds since 1601; the clock of this machine is later.
    EXPECT_GT(SystemTimeMicros(), 13222310400000000);
}
