#include "plugin/PluginProcessShared.h"

#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "platform/os/PlatformAlert.h"
#include "platform/vst/PlugShellVST3.h"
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
    bool alertsInstalled = false;
    vq::os::AlertHandler previousAlerts;
};

// Never destroyed: the host may release our last object, or unload the module, from its own exit-time
// destructors, after every static object of ours has been destroyed.
SharedObjects& Shared()
{
    static SharedObjects* shared = new SharedObjects;
    return *shared;
}

MessageBoxIcon AlertIcon(vq::os::AlertKind kind)
{
    switch (kind)
    {
    case vq::os::AlertKind::Warning:
        return MessageBoxIcon::Warning;
    case vq::os::AlertKind::Error:
        return MessageBoxIcon::Error;
    case vq::os::AlertKind::Information:
        break;
    }
    return MessageBoxIcon::Information;
}

// Inside a host nobody reads our stderr: an alert also shows as the platform's message box (zenity's, over
// the host's window, while one of ours is embedded).
void InstallAlertsLocked(SharedObjects& shared)
{
    X11EmbedPlatform* platform = shared.platform.get();
    if (platform == nullptr || shared.alertsInstalled) return;
    shared.previousAlerts = vq::os::SetAlertHandler(
        [platform](vq::os::AlertKind kind, std::string_view caption, std::string_view text)
        {
            vq::os::WriteAlertToStderr(kind, caption, text);
            const std::string captionText(caption);
            const std::string bodyText(text);
            platform->ShowMessageBox(AlertIcon(kind), MessageBoxButtons::OK, captionText.c_str(),
                                     bodyText.c_str());
        });
    shared.alertsInstalled = true;
}

void EndLocked(SharedObjects& shared)
{
    if (shared.alertsInstalled)
    {
        vq::os::SetAlertHandler(std::move(shared.previousAlerts));
        shared.previousAlerts = nullptr;
        shared.alertsInstalled = false;
    }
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
            InstallAlertsLocked(shared);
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
    if (StaticsEnded()) return;
    SharedObjects& shared = Shared();
    std::lock_guard guard(shared.mutex);
    EndLocked(shared);
}
bool StaticsEnded()
{
    return plug_module::StaticsEnded();
}
} // namespace plugin_process
