#include "framework/HeldWindowLocks.h"
#include "framework/PEvent.h"
#include "framework/PLock.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using vq::os::OsThread;

namespace
{

// A thread that reports its id and then runs one step when asked.
class Helper
{
public:
    template <typename Step>
    explicit Helper(Step step)
        : fThread(
              [this, step]
              {
                  fId = OsThread::CurrentThreadId();
                  fReady.Signal();
                  fGo.Wait();
                  step();
                  fDone.Signal();
              })
    {
        fReady.Wait();
    }
    ~Helper() { fThread.join(); }

    uint32_t Id() const { return fId; }
    void RunStep()
    {
        fGo.Signal();
        fDone.Wait();
    }

private:
    PEvent fReady, fGo, fDone;
    uint32_t fId = 0;
    std::thread fThread;
};

} // namespace

TEST(PLock, IsRecursive)
{
    PLock lock;
    ASSERT_TRUE(lock.Lock());
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
    lock.Unlock();

    bool otherGotIt = false;
    Helper other(
        [&]
        {
            otherGotIt = lock.Lock();
            if (otherGotIt) lock.Unlock();
        });
    other.RunStep();
    EXPECT_TRUE(otherGotIt);
}

TEST(PLock, BlockingThreadAloneMayLock)
{
    PLock lock;
    bool otherGotIt = false;
    Helper other(
        [&]
        {
            otherGotIt = lock.Lock();
            if (otherGotIt) lock.Unlock();
        });

    lock.SetBlockingThread(other.Id());
    EXPECT_FALSE(lock.Lock()); // refused at once: this test would hang if it waited
    other.RunStep();
    EXPECT_TRUE(otherGotIt);

    lock.SetBlockingThread(0);
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
}

TEST(PLock, HolderThatBindsAnotherThreadIsRefusedButCanUnlock)
{
    PLock lock;
    bool otherGotIt = false;
    Helper other(
        [&]
        {
            otherGotIt = lock.Lock();
            if (otherGotIt) lock.Unlock();
        });

    ASSERT_TRUE(lock.Lock());
    lock.SetBlockingThread(other.Id());
    EXPECT_FALSE(lock.Lock());
    lock.Unlock(); // still held once: this releases it
    other.RunStep();
    EXPECT_TRUE(otherGotIt);
}

TEST(PLock, BindingWaitsForTheHolderAndThenRefusesEveryoneElse)
{
    PLock lock;
    PEvent holding, release, aboutToLock;
    std::atomic<bool> lateComerGotIt{true};
    std::atomic<bool> lateComerDone{false};
    std::atomic<uint32_t> lateComerId{0};

    std::thread holder(
        [&]
        {
            lock.Lock();
            holding.Signal();
            release.Wait();
            lock.Unlock();
        });
    holding.Wait();
    std::thread lateComer(
        [&]
        {
            lateComerId = OsThread::CurrentThreadId();
            aboutToLock.Signal();
            lateComerGotIt = lock.Lock();
            if (lateComerGotIt) lock.Unlock();
            lateComerDone = true;
        });
    aboutToLock.Wait();
    // The late comer has passed the refusal test (nobody is bound yet) and sleeps in the mutex the holder
    // keeps: binding now is the case where it would get in after the binder's handshake.
    EXPECT_TRUE(WaitUntilAsleep(lateComerId, [&] { return lateComerDone.load(); }))
        << "the late comer never waited for the holder";

    lock.SetBlockingThread(OsThread::CurrentThreadId());
    release.Signal();
    ASSERT_TRUE(lock.Lock()); // waits for the holder to leave
    lock.Unlock();
    holder.join();
    lateComer.join();
    EXPECT_FALSE(lateComerGotIt);
}

// A holder that lends its hold (to wait for a thread that needs the lock) lets others in meanwhile; once a
// thread binds the lock to itself, the binder's Lock waits until the lent hold is back and left, and the
// lender takes it back although every other thread is refused by then.
TEST(PLock, ALentHoldComesBackBeforeTheBinderPasses)
{
    PLock lock;
    PEvent lent, takeBack;
    std::atomic<bool> lenderReleased{false};
    std::atomic<uint32_t> binderId{0};
    std::atomic<bool> binderPassed{false};

    std::thread lender(
        [&]
        {
            lock.Lock();
            lock.Lock();
            LendLockHold(lock, 2);
            lent.Signal();
            takeBack.Wait();
            TakeBackLockHold(lock, 2);
            lenderReleased = true;
            lock.Unlock();
            lock.Unlock();
        });
    lent.Wait();
    // Lent: anyone may take it now, as the main thread does to show a question.
    Helper visitor(
        [&]
        {
            EXPECT_TRUE(lock.TryLock()) << "the lent lock is free";
            lock.Unlock();
        });
    visitor.RunStep();

    std::thread binder(
        [&]
        {
            binderId = OsThread::CurrentThreadId();
            lock.SetBlockingThread(binderId);
            EXPECT_FALSE(lock.TryLock()) << "for the binder a lent hold is still held";
            if (lock.Lock()) lock.Unlock();
            binderPassed = true;
            EXPECT_TRUE(lenderReleased.load()) << "the binder passed while the hold was still lent";
        });
    while (binderId == 0)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilAsleep(binderId, [&] { return binderPassed.load(); }))
        << "the binder never waited for the lent hold";
    EXPECT_FALSE(binderPassed.load());
    Helper refused([&] { EXPECT_FALSE(lock.Lock()) << "others are refused once the lock is bound"; });
    refused.RunStep();
    takeBack.Signal();
    lender.join();
    binder.join();
    EXPECT_TRUE(binderPassed.load());
}

TEST(PAutoLock, ReleasesAtTheEndOfItsScope)
{
    PLock lock;
    {
        PAutoLock guard(&lock);
        EXPECT_TRUE(guard.IsLocked());
    }
    bool otherGotIt = false;
    Helper other(
        [&]
        {
            otherGotIt = lock.Lock();
            if (otherGotIt) lock.Unlock();
        });
    other.RunStep();
    EXPECT_TRUE(otherGotIt);
}

TEST(PAutoLock, NullOrRefusedLockHoldsNothing)
{
    {
        PAutoLock guard(nullptr);
        EXPECT_FALSE(guard.IsLocked());
    }

    PLock lock;
    Helper other([] {});
    lock.SetBlockingThread(other.Id());
    {
        PAutoLock guard(&lock);
        EXPECT_FALSE(guard);
    } // must not unlock a lock it never took
    other.RunStep();
    lock.SetBlockingThread(0);
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
}
