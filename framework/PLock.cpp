#include "framework/PLock.h"

#include "framework/HeldWindowLocks.h"
#include "framework/RealTimeScope.h"
#include "platform/os/OsThread.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

namespace
{
// The holds lent out for a wait (LendLockHold): few and short-lived, so a list. Looked at only on the rare
// paths: a refused caller (a lender taking its hold back is let in) and a blocking thread's own Lock (which
// waits for every lent hold on its lock to come back).
struct lent_hold
{
    const PLock* lock;
    uint32_t thread;
};
std::mutex gLentMutex;
std::condition_variable gLentBack;
std::vector<lent_hold> gLent; // guarded by gLentMutex

// The lock another thread holds on this one's behalf (PLock::HeldForThisThread).
thread_local const PLock* tHeldFor = nullptr;

bool LendsHold(const PLock* lock, uint32_t thread)
{
    std::lock_guard guard(gLentMutex);
    return std::any_of(gLent.begin(), gLent.end(),
                       [&](const lent_hold& hold) { return hold.lock == lock && hold.thread == thread; });
}

bool AnyHoldLent(const PLock* lock)
{
    std::lock_guard guard(gLentMutex);
    return std::any_of(gLent.begin(), gLent.end(), [&](const lent_hold& hold) { return hold.lock == lock; });
}
} // namespace

PLock::HeldForThisThread::HeldForThisThread(PLock& lock) : fOuter(tHeldFor)
{
    tHeldFor = &lock;
}

PLock::HeldForThisThread::~HeldForThisThread()
{
    tHeldFor = fOuter;
}

bool PLock::HeldForCaller() const
{
    return tHeldFor == this;
}

bool PLock::RefusesCaller() const
{
    const uint32_t blocking = BlockingThread();
    if (blocking == 0) return false;
    const uint32_t self = vq::os::OsThread::CurrentThreadId();
    if (blocking == self) return false;
    // The audio thread lends nothing, and never waits for the list's mutex.
    if (RealTimeScope::IsRealTimeThread()) return true;
    // A holder that lent its hold for a wait still counts on what the lock guards: it gets its hold back.
    return !LendsHold(this, self);
}

bool PLock::Lock()
{
    if (HeldForCaller()) return true;
    // The audio thread never waits for a window thread: there every lock is a try, and callers already skip
    // their work when refused.
    if (RealTimeScope::IsRealTimeThread()) return TryLock();
    if (RefusesCaller()) return false;
    // The blocking thread passes only once every lent hold is back (and then, in the mutex, left): also when
    // a holder lends its hold while this thread waits in the mutex.
    const uint32_t blocking = BlockingThread();
    const bool binder = blocking != 0 && blocking == vq::os::OsThread::CurrentThreadId();
    for (;;)
    {
        if (binder)
        {
            std::unique_lock guard(gLentMutex);
            gLentBack.wait(guard,
                           [this]
                           {
                               return std::none_of(gLent.begin(), gLent.end(),
                                                   [this](const lent_hold& hold)
                                                   { return hold.lock == this; });
                           });
        }
        fMutex.lock();
        if (!binder || !AnyHoldLent(this)) break;
        fMutex.unlock();
    }
    // A thread that passed the test while another was recording itself as the blocking thread would
    // otherwise get in after the recorder's lock-unlock handshake; test again now that we hold it.
    if (RefusesCaller())
    {
        fMutex.unlock();
        return false;
    }
    return true;
}

bool PLock::TryLock()
{
    if (HeldForCaller()) return true;
    if (RefusesCaller()) return false;
    // For the blocking thread a lent hold is still held.
    const uint32_t blocking = BlockingThread();
    const bool binder = blocking != 0 && blocking == vq::os::OsThread::CurrentThreadId();
    if (binder && AnyHoldLent(this)) return false;
    if (!fMutex.try_lock()) return false;
    if (RefusesCaller() || (binder && AnyHoldLent(this)))
    {
        fMutex.unlock();
        return false;
    }
    return true;
}

void PLock::Unlock()
{
    if (HeldForCaller()) return;
    fMutex.unlock();
}

void LendLockHold(PLock& lock, int32_t depth)
{
    if (depth <= 0) return;
    {
        std::lock_guard guard(gLentMutex);
        gLent.push_back({&lock, vq::os::OsThread::CurrentThreadId()});
    }
    for (int32_t i = 0; i < depth; ++i)
        lock.Unlock();
}

void TakeBackLockHold(PLock& lock, int32_t depth)
{
    if (depth <= 0) return;
    // Let in even when a blocking thread was recorded meanwhile: that thread waits for this hold.
    for (int32_t i = 0; i < depth; ++i)
        lock.Lock();
    const uint32_t self = vq::os::OsThread::CurrentThreadId();
    {
        std::lock_guard guard(gLentMutex);
        const auto found =
            std::find_if(gLent.begin(), gLent.end(),
                         [&](const lent_hold& hold) { return hold.lock == &lock && hold.thread == self; });
        if (found != gLent.end()) gLent.erase(found);
    }
    gLentBack.notify_all();
}
