#include "ui/window/ApplicationLoop.h"

#include "framework/PApplication.h"
#include "platform/kit/Platform.h"

int32_t RunApplicationLoop(PApplication* application, Platform* platform)
{
    if (application == nullptr || platform == nullptr) return -1;
    if (application->MainThreadId() == 0) application->Run();
    MainThreadQueue& jobs = application->Jobs();
    jobs.SetWaker([application, platform]
                  { platform->RunOnMainThread([application] { RunPendingJobs(application); }); });
    application->SetQuitPoster(
        [platform](uint32_t)
        {
            platform->Quit();
            return 1;
        });
    // Jobs queued before the loop ran have had nobody to wake; a Quit that came before the poster was
    // installed has nobody to end the loop.
    RunPendingJobs(application);
    if (!application->IsQuitting()) platform->Run();
    jobs.SetEnabled(false);
    jobs.SetWaker(nullptr);
    application->SetQuitPoster(nullptr);
    return 0;
}
