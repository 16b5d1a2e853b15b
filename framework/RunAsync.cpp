#include "framework/RunAsync.h"

#include "framework/Context.h"
#include "framework/PThread.h"

#include <memory>

namespace
{

uint32_t RunAsyncEntry(void* parameter)
{
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(parameter));
    (*job)();
    return 0;
}

} // namespace

bool RunAsync(std::function<void()> job)
{
    // An empty job would throw on a thread nobody catches for, ending the process.
    if (!job) return false;
    // The job works for the editor its caller works for.
    if (const uint64_t bus = Context::CurrentBus(); bus != 0)
        job = [bus, inner = std::move(job)]
        {
            Context::BusScope scope(bus);
            inner();
        };
    auto heapJob = std::make_unique<std::function<void()>>(std::move(job));
    PThread thread;
    if (thread.Create("async", RunAsyncEntry, kThreadLevelNormal, heapJob.get()) != 0) return false;
    // The thread owns the job from here; the record is dropped and the thread runs detached.
    heapJob.release();
    thread.Resume();
    return true;
}
