/*
 * Runs one check on a worker thread, from Start through Run to the callback. The server, the check
 * and the callback are set before the worker starts; after that the two threads signal each other
 * through the atomic cancel and running flags.
 */
#include "editor/UpdateCheckJob.h"

UpdateCheckJob::UpdateCheckJob(update_server server, Check check)
    : fServer(std::move(server)), fCheck(std::move(check))
{
    // The request polls this job's own flag, replacing any the caller had set in the server.
    fServer.cancel = &fCancel;
    if (!fCheck) fCheck = [](const update_server& s, PString* version) { return CheckForUpdate(s, version); };
}

UpdateCheckJob::~UpdateCheckJob()
{
    Stop();
}

bool UpdateCheckJob::Start(Done done)
{
    if (IsRunning()) return false;
    // A finished worker is collected before the next one starts.
    if (fThread) fThread->Wait();
    fThread = std::make_unique<PThread>();
    fCancel.store(false, std::memory_order_release);
    fDone = std::move(done);
    // Set before the worker can run, because the worker clears it at its end; set later, it could
    // stay true after a quick check.
    fRunning.store(true, std::memory_order_release);
    // A priority the system would not give (-1) still leaves a usable thread.
    const int32_t created =
        fThread->Create("update check", &UpdateCheckJob::Run, kThreadLevelBelowNormal, this);
    if (created == thread_code::kInvalidArguments || created == thread_code::kCreateRefused ||
        fThread->Resume() != 0)
    {
        fRunning.store(false, std::memory_order_release);
        fThread.reset();
        return false;
    }
    return true;
}

void UpdateCheckJob::Stop()
{
    fCancel.store(true, std::memory_order_release);
    if (fThread) fThread->Wait();
    fThread.reset();
}

uint32_t UpdateCheckJob::Run(void* job)
{
    auto* self = static_cast<UpdateCheckJob*>(job);
    PString version;
    const int32_t result = self->fCheck(self->fServer, &version);
    if (self->fDone) self->fDone(result, version);
    // Cleared after the callback, so a Start made from inside the callback returns false.
    self->fRunning.store(false, std::memory_order_release);
    return 0;
}
