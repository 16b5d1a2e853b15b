/*
 * Runs one job at a time on a worker and passes its results on only while its request number is
 * still the current one. Start claims the busy flag and takes a number; Cancel moves the number
 * on, and the flag falls when the job returns.
 */
#include "ai/AIRequestRunner.h"

#include "ai/AIHelper.h"
#include "framework/RunAsync.h"

#include <cstdint>

// Owned jointly by the runner and the worker's closure, so it outlives a destroyed runner. The
// helper is held by plain pointer and must itself outlive the job.
struct AIRequestRunner::Shared
{
    Deliver deliver;
    std::atomic<bool> busy{false};
    // Each request has its number; cancelling moves the current number on, so results of the cancelled
    // request no longer match it.
    std::atomic<uint64_t> current{0};
};

AIRequestRunner::AIRequestRunner(AIHelper& helper, Deliver deliver)
    : fHelper(helper), fShared(std::make_shared<Shared>())
{
    fShared->deliver = std::move(deliver);
}

AIRequestRunner::~AIRequestRunner()
{
    Cancel();
}

bool AIRequestRunner::IsBusy() const
{
    return fShared->busy.load(std::memory_order_acquire);
}

void AIRequestRunner::Cancel()
{
    // Comes before the transfer is stopped, so results of the ending job already fail the number
    // check. Start stays refused until that job returns.
    fShared->current.fetch_add(1, std::memory_order_acq_rel);
    if (IsBusy()) fHelper.CancelRequest();
}

bool AIRequestRunner::Start(Job job)
{
    bool expected = false;
    if (!job || !fShared->busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return false;
    const uint64_t id = fShared->current.fetch_add(1, std::memory_order_acq_rel) + 1;
    fHelper.ClearCancel();
    std::shared_ptr<Shared> shared = fShared;
    AIHelper* helper = &fHelper;
    const bool started = RunAsync(
        [shared, helper, id, job = std::move(job)]
        {
            const Post post = [shared, id](std::function<void()> call)
            {
                if (shared->current.load(std::memory_order_acquire) != id || !shared->deliver) return;
                shared->deliver(
                    [shared, id, call = std::move(call)]
                    {
                        // Checked again on the window thread: a cancel may have come while the call waited
                        // there.
                        if (shared->current.load(std::memory_order_acquire) == id) call();
                    });
            };
            job(*helper, post);
            helper->ClearCancel();
            shared->busy.store(false, std::memory_order_release);
        });
    // No worker exists to lower the flag, and every later Start would be refused.
    if (!started) fShared->busy.store(false, std::memory_order_release);
    return started;
}
