#include "editor/UpdateChecks.h"

#include "editor/EditorWindowCommands.h"
#include "editor/UpdateCheck.h"
#include "editor/UpdateCheckJob.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/net/HttpHelperProcess.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/window/UIWindowBase.h"

UpdateChecks::UpdateChecks(std::function<UIWindowBase*()> window) : fWindow(std::move(window))
{
    // The window-build check runs on the start-up job's thread, never the window's: it may wait for the
    // server's time-outs. The server's host is a setting.
    fUpdateChecker = [this](PString* version) { return CheckForUpdate(UpdateServer(), version); };
    fMajorChecker = [this] { return CheckForNextMajorVersion(UpdateServer()); };
}

UpdateChecks::~UpdateChecks() = default;

bool UpdateChecks::OpenLink(const char* address)
{
    if (address == nullptr || *address == '\0') return false;
    return fLinkOpener ? fLinkOpener(address) : ShellOpen(address);
}

bool UpdateChecks::OpenMail(const char* address, const char* subject, const char* body)
{
    if (address == nullptr || *address == '\0') return false;
    return fMailComposer ? fMailComposer(address, subject, body) : ComposeMail(address, subject, body);
}

// The page's controls change under the window's lock, as every frame reads them.
void UpdateChecks::ShowSupportStatus(const char* status)
{
    if (!fSupportPort.setStatus) return;
    UIWindowBase* window = fWindow ? fWindow() : nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    fSupportPort.setStatus(status);
    if (locked) window->UnlockWindow();
}

void UpdateChecks::ShowSupportAction(const char* label, const char* help, uint32_t code)
{
    if (!fSupportPort.setAction) return;
    UIWindowBase* window = fWindow ? fWindow() : nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    fSupportPort.setAction(label, help, code);
    if (locked) window->UnlockWindow();
}

bool UpdateChecks::IsCheckingForUpdates() const
{
    return fUpdateJob != nullptr && fUpdateJob->IsRunning();
}

void UpdateChecks::SetUpdateServer(const update_server& server)
{
    fUpdateServer = std::make_unique<update_server>(server);
}

update_server UpdateChecks::UpdateServer() const
{
    if (fUpdateServer != nullptr) return *fUpdateServer;
    PApplication* application = PApplication::Current();
    const PMessage settings = application != nullptr ? application->Settings().Snapshot() : PMessage();
    return UpdateServerFromSettings(application != nullptr ? &settings : nullptr);
}

bool UpdateChecks::StartUpdateCheck()
{
    UIWindowBase* window = fWindow ? fWindow() : nullptr;
    if (IsCheckingForUpdates() || window == nullptr) return false;
    // Both checks wait for the server: they run on the job's worker, one after the other. The job's server
    // carries its stop flag, so that ending the job ends a request under way.
    auto major = std::make_shared<int32_t>(0);
    UpdateCheckJob::Check check;
    if (fOwnUpdateCheckers)
        check = [major](const update_server& server, PString* version)
        {
            const int32_t result = CheckForUpdate(server, version);
            *major = result < 1 ? CheckForNextMajorVersion(server) : 0;
            return result;
        };
    else
        check =
            [update = fUpdateChecker, probe = fMajorChecker, major](const update_server&, PString* version)
        {
            const int32_t result = update ? update(version) : -1;
            *major = result < 1 && probe ? probe() : 0;
            return result;
        };
    fUpdateJob = std::make_unique<UpdateCheckJob>(UpdateServer(), std::move(check));
    ShowSupportStatus("Checking for updates...");
    return fUpdateJob->Start(
        [window, major](int32_t result, const PString& version)
        {
            PMessage answer(window_command::kUpdateChecked);
            answer.AddInt32("result", result);
            answer.AddInt32("major", *major);
            answer.AddString("version", version.String());
            window->PostMessage(&answer);
        });
}

void UpdateChecks::EndUpdateCheck()
{
    if (fUpdateJob != nullptr) fUpdateJob->Stop();
}

void UpdateChecks::ShowUpdateCheckResult(int32_t result, int32_t majorResult, const char* version)
{
    fUpdateResult = result;
    if (result < 0)
        ShowSupportStatus(update_text::kFailed);
    else if (result == 0)
        ShowSupportStatus(update_text::kUpToDate);
    else
    {
        ShowSupportStatus(PString::Format(update_text::kNewerOnRequest, version).String());
        ShowSupportAction(update_text::kDownloadLabel, update_text::kDownloadHelp,
                          window_command::kCheckForUpdates);
    }
    if (result < 1 && majorResult > 0)
    {
        ShowSupportStatus(update_text::kMajorOnRequest);
        ShowSupportAction(update_text::kUpgradeLabel, update_text::kUpgradeHelp,
                          window_command::kUpgradeInformation);
    }
}

void UpdateChecks::PrepareStartProbe(int32_t result)
{
    // Only the own probe goes to the server; one a test or the shell installed may not.
    if (result == 0 && fMajorChecker && fOwnUpdateCheckers) vq::net::StartHttpHelperAhead();
}

void UpdateChecks::ShowStartUpdateNotice(int32_t result)
{
    if (result == 0)
    {
        ShowSupportStatus(update_text::kUpToDate);
        // The probe waits for the server: the window build runs on the start-up job's thread, never the
        // window's, and holds no lock meanwhile.
        if (fMajorChecker && fMajorChecker() > 0)
        {
            fUpdateText.SetTo(update_text::kMajorResult);
            ShowSupportStatus(update_text::kMajorAtStart);
            ShowSupportAction(update_text::kUpgradeLabel, update_text::kUpgradeHelp,
                              window_command::kUpgradeInformation);
            fUpgradeQuestionDue = true;
        }
    }
    else if (result == 1)
    {
        ShowSupportStatus(fUpdateText.String());
        ShowSupportAction(update_text::kDownloadLabel, update_text::kDownloadHelp,
                          window_command::kCheckForUpdates);
    }
}
