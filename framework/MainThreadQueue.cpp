#include "framework/MainThreadQueue.h"

#include "framework/PEvent.h"
#include "platform/os/OsThread.h"
#include "platform/os/SystemTime.h"

#include <utility>

MainThreadQueue::MainThreadQueue(PApplication* owner) : fOwner(owner) {}

MainThreadQueue::~MainThreadQueue()
{
    Shutdown();
}

int32_t MainThreadQueue::Append(MainThreadJob job)
{
    auto entry = std::make_unique<MainThreadJob>(std::move(job));
    bool appended = false;
    if (!fShutDown.load(std::memory_order_acquire))
    {
        PAutoLock lock(fLock);
        // Checked again under the lock: Shutdown sets the flag before it empties the list.
        if (lock && !fShutDown.load(std::memory_order_acquire))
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
