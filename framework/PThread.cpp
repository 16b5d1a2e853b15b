#include "framework/PThread.h"

#include "platform/os/OsThread.h"

using vq::os::OsThread;
using vq::os::ThreadCreateStatus;

PThread::PThread() = default;

PThread::~PThread() = default;

int32_t PThread::Create(const char* name, PThreadEntry entry, int level, void* parameter)
{
    fThreadId = 0;
    fHandle.reset();
    fProcessId = 0;
    fStatus = 0;

    if (name == nullptr || entry == nullptr)
    {
        fStatus = thread_code::kInvalidArguments;
        fThreadId = thread_code::kFailedThreadId;
        return fStatus;
    }

    auto created =
        OsThread::Create(name, vq::os::PriorityForLevel(level), [entry, parameter] { entry(parameter); });
    switch (created.status)
    {
    case ThreadCreateStatus::Created:
        break;
    case ThreadCreateStatus::Refused:
        fStatus = thread_code::kCreateRefused;
        fThreadId = thread_code::kFailedThreadId;
        return fStatus;
    case ThreadCreateStatus::PriorityFailed:
        fStatus = -1;
        fThreadId = thread_code::kFailedThreadId;
        return fStatus;
    }
    fHandle = std::move(created.thread);
    fThreadId = fHandle->Id();
    fProcessId = OsThread::CurrentProcessId();
    return 0;
}

int32_t PThread::CheckUsable() const
{
    if (fStatus < 0 || !fHandle) return thread_code::kUnusable;
    // Thread handles do not cross processes on this system: a record inherited through fork names a thread
    // that does not exist here.
    if (fProcessId != OsThread::CurrentProcessId()) return -1;
    return 0;
}

int32_t PThread::Resume()
{
    if (const int32_t status = CheckUsable(); status != 0) return status;
    return fHandle->Resume() ? 0 : thread_code::kNotSuspended;
}

int32_t PThread::Kill()
{
    if (const int32_t status = CheckUsable(); status != 0) return status;
    fHandle.reset();
    fStatus = thread_code::kKilled;
    return 0;
}

int32_t PThread::Wait()
{
    if (const int32_t status = CheckUsable(); status != 0) return status;
    if (fThreadId == OsThread::CurrentThreadId()) return -1;
    fHandle->Join();
    return 0;
}
