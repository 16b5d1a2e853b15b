/*
 * Hands a job to the application's main-thread queue and reports whether it was taken; an empty
 * job is turned down before any queue sees it.
 */
#include "standalone/hosting/AppThreadJobQueue.h"

#include "framework/PApplication.h"

bool AppThreadJobQueue::Run(std::function<void()> job, bool asynchronous)
{
    PApplication* application = PApplication::Current();
    if (application == nullptr || !job) return false;
    MainThreadQueue& queue = application->Jobs();
    const MainThreadCall result =
        asynchronous ? queue.Call(std::move(job)) : queue.CallAndWait(std::move(job));
    return result != MainThreadCall::Refused;
}
