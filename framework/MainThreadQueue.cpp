#include "framework/MainThreadQueue.h"

#include "framework/Context.h"
#include "framework/DebugLog.h"
#include "framework/HeldWindowLocks.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "platform/os/OsThread.h"
#include "platform/os/SystemTime.h"

#include <cassert>
#include <memory>
#include <utility>

MainThreadQueue::MainThreadQueue(PApplication* owner) : fOwner(owner) {}

MainThreadQueue::~MainThreadQueue()
{
    Shutdown();
}

int32_t MainThreadQueue::Append(MainThreadJob job)
{
    // The main thread serves every editor of the process: each job runs for its caller's.
    if (job.bus == 0) job.bus = Context::CurrentBus();
    auto entry = std::make_unique<MainThreadJob>(std::move(job));
    bool appended = false;
    if (!fShutDown.load(std::memory_order_acquire))
    {
        PAutoLock lock(fLock);
        // Checked again under the lock: Shutdown sets the flag before it empties the list, and disabling
        // before it drops the waited jobs.
        if (lock && !fShutDown.load(std::memory_order_acquire) && (!entry->waited || IsEnabled()))
        {
            fJobs.push_back(std::move(entry));
            appended = true;
        }
    }
    if (!appended)
    {
        if (entry->done != nullptr) entry->done->Signal();
        return -1;
    }
    Wake();
    return 0;
}

bool MainThreadQueue::BeginRun()
{
    std::lock_guard lock(fRunMutex);
    if (fShutDown.load(std::memory_order_acquire)) return false;
    ++fRuns;
    fRunThread = vq::os::OsThread::CurrentThreadId();
    return true;
}

void MainThreadQueue::EndRun()
{
    std::lock_guard lock(fRunMutex);
    if (--fRuns == 0)
    {
        fRunThread = 0;
        fRunEnded.notify_all();
    }
}

void MainThreadQueue::RunDue()
{
    if (!IsEnabled() || !BeginRun()) return;
    struct RunScope
    {
        MainThreadQueue* queue;
        ~RunScope() { queue->EndRun(); }
    } scope{this};

    size_t index = 0;
    while (fLock.Lock())
    {
        if (index >= fJobs.size())
        {
            fLock.Unlock();
            break;
        }
        if (fJobs[index]->due != 0 && vq::os::SystemTimeMicros() < fJobs[index]->due)
        {
            fLock.Unlock();
            ++index;
            continue;
        }
        std::unique_ptr<MainThreadJob> job = std::move(fJobs[index]);
        fJobs.erase(fJobs.begin() + static_cast<std::ptrdiff_t>(index));
        fLock.Unlock();

        Context::BusScope bus(job->bus);
        if (job->function != nullptr)
            job->function(job->code, job->data);
        else if (job->call)
            job->call();
        if (job->done != nullptr) job->done->Signal();
    }
}

void MainThreadQueue::Shutdown()
{
    const uint32_t caller = vq::os::OsThread::CurrentThreadId();
    {
        std::unique_lock lock(fRunMutex);
        if (fShutDown.exchange(true, std::memory_order_acq_rel)) return;
        // Shut down from inside a job: the run on this thread ends when the lock below refuses it.
        if (fRunThread != caller) fRunEnded.wait(lock, [this] { return fRuns == 0; });
    }
    fLock.SetBlockingThread(caller);
    std::vector<std::unique_ptr<MainThreadJob>> dropped;
    if (fLock.Lock())
    {
        dropped.swap(fJobs);
        fLock.Unlock();
    }
    for (const std::unique_ptr<MainThreadJob>& job : dropped)
        if (job->done != nullptr) job->done->Signal();
}

void MainThreadQueue::SetWaker(std::function<void()> waker)
{
    std::lock_guard lock(fWakerMutex);
    fWaker = std::move(waker);
}

void MainThreadQueue::Wake()
{
    std::function<void()> waker;
    {
        std::lock_guard lock(fWakerMutex);
        waker = fWaker;
    }
    if (waker) waker();
}

int MainThreadQueue::CountJobs()
{
    PAutoLock lock(fLock);
    return lock ? static_cast<int>(fJobs.size()) : 0;
}

void MainThreadQueue::SetEnabled(bool enabled)
{
    fEnabled.store(enabled, std::memory_order_release);
    if (enabled) return;
    // Waiters of jobs that will not run now are released; the jobs go unrun.
    std::vector<std::unique_ptr<MainThreadJob>> dropped;
    {
        PAutoLock lock(fLock);
        if (!lock) return;
        for (size_t i = 0; i < fJobs.size();)
        {
            if (fJobs[i]->waited)
            {
                dropped.push_back(std::move(fJobs[i]));
                fJobs.erase(fJobs.begin() + static_cast<std::ptrdiff_t>(i));
            }
            else
            {
                ++i;
            }
        }
    }
    for (const std::unique_ptr<MainThreadJob>& job : dropped)
        if (job->done != nullptr) job->done->Signal();
}

bool MainThreadQueue::OnMainThread() const
{
    return fOwner != nullptr && fOwner->IsMainThread();
}

MainThreadCall MainThreadQueue::Call(std::function<void()> function)
{
    if (!function || !IsEnabled() || fShutDown.load(std::memory_order_acquire))
        return MainThreadCall::Refused;
    if (OnMainThread())
    {
        function();
        return MainThreadCall::Ran;
    }
    MainThreadJob job;
    job.call = std::move(function);
    return Append(std::move(job)) == 0 ? MainThreadCall::Queued : MainThreadCall::Refused;
}

namespace
{
// Shared by a waiting caller and its job: the job may outlive the caller's wait only as an unrun entry that
// is being dropped, so the event lives as long as either side holds it.
struct call_waiter
{
    PEvent event;
    std::atomic<bool> ran{false};
};

// Signals the waiter when the last copy of the job's function goes: after it ran, or when it was dropped.
struct call_release
{
    std::shared_ptr<call_waiter> waiter;
    ~call_release() { waiter->event.Signal(); }
};
} // namespace

MainThreadCall MainThreadQueue::CallAndWait(std::function<void()> function)
{
    if (!function || !IsEnabled() || fShutDown.load(std::memory_order_acquire))
        return MainThreadCall::Refused;
    if (OnMainThread())
    {
        function();
        return MainThreadCall::Ran;
    }
    if (CountHeldWindowLocks() > 0)
    {
        DebugPrint(0, nullptr, 0,
                   "MainThreadQueue: a waiting call made while holding a window lock was refused");
        assert(!"a waiting main-thread call made while holding a window lock");
        return MainThreadCall::Refused;
    }
    auto waiter = std::make_shared<call_waiter>();
    {
        auto release = std::make_shared<call_release>();
        release->waiter = waiter;
        MainThreadJob job;
        job.waited = true;
        job.call = [release, function = std::move(function)]
        {
            function();
            release->waiter->ran.store(true, std::memory_order_release);
        };
        // From here the job alone holds the release: it signals when the job has gone.
        release.reset();
        if (Append(std::move(job)) != 0) return MainThreadCall::Refused;
    }
    waiter->event.Wait();
    return waiter->ran.load(std::memory_order_acquire) ? MainThreadCall::Ran : MainThreadCall::Refused;
}
