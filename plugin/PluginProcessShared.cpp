#include "plugin/PluginProcessShared.h"

#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "platform/kit/HeadlessPlatform.h"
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
    std::unique_ptr<HeadlessPlatform> platform;
};

SharedObjects& Shared()
{
    static SharedObjects shared;
    return shared;
}

void EndLocked(SharedObjects& shared)
{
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
        // No X11 view of ours yet: without a platform from the host's process the editor paints in memory.
        if (Platform::Current() == nullptr)
        {
            shared.platform = std::make_unique<HeadlessPlatform>();
            Platform::SetCurrent(shared.platform.get());
        }
        shared.application = std::make_unique<PApplication>("", false);
        shared.application->Run();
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
