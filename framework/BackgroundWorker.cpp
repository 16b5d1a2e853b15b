#include "framework/BackgroundWorker.h"

#include "framework/Context.h"
#include "framework/PEvent.h"
#include "framework/PLock.h"
#include "framework/PThread.h"
#include "platform/os/OsThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Shared by the worker and its thread; freed by whichever lets go last.
struct BackgroundWorker::SharedRecord
{
    // Set until the thread is started, and again once the worker is told to stop. Written under the queue
    // lock, which the thread also holds when it takes a value and marks itself busy: so once the destructor
    // has set it and seen the thread idle, no job starts any more.
    std::atomic<bool> stopped{true};
    PEvent wake;
    PEvent done;

    PLock queueLock;
    std::vector<int32_t> queue; // guarded by queueLock
    bool started = false;       // guarded by queueLock
    uint32_t threadId = 0;      // guarded by queueLock

    std::mutex busyMutex;
    std::condition_variable idle;
    bool busy = false; // guarded by busyMutex: a job is running

    std::string name;
    // The editor bus of the code that started the thread: its jobs work for that editor.
    uint64_t bus = 0;
    Job job;
    Preference first;
    Preference second;
    Selector selector = nullptr;

    std::atomic<int32_t> references{1};

    void SetBusy(bool value)
    {
        {
            std::lock_guard lock(busyMutex);
            busy = value;
        }
        if (!value) idle.notify_all();
    }

    bool IsBusy()
    {
        std::lock_guard lock(busyMutex);
        return busy;
    }

    // Waits at most timeout for the running job to end; true when none runs.
    bool WaitWhileBusy(std::chrono::microseconds timeout)
    {
        std::unique_lock lock(busyMutex);
        return idle.wait_for(lock, timeout, [this] { return !busy; });
    }

    // Position of the value to run next; the queue is not empty.
    size_t ChooseNext() const
    {
        if (selector != nullptr)
        {
            const int position = selector(std::span<const int32_t>(queue));
            return position >= 0 && size_t(position) < queue.size() ? size_t(position) : 0;
        }
        for (const Preference* preference : {&first, &second})
        {
            if (!*preference) continue;
            const auto found = std::find_if(queue.begin(), queue.end(), *preference);
            if (found != queue.end()) return size_t(found - queue.begin());
        }
        return 0;
    }

    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    static uint32_t ThreadEntry(void* parameter);
    void Loop();
};

uint32_t BackgroundWorker::SharedRecord::ThreadEntry(void* parameter)
{
    auto* shared = static_cast<SharedRecord*>(parameter);
    {
        Context::BusScope onBus(shared->bus);
        shared->Loop();
    }
    shared->done.Signal();
    // The worker may be gone already; the last reference frees the record.
    shared->Release();
    return 0;
}

void BackgroundWorker::SharedRecord::Loop()
{
    for (;;)
    {
        if (!queueLock.Lock()) return;
        if (stopped)
        {
            queueLock.Unlock();
            return;
        }
        if (queue.empty())
        {
            queueLock.Unlock();
            wake.Wait();
            continue;
        }
        const size_t position = ChooseNext();
        const int32_t value = queue[position];
        queue.erase(queue.begin() + std::ptrdiff_t(position));
        SetBusy(true);
        queueLock.Unlock();

        const bool goOn = job ? job(value) : true;
        SetBusy(false);
        if (!goOn) return;
    }
}

BackgroundWorker::BackgroundWorker(const char* name, Job job)
    : BackgroundWorker(name, kDefaultStopTimeoutMicros, false, std::move(job))
{
}

BackgroundWorker::BackgroundWorker(const char* name, int64_t stopTimeoutMicros, bool lowPriority, Job job)
    : fShared(new SharedRecord), fStopTimeoutMicros(stopTimeoutMicros), fLowPriority(lowPriority)
{
    fShared->name = name != nullptr ? name : "";
    fShared->job = std::move(job);
}

BackgroundWorker::~BackgroundWorker()
{
    SharedRecord& shared = *fShared;
    bool wasRunning = false;
    bool onWorkerThread = false;
    {
        PAutoLock lock(shared.queueLock);
        wasRunning = !shared.stopped.exchange(true);
        onWorkerThread = shared.threadId == vq::os::OsThread::CurrentThreadId();
    }
    // A job that destroys its own worker cannot wait for itself.
    if (wasRunning && !onWorkerThread)
    {
        shared.wake.Signal();
        // The stop time-out counts in whole 50 ms polling steps; a remainder shorter than a step gives the
        // job no extra time.
        const auto grace = std::chrono::milliseconds(50 * std::max<int64_t>(fStopTimeoutMicros / 50'000, 0));
        if (!shared.IsBusy() || shared.WaitWhileBusy(grace)) shared.done.Wait();
    }
    shared.Release();
}

bool BackgroundWorker::SetSelector(Selector selector)
{
    PAutoLock lock(fShared->queueLock);
    if (!lock || fShared->started) return false;
    fShared->selector = selector;
    return true;
}

bool BackgroundWorker::SetPreferences(Preference first, Preference second)
{
    PAutoLock lock(fShared->queueLock);
    if (!lock || fShared->started) return false;
    fShared->first = std::move(first);
    fShared->second = std::move(second);
    return true;
}

void BackgroundWorker::Start()
{
    SharedRecord& shared = *fShared;
    PAutoLock lock(shared.queueLock);
    if (!lock || shared.started) return;
    shared.started = true;

    // The thread's reference is taken before the thread exists, so the worker cannot free the record first.
    shared.references.fetch_add(1, std::memory_order_relaxed);
    shared.bus = Context::CurrentBus();
    PThread thread;
    const int level = fLowPriority ? kThreadLevelBelowNormal : kThreadLevelNormal;
    if (thread.Create(shared.name.c_str(), &SharedRecord::ThreadEntry, level, fShared) != 0)
    {
        // No thread: values stay queued and never run; the worker stays stopped, so nothing waits for it.
        shared.references.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    shared.threadId = thread.ThreadId();
    shared.stopped = false;
    // The record is dropped: the thread runs detached and reports its end through the done event.
    thread.Resume();
}

bool BackgroundWorker::Queue(int32_t value, bool once)
{
    Start();
    SharedRecord& shared = *fShared;
    bool added = false;
    {
        PAutoLock lock(shared.queueLock);
        if (!lock) return false;
        if (!once || std::find(shared.queue.begin(), shared.queue.end(), value) == shared.queue.end())
        {
            shared.queue.push_back(value);
            added = true;
        }
    }
    shared.wake.Signal();
    return added;
}

bool BackgroundWorker::Post(int32_t value)
{
    return Queue(value, false);
}

bool BackgroundWorker::AddJob(int32_t value)
{
    return Queue(value, true);
}

int BackgroundWorker::CountQueued() const
{
    PAutoLock lock(fShared->queueLock);
    return lock ? int(fShared->queue.size()) : 0;
}
