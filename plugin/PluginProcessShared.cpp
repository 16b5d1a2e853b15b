#include "plugin/PluginProcessShared.h"

#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "plugin/PluginAppMessageHandler.h"

#include <memory>
#include <mutex>

namespace
{
struct SharedObjects
{
    std::mutex mutex;
    int32_t users = 0;
    std::unique_ptr<PApplication> application;
    std::unique_ptr<X11EmbedPlatform> platform;
};

SharedObjects& Shared()
{
    static SharedObjects shared;
    return shared;
}

void EndLocked(SharedObjects& shared)
{
    if (shared.application) shared.application->Jobs().SetWaker(nullptr);
    shared.application.reset();
    if (shared.platform)
    {
        if (Platform::Current() == shared.platform.get()) Platform::SetCurrent(nullptr);
        shared.platform.reset();
    }
    shared.users = 0;
}
} // namespace

namespace plugin_process
{
PApplication* Acquire()
{
    SharedObjects& shared = Shared();
    std::lock_guard guard(shared.mutex);
    if (shared.users++ == 0)
    {
        // Windows paint in memory until a host view hands one an X11 parent. The creating thread is the
        // host's UI thread: the one its run loop calls us on.
        if (Platform::Current() == nullptr)
        {
            shared.platform = std::make_unique<X11EmbedPlatform>();
            Platform::SetCurrent(shared.platform.get());
        }
        shared.application = std::make_unique<PApplication>("", false);
        shared.application->Run();
        // The application's jobs for the UI thread run when the host's run loop calls our platform.
        if (X11EmbedPlatform* platform = shared.platform.get())
        {
            PApplication* application = shared.application.get();
            application->Jobs().SetWaker(
                [platform, application]
                { platform->RunOnMainThread([application] { RunPendingJobs(application); }); });
        }
    }
    return shared.application.get();
}

void Release()
{
    SharedObjects& shared = Shared();
    std::lock_guard guard(shared.mutex);
    if (shared.users > 0 && --shared.users == 0) EndLocked(shared);
}

void EndAll()
{
    SharedObjects& shared = Shared();
    std::lock_guard guard(shared.mutex);
    EndLocked(shared);
}
} // namespace plugin_process
