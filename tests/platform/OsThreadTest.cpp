/*
 * Checks the life of a thread that is created parked at a gate: Resume lets its body run, while
 * Abandon or Join before that ends it with the body unrun. Other tests cover a join from the
 * thread's own body, a running thread left to finish alone, the shortened name and the kernel id.
 * Latch orders the threads where a join cannot. Results that a body writes to plain variables are
 * read only after a join; an abandoned thread shares ownership of what it uses, since it may
 * outlive the test.
 */
#include "platform/os/OsThread.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vq::os;

namespace
{

// A one-shot latch for sequencing test threads without sleeps.
class Latch
{
public:
    void Open()
    {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(fMutex);
        // The flag is tested before sleeping, so an Open that came first is not missed, and again
        // after each wake, so a spurious one lets nobody through.
        fChanged.wait(lock, [&] { return fOpen; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fOpen = false;
};

} // namespace

TEST(OsThread, BodyRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    uint32_t bodyThread = 0;
    auto created = OsThread::Create("gate", ThreadPriority::Normal,
                                    [&]
                                    {
                                        bodyThread = OsThread::CurrentThreadId();
                                        ran = true;
                                    });
    ASSERT_EQ(created.status, ThreadCreateStatus::Created);
    OsThread& thread = *created.thread;
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_NE(thread.Id(), OsThread::CurrentThreadId());
    // Create returns with the thread parked at its gate; nothing has run.
    EXPECT_FALSE(ran);

    EXPECT_TRUE(thread.Resume());
    // The gate opens once: a second Resume has nothing to release and says so.
    EXPECT_FALSE(thread.Resume());
    thread.Join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(bodyThread, thread.Id());
}

TEST(OsThread, ThreadCarriesItsShortenedName)
{
    std::string seen;
    auto created = OsThread::Create("a-very-long-thread-name", ThreadPriority::Normal,
                                    [&]
                                    {
                                        // Linux keeps at most 15 characters of a thread's name
                                        // plus a closing zero, so 32 bytes are enough for the
                                        // call.
                                        char name[32] = {};
                                        pthread_getname_np(pthread_self(), name, sizeof name);
                                        seen = name;
                                    });
    ASSERT_TRUE(created.thread);
    created.thread->Resume();
    created.thread->Join();
    EXPECT_EQ(seen, "a-very-long-thr");
}

TEST(OsThread, AbandonedBeforeResumeNeverRunsItsBody)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto bodyGone = std::make_shared<Latch>();
    // Opens the latch when its last shared owner lets go, which shows the test the moment the body
    // itself is destroyed.
    struct SignalOnDestroy
    {
        explicit SignalOnDestroy(std::shared_ptr<Latch> l) : latch(std::move(l)) {}
        ~SignalOnDestroy() { latch->Open(); }
        std::shared_ptr<Latch> latch;
    };
    {
        auto guard = std::make_shared<SignalOnDestroy>(bodyGone);
        auto created = OsThread::Create("abandon", ThreadPriority::Normal, [ran, guard] { *ran = true; });
        ASSERT_TRUE(created.thread);
        // With the test's own reference gone, the one captured by the body is the last, so the
        // latch cannot open while the body still exists.
        guard.reset();
        created.thread->Abandon();
        EXPECT_FALSE(created.thread->Resume());
    }
    // The thread drops its body when it leaves the gate.
    bodyGone->Wait();
    // A destroyed body cannot run later, so false is final here and not just early.
    EXPECT_FALSE(*ran);
}

TEST(OsThread, JoinOfAThreadAtItsGateDoesNotHang)
{
    bool ran = false;
    auto created = OsThread::Create("join-gated", ThreadPriority::Normal, [&] { ran = true; });
    ASSERT_TRUE(created.thread);
    // Nothing called Resume, so Join itself has to get the thread away from its gate, or it would
    // wait for ever.
    created.thread->Join();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(created.thread->Resume());
}

TEST(OsThread, AbandonLetsARunningThreadFinishOnItsOwn)
{
    // Nothing joins this thread, so both latches are shared: it may still be inside
    // finished->Open() when the test returns.
    auto release = std::make_shared<Latch>();
    auto finished = std::make_shared<Latch>();
    {
        auto created = OsThread::Create("detached", ThreadPriority::BelowNormal,
                                        [release, finished]
                                        {
                                            release->Wait();
                                            finished->Open();
                                        });
        ASSERT_TRUE(created.thread);
        created.thread->Resume();
        created.thread->Abandon();
    }
    // Opened only after the handle is gone, so the body is sure to outlast it.
    release->Open();
    finished->Wait();
}

TEST(OsThread, JoinOnTheThreadItselfReturns)
{
    std::unique_ptr<OsThread> thread;
    Latch stored;
    bool returned = false;
    auto created = OsThread::Create("self-join", ThreadPriority::Normal,
                                    [&]
                                    {
                                        // Holds the body until the pointer used on the next line
                                        // has been stored.
                                        stored.Wait();
                                        thread->Join();
                                        returned = true;
                                    });
    ASSERT_TRUE(created.thread);
    thread = std::move(created.thread);
    thread->Resume();
    stored.Open();
    // The join made inside the body must not count as this one: the test still has to wait for the
    // body's end before it reads the flag.
    thread->Join();
    EXPECT_TRUE(returned);
}

// The id is the kernel's, asked once per thread: a thread's own and a forked child's are their own, not a
// value left from the thread or process they came from.
TEST(OsThread, CurrentIdIsTheKernelsInEveryThreadAndForkedChild)
{
    // Asked before the thread and the fork below, so a value wrongly carried over from here would
    // show in either.
    const uint32_t mine = OsThread::CurrentThreadId();
    EXPECT_EQ(mine, static_cast<uint32_t>(gettid()));
    EXPECT_EQ(OsThread::CurrentThreadId(), mine);
    uint32_t other = 0;
    uint32_t otherKernel = 0;
    std::thread(
        [&]
        {
            other = OsThread::CurrentThreadId();
            otherKernel = static_cast<uint32_t>(gettid());
        })
        .join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, mine);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and the buffered output copied from the parent; the exit code
    // alone carries the answer back.
    if (child == 0)
        // The child's one thread has the process's id. It asks the system only: no lock another thread of
        // this process could have held at the fork.
        _exit(OsThread::CurrentThreadId() == static_cast<uint32_t>(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the forked child kept the parent's thread id";
}
