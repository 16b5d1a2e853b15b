#include "platform/os/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace vq::os
{

namespace
{

// The nice value the process started with, read from its main thread (whose id is the process id). Every
// class is an offset from it, so "normal" means the process's own priority.
int ProcessNice()
{
    static const int nice = []
    {
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, id_t(getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

bool SetNice(id_t thread, int nice)
{
    return setpriority(PRIO_PROCESS, thread, std::clamp(nice, -20, 19)) == 0;
}

bool IsRefusal(int error)
{
    return error == EPERM || error == EACCES;
}

} // namespace

bool SetThreadPriority(uint32_t threadId, ThreadPriority priority)
{
    const id_t thread = threadId != 0 ? id_t(threadId) : id_t(gettid());
    const int normal = ProcessNice();
    if (SetNice(thread, normal + NiceOffsetFor(priority))) return true;
    if (!IsRefusal(errno)) return false;
    // Refused: only raising needs a privilege. Fall back to normal; a thread that inherited a lower priority
    // from its creator may be refused that too, and then keeps what it has.
    if (!SetNice(thread, normal) && !IsRefusal(errno)) return false;
    return true;
}

} // namespace vq::os
