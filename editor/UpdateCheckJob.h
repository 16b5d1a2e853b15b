#pragma once

#include "editor/UpdateCheck.h"
#include "framework/PString.h"
#include "framework/PThread.h"

#include <atomic>
#include <functional>
#include <memory>

// One update check on a worker thread of its own, so that the window that asked keeps answering while the
// server is slow or silent. The result goes to a callback on the worker, which typically posts it to the
// window. Ending the job (or destroying it) stops a request under way and waits for the worker.
class UpdateCheckJob
{
public:
    // (result, version): the result of CheckForUpdate and the newer version's text.
    using Done = std::function<void(int32_t result, const PString& version)>;
    // The check itself; the default asks the server with CheckForUpdate. Tests put a gate in its place.
    using Check = std::function<int32_t(const update_server& server, PString* version)>;

    explicit UpdateCheckJob(update_server server, Check check = {});
    ~UpdateCheckJob();
    UpdateCheckJob(const UpdateCheckJob&) = delete;
    UpdateCheckJob& operator=(const UpdateCheckJob&) = delete;

    // Starts the check and returns at once. False when a check of this job is still running or no worker
    // could be started (done is then not called).
    bool Start(Done done);
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    // Ends a request under way (its result is then -1) and waits until the worker is gone.
    void Stop();

private:
    static uint32_t Run(void* job);

    update_server fServer;
    Check fCheck;
    Done fDone;
    std::unique_ptr<PThread> fThread;
    std::atomic<bool> fCancel{false};
    std::atomic<bool> fRunning{false};
};
