/*
 * Passes one request at a time from the calling thread to a worker through a shared state block.
 * Start claims the busy flag, stores the request under the lock and posts a job; the job moves the
 * request out, runs GenerateMIDI, calls done and only then gives the flag back. Cancel just sets
 * an atomic that the running generation sees through its parameters.
 */
#include "ai/midigen/MIDIGenerationRunner.h"

#include "ai/midigen/GenerateMIDI.h"
#include "framework/BackgroundWorker.h"

#include <atomic>
#include <mutex>

struct MIDIGenerationRunner::Shared
{
    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};
    std::mutex lock;
    MIDIGenParameters parameters;
    Done done;
    std::unique_ptr<BackgroundWorker> worker;
};

MIDIGenerationRunner::MIDIGenerationRunner() : fShared(std::make_shared<Shared>())
{
    // The job holds the shared state, not the runner: a generation outliving the runner stays safe.
    std::weak_ptr<Shared> weak = fShared;
    // The worker belongs to the shared state, so a strong pointer captured here would form a cycle
    // and neither would ever be freed.
    fShared->worker = std::make_unique<BackgroundWorker>("music-gen",
                                                         [weak](int32_t)
                                                         {
                                                             // Keeps the lock, the flags and the cancel atomic
                                                             // alive until this job returns.
                                                             std::shared_ptr<Shared> shared = weak.lock();
                                                             if (!shared) return false;
                                                             MIDIGenParameters parameters;
                                                             Done done;
                                                             {
                                                                 std::lock_guard guard(shared->lock);
                                                                 // Moving both out keeps the lock short and lets
                                                                 // whatever the callback captured go with the job
                                                                 // instead of staying until the next Start.
                                                                 parameters = std::move(shared->parameters);
                                                                 done = std::move(shared->done);
                                                             }
                                                             parameters.cancel = &shared->cancel;
                                                             TArray<TArray<AIMIDIEvent>> lists =
                                                                 GenerateMIDI(parameters);
                                                             // Cleared before done runs, so a record the callback
                                                             // keeps does not point into the shared state.
                                                             parameters.cancel = nullptr;
                                                             if (done) done(parameters, lists);
                                                             // Comes after done, so a Start called from inside
                                                             // the callback returns false.
                                                             shared->busy.store(false);
                                                             return true;
                                                         });
}

MIDIGenerationRunner::~MIDIGenerationRunner()
{
    // Must precede the worker's reset, which would otherwise wait for the whole generation.
    Cancel();
    // The worker's own stop waits for the generation, which ends at the next event.
    fShared->worker.reset();
}

bool MIDIGenerationRunner::Start(MIDIGenParameters parameters, Done done)
{
    bool expected = false;
    // A single atomic step: of two simultaneous calls only one changes false to true, and the
    // other leaves the stored request alone.
    if (!fShared->busy.compare_exchange_strong(expected, true)) return false;
    // Reset after the claim and before the post, so a Cancel meant for an earlier generation, or
    // made while idle, does not stop this one.
    fShared->cancel.store(false);
    {
        std::lock_guard guard(fShared->lock);
        fShared->parameters = std::move(parameters);
        fShared->done = std::move(done);
    }
    if (!fShared->worker->Post(0))
    {
        // No job will run to clear the flag, so it is given back here.
        fShared->busy.store(false);
        return false;
    }
    return true;
}

void MIDIGenerationRunner::Cancel()
{
    fShared->cancel.store(true);
}

bool MIDIGenerationRunner::IsBusy() const
{
    return fShared->busy.load();
}
