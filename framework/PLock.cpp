#include "framework/PLock.h"

#include "framework/RealTimeScope.h"
#include "platform/os/OsThread.h"

bool PLock::RefusesCaller() const
{
    const uint32_t blocking = BlockingThread();
    return blocking != 0 && blocking != vq::os::OsThread::CurrentThreadId();
}

bool PLock::Lock()
{
    // The audio thread never waits for a window thread: there every lock is a try, and callers already skip
    // their work when refused.
    if (RealTimeScope::IsRealTimeThread()) return TryLock();
    if (RefusesCaller()) return false;
    fMutex.lock();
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
    if (RefusesCaller()) return false;
    if (!fMutex.try_lock()) return false;
    if (RefusesCaller())
    {
        fMutex.unlock();
        return false;
    }
    return true;
}

void PLock::Unlock()
{
    fMutex.unlock();
}
