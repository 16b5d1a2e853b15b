/*
 * Exercises how a job handed to the main thread's queue is run, queued or refused, depending on
 * the calling thread, on whether the queue is enabled or shut down, and on whether the caller
 * holds a window lock. The fixture makes the test's own thread the main thread, so a queued job
 * stays pending until the test itself calls RunPendingJobs. Worker threads make the calls from
 * elsewhere.
 */
#include "framework/HeldWindowLocks.h"
#include "framework/MainThreadQueue.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "platform/os/OsThread.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace main_thread_queue_call_test
{

namespace
{

// Twenty seconds: the longest the test waits for the wake-up before it fails.
constexpr int64_t kPatienceMicros = 20'000'000;

class MainThreadQueueCall : public ::testing::Test
{
protected:
    MainThreadQueueCall() : fRootEnv("VELQUOR_DATA_ROOT", fScratch / "root") { fApp.Run(); }
    ~MainThreadQueueCall() override { fApp.Quit(); }

    MainThreadQueue& Jobs() { return fApp.Jobs(); }
    // Runs fn on a worker thread and returns what it returned.
    template <typename F> auto OnWorker(F fn)
    {
        // The async policy forces a separate thread. The main thread then blocks in get(), so fn
        // must not wait for a job that only the main thread could run: neither side would ever go
        // on.
        auto result = std::async(std::launch::async, fn);
        return result.get();
    }

    // Declaration order matters: the folder must exist before the variable is given its path, and
    // the application is built after both and destroyed before them.
    ScratchFolder fScratch;
    ScopedEnv fRootEnv;
    PApplication fApp{"", false};
};

TEST_F(MainThreadQueueCall, RunsAtOnceOnTheMainThreadAndQueuesFromOthers)
{
    bool ran = false;
    EXPECT_EQ(Jobs().Call([&] { ran = true; }), MainThreadCall::Ran);
    EXPECT_TRUE(ran);

    // Zero stands for "has not run yet".
    std::atomic<uint32_t> ranOn{0};
    PEvent woken;
    Jobs().SetWaker([&] { woken.Signal(); });
    EXPECT_EQ(OnWorker([&] { return Jobs().Call([&] { ranOn = vq::os::OsThread::CurrentThreadId(); }); }),
              MainThreadCall::Queued);
    EXPECT_TRUE(woken.WaitFor(kPatienceMicros)) << "the main thread is woken";
    // The wake-up alone runs nothing; the job waits for RunPendingJobs on this thread.
    EXPECT_EQ(ranOn.load(), 0u);
    RunPendingJobs(&fApp);
    EXPECT_EQ(ranOn.load(), fApp.MainThreadId());
}

TEST_F(MainThreadQueueCall, RefusedWhileDisabledOrShutDown)
{
    bool ran = false;
    Jobs().SetEnabled(false);
    EXPECT_EQ(Jobs().Call([&] { ran = true; }), MainThreadCall::Refused);
    // CallAndWait has to answer at once here, as the main thread sits in OnWorker and could not
    // serve it.
    EXPECT_EQ(OnWorker([&] { return Jobs().CallAndWait([&] { ran = true; }); }), MainThreadCall::Refused);
    Jobs().SetEnabled(true);
    EXPECT_FALSE(ran);
    EXPECT_EQ(Jobs().CountJobs(), 0);

    // Shut down: the lock is bound to the thread that shut it, and every call is refused at once.
    Jobs().Shutdown();
    EXPECT_EQ(OnWorker([&] { return Jobs().Call([&] { ran = true; }); }), MainThreadCall::Refused);
    EXPECT_EQ(OnWorker([&] { return Jobs().CallAndWait([&] { ran = true; }); }), MainThreadCall::Refused);
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadQueueCall, AWaitingCallReturnsOnceItRan)
{
    std::atomic<int> value{0};
    std::thread worker(
        [&]
        {
            EXPECT_EQ(Jobs().CallAndWait([&] { value = 7; }), MainThreadCall::Ran);
            EXPECT_EQ(value.load(), 7) << "the call returned after the function ran";
        });
    // RunPendingJobs is called just once below, so the job must already be queued; otherwise the
    // worker would wait forever and join() with it.
    while (Jobs().CountJobs() == 0)
        std::this_thread::yield();
    RunPendingJobs(&fApp);
    worker.join();
}

TEST_F(MainThreadQueueCall, DisablingOrShuttingDownReleasesWaitersUnrun)
{
    for (bool shutDown : {false, true})
    {
        std::atomic<bool> ran{false};
        std::promise<MainThreadCall> answer;
        std::thread worker([&] { answer.set_value(Jobs().CallAndWait([&] { ran = true; })); });
        while (Jobs().CountJobs() == 0)
            std::this_thread::yield();
        if (shutDown)
            Jobs().Shutdown();
        else
            Jobs().SetEnabled(false);
        // No jobs are run in this test, so the answer can only come from the disabling or the
        // shutdown itself.
        EXPECT_EQ(answer.get_future().get(), MainThreadCall::Refused) << shutDown;
        worker.join();
        EXPECT_FALSE(ran.load());
        // Lets the second pass queue its call. A queue still disabled would refuse it, and the
        // loop waiting for a job would not end.
        Jobs().SetEnabled(true);
    }
}

TEST_F(MainThreadQueueCall, APlainJobSurvivesDisablingAndRunsWhenEnabledAgain)
{
    bool ran = false;
    EXPECT_EQ(OnWorker([&] { return Jobs().Call([&] { ran = true; }); }), MainThreadCall::Queued);
    Jobs().SetEnabled(false);
    // Running jobs while disabled leaves the job in the queue instead of dropping it.
    RunPendingJobs(&fApp);
    EXPECT_FALSE(ran);
    Jobs().SetEnabled(true);
    RunPendingJobs(&fApp);
    EXPECT_TRUE(ran);
}

#ifdef NDEBUG
TEST_F(MainThreadQueueCall, AWaitingCallUnderAWindowLockIsRefusedWithoutQueuing)
{
    bool ran = false;
    const MainThreadCall answer = OnWorker(
        [&]
        {
            NoteWindowLockTaken();
            const MainThreadCall call = Jobs().CallAndWait([&] { ran = true; });
            NoteWindowLockReleased();
            return call;
        });
    EXPECT_EQ(answer, MainThreadCall::Refused);
    EXPECT_EQ(Jobs().CountJobs(), 0);
    // A call that does not wait may be made under the lock.
    EXPECT_EQ(OnWorker(
                  [&]
                  {
                      NoteWindowLockTaken();
                      const MainThreadCall call = Jobs().Call([&] { ran = true; });
                      NoteWindowLockReleased();
                      return call;
                  }),
              MainThreadCall::Queued);
    RunPendingJobs(&fApp);
    EXPECT_TRUE(ran);
}
#else
TEST_F(MainThreadQueueCall, AWaitingCallUnderAWindowLockStopsADebugBuild)
{
    // The statement runs in a child process, so the lock noted there leaves no trace in this one.
    // The empty pattern accepts any output.
    EXPECT_DEATH(OnWorker(
                     [&]
                     {
                         NoteWindowLockTaken();
                         return Jobs().CallAndWait([] {});
                     }),
                 "");
}
#endif

} // namespace
} // namespace main_thread_queue_call_test
