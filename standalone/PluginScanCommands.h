#pragma once

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "standalone/FilePanels.h"
#include "standalone/hosting/PluginScanner.h"
#include "standalone/settings/PluginSettingsPage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plugin_command
{
// The answers of the folder and file dialogs: "result" (0 confirmed), "fullpathandfile", "paneldirectory".
inline constexpr uint32_t kFolderChosen = FourCC("VS@!");
inline constexpr uint32_t kFileChosen = FourCC("VS@2");
// Asks first whether to scan the VST3 modules now.
inline constexpr uint32_t kAskScanVST3 = FourCC("V31s");
} // namespace plugin_command

// The plug-in commands of the editor window: the folder scan of VST2 libraries ('VSSc', then 'VS@!'), the
// VST3 scan ('V31s', 'V3Sc'), the manual add of one file ('VSAd', then 'VS@2'), and the scan options the
// "Plug-ins" page shows. Dialogs and scans run on a worker thread of their own, one job at a time, so the
// window keeps drawing and the main thread stays free for the plug-in calls a scan sends it; what a job
// leaves for the window (the progress box, the summary, the refreshed list) goes back to the window's
// thread.
class PluginScanCommands : public PluginScanOptions
{
public:
    struct Environment
    {
        std::string settingsFolder; // the data folder's "Settings" (the crash marker)
        std::string dataFolder;     // the VST3 scan log
        // Runs a dialog on the calling thread (the worker): the chosen path, empty when cancelled.
        FilePanelRunner filePanel;
        // Posts a message to the editor window.
        std::function<void(const PMessage&)> post;
        // Runs a job on the window's thread and returns at once.
        std::function<void(std::function<void()>)> onWindowThread;
        // The progress box: shown (or changed) with a title and a progress line; an empty title closes it.
        // Any thread.
        std::function<void(const std::string& title, const std::string& progress)> progress;
        // An information box (the scan summary, a refusal). Window thread.
        std::function<void(const std::string& text)> inform;
        // The OK/Cancel question of 'V31s'; true for OK. Worker thread.
        std::function<bool(const char* title, const char* text)> ask;
        // Stores the preferences, the blacklist and the available list and writes the settings file; returns
        // when done. Worker thread (it hands the work to the thread that owns the settings).
        std::function<void(const PMessage& blacklist)> save;
        // The folder the dialogs start in, and where a chosen one is kept ("vstidir"). Window thread.
        std::function<std::string()> pluginFolder;
        std::function<void(const std::string&)> setPluginFolder;
        // After a job that changed the available list: the page's list and the instrument selectors. Window
        // thread.
        std::function<void()> refreshLists;
        // Off: modules are described in this process only.
        bool describeInChild = true;
    };

    static constexpr const char* kBusyText = "A plug-in scan is running. Please wait until it ends.";

    PluginScanCommands(Environment environment, const PMessage& settings);
    // Waits for a running job.
    ~PluginScanCommands() override;
    PluginScanCommands(const PluginScanCommands&) = delete;
    PluginScanCommands& operator=(const PluginScanCommands&) = delete;

    // Window thread. False for a message that is not one of the commands.
    bool Handle(const PMessage& message);

    bool IsBusy() const { return fBusy.load(std::memory_order_acquire); }
    // Waits until the running job (if any) has ended. Not on the window's thread while the job still needs
    // it.
    void WaitForJob();

    // ---- PluginScanOptions
    bool Read(state* out) override;
    void SetSkipFound(bool on) override;
    void SetSkipBlacklisted(bool on) override;
    void ClearBlacklist() override;

private:
    // Starts job on the worker; false (and the user told) while another runs.
    bool Start(std::function<void()> job);
    static uint32_t RunJob(void* data);
    // A job's own thread (its PThread let go) runs this: the job, then the job's reply posted once the next
    // job may start, so that the window's handling of the reply is never refused as busy.
    void RunOneJob();
    // The dialog of 'VSSc' or 'VSAd', its answer posted as 'VS@!' or 'VS@2'.
    void AskForPath(FilePanelKind kind, const char* title, const char* filters, uint32_t answer,
                    const std::string& folder);
    void ScanFolder(const std::string& folder);
    void ScanVST3(bool ask);
    void AddFile(const std::string& path);
    // After a job: the progress box closed, the text shown, the lists refreshed.
    void Finish(const std::string& text, bool changed);
    void SaveNow();

    Environment fEnvironment;
    PluginScanner fScanner; // the worker's while a job runs, else the window thread's; under fScannerMutex
    std::mutex fScannerMutex;
    std::unique_ptr<PThread> fThread; // the last job's record; window thread
    std::function<void()> fJob;       // handed to the job's thread at its start
    std::optional<PMessage> fReply;   // the job's thread's
    std::atomic<bool> fBusy{false};
    // Job threads that have not returned yet: the object waits for them before it goes.
    std::mutex fRunningMutex;
    std::condition_variable fRunningChanged;
    int32_t fRunning = 0; // guarded by fRunningMutex
};
