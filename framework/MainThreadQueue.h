#pragma once

#include "framework/PLock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PApplication;
class PEvent;

// The window message that asks the main thread to run the application's due jobs (RunPendingJobs).
inline constexpr uint32_t kRunPendingJobsMessage = 2024;

using MainThreadJobFunction = void (*)(uint32_t code, void* data);

// One call waiting for the main thread.
struct MainThreadJob
{
    uint32_t code = 0;                        // handed to function
    void* data = nullptr;                     // handed to function
    MainThreadJobFunction function = nullptr; // called when set
    std::function<void()> call;               // called when function is null
    PEvent* done = nullptr;                   // signalled once the job has run, or was dropped unrun
    int64_t due = 0;                          // system time in µs since 1601; 0: at once
    bool waited = false;                      // a caller waits for it: disabling the queue drops it
    uint64_t bus = 0;                         // the editor bus it works for: its caller's (set by Append)
};

// What became of a call handed to the main thread.
enum class MainThreadCall
{
    Ran,     // ran before Call returned
    Queued,  // appended; runs at the main thread's next pass
    Refused, // dropped unrun: the queue is disabled or shut down, its lock refused, or waiting was unsafe
};

// The application's queue of calls for the main thread, the thread that owns the windows. Any thread appends;
// the main thread runs the due jobs when the window layer hands it window message 2024. The lock is never
// held while a job runs, so a job may append further jobs (which run in the same pass when due).
class MainThreadQueue
{
public:
    explicit MainThreadQueue(PApplication* owner);
    // Shuts down as Shutdown does.
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    PApplication* Owner() const { return fOwner; }

    // A disabled queue keeps its plain jobs and runs none of them; the jobs a caller waits for are dropped,
    // releasing their waiters. Enabled when made.
    bool IsEnabled() const { return fEnabled.load(std::memory_order_acquire); }
    void SetEnabled(bool enabled);

    // Runs the function on the main thread: at once when called there, else appended (the main thread is
    // woken). Refused, the function dropped, while the queue is disabled or shut down or its lock refuses.
    MainThreadCall Call(std::function<void()> function);
    // As Call, and waits until the function has run or was dropped: Ran or Refused. A caller holding a
    // window lock is refused without waiting (the main thread may need that lock to get to the job); debug
    // builds stop there, as that is a fault of the caller.
    MainThreadCall CallAndWait(std::function<void()> function);

    // Appends the job and wakes the main thread through the installed waker. 0; -1 when the queue is shut
    // down or its lock refuses: the job is then dropped and its done event signalled, so no waiter hangs.
    int32_t Append(MainThreadJob job);

    // Runs every due job in list order, each outside the lock, signalling its event afterwards; jobs not yet
    // due stay in place. Main thread only. Does nothing while disabled or once the lock refuses.
    void RunDue();

    // From now on appends fail and no run starts. Waits until a run in progress on another thread has ended
    // (its current job included), then drops every queued job unrun, signalling its event. Runs once; the
    // destructor calls it. A job must not wait for the thread that shuts the queue down.
    void Shutdown();

    // How the main thread is woken after an append: the window layer posts its message 2024 (or its
    // stand-in). Empty: nobody is woken and the jobs wait for the next run. Any thread may install it.
    void SetWaker(std::function<void()> waker);

    int CountJobs();

private:
    bool OnMainThread() const;
    void Wake();
    bool BeginRun();
    void EndRun();

    PApplication* fOwner;
    PLock fLock;
    std::vector<std::unique_ptr<MainThreadJob>> fJobs; // guarded by fLock
    std::atomic<bool> fEnabled{true};
    std::atomic<bool> fShutDown{false};

    // Runs in progress, so Shutdown never frees the queue under a job still running on the main thread.
    std::mutex fRunMutex;
    std::condition_variable fRunEnded;
    int fRuns = 0;           // guarded by fRunMutex; nested runs (a job pumping messages) count each
    uint32_t fRunThread = 0; // guarded by fRunMutex

    std::mutex fWakerMutex;
    std::function<void()> fWaker; // guarded by fWakerMutex
};
