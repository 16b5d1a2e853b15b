#pragma once

#include <cstdint>
#include <functional>
#include <span>

// A named worker thread with a first-in-first-out queue of 32-bit values and one job function. Slow work
// (reading folders, building file information, transcribing audio) runs on it one queued value at a time,
// away from the window's thread. The thread starts with the first queued value.
//
// Destroying the worker stops it: a job that is running gets up to the stop timeout to finish; one that
// takes longer is not waited for and finishes on its own later. The worker's shared state lives until both
// the worker and its thread have let go of it, so a late job never touches freed memory of the worker (what
// the job itself captured is the owner's to keep alive).
class BackgroundWorker
{
public:
    // Takes a queued value; true to go on with the next one, false to end the thread.
    using Job = std::function<bool(int32_t value)>;
    // Given the queue, returns the position of the value to run next.
    using Selector = int (*)(std::span<const int32_t> queue);
    using Preference = std::function<bool(int32_t value)>;

    static constexpr int64_t kDefaultStopTimeoutMicros = 2'000'000;

    // A worker at normal priority (level 10) with the default stop timeout. Neither constructor starts a
    // thread. A null name is the empty name.
    explicit BackgroundWorker(const char* name, Job job = {});
    // lowPriority runs the thread at level 7.
    BackgroundWorker(const char* name, int64_t stopTimeoutMicros, bool lowPriority, Job job = {});
    ~BackgroundWorker();

    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // These choose which queued value runs next; they take effect only before the thread starts (false
    // afterwards). Without a selector, the first value that the first preference accepts runs,
    // else the first the second accepts, else the oldest. A selector's position outside the queue means the
    // oldest value.
    bool SetSelector(Selector selector);
    bool SetPreferences(Preference first, Preference second = {});

    // Appends value (starting the thread on first use) and wakes the thread. False when the queue lock was
    // refused: the value is dropped.
    bool Post(int32_t value);

    // As Post, but a value that is already waiting is not added again; the thread is woken either way.
    // True only when the value was appended.
    bool AddJob(int32_t value);

    // Values waiting (a running job's value no longer counts).
    int CountQueued() const;

    // Starts the thread if it has not been started; later calls do nothing. Post and AddJob call it.
    void Start();

    int64_t StopTimeoutMicros() const { return fStopTimeoutMicros; }

private:
    struct SharedRecord;
    bool Queue(int32_t value, bool once);

    SharedRecord* fShared;
    int64_t fStopTimeoutMicros;
    bool fLowPriority;
};
