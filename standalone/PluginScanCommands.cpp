#include "standalone/PluginScanCommands.h"

#include "framework/PMessage.h"
#include "library/InstrumentDB.h"

#include <filesystem>

namespace
{
// Linux plug-ins: VST2 libraries are shared objects, VST3 modules bundles.
constexpr const char* kFolderPanelTitle = "Select a directory to scan";
constexpr const char* kFolderPanelFilters = "VST Plugins (*.so):*.so:All Files:*";
constexpr const char* kAddPanelTitle = "Select a VST or VST3 plugin to add";
constexpr const char* kAddPanelFilters =
    "VST and VST3 Plugins (*.so;*.vst3):*.so;*.vst3:VST Plugins (*.so):*.so:VST3 Plugins (*.vst3):*.vst3:All "
    "Files:*";
constexpr const char* kAskVST3Title = "Scan VST3 plug-ins?";
constexpr const char* kAskVST3Text =
    "Would you like to scan VST3 plug-ins now? It takes less than a minute.\n\nAlternatively you can add or "
    "scan plug-ins under the Settings / Plug-ins tab.";
constexpr const char* kPleaseWait = "Please wait.";

std::string ScanCommandFolderOf(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error) && path.find(".vst3") == std::string::npos) return path;
    return std::filesystem::path(path).parent_path().string();
}
} // namespace

PluginScanCommands::PluginScanCommands(Environment environment, const PMessage& settings)
    : fEnvironment(std::move(environment)), fScanner(fEnvironment.settingsFolder, fEnvironment.dataFolder)
{
    fScanner.LoadBlacklist(settings);
    fScanner.SetDescribeInChild(fEnvironment.describeInChild);
    fScanner.SetSavePreferences([this] { SaveNow(); });
}

PluginScanCommands::~PluginScanCommands()
{
    WaitForJob();
}

bool PluginScanCommands::Handle(const PMessage& message)
{
    const std::string folder = fEnvironment.pluginFolder ? fEnvironment.pluginFolder() : std::string();
    switch (message.what)
    {
    case plugin_command::kScanVST:
        Start(
            [this, folder]
            {
                AskForPath(FilePanelKind::ChooseFolder, kFolderPanelTitle, kFolderPanelFilters,
                           plugin_command::kFolderChosen, folder);
            });
        return true;
    case plugin_command::kAdd:
        Start(
            [this, folder]
            {
                AskForPath(FilePanelKind::OpenFile, kAddPanelTitle, kAddPanelFilters,
                           plugin_command::kFileChosen, folder);
            });
        return true;
    case plugin_command::kScanVST3:
    case plugin_command::kAskScanVST3:
    {
        const bool ask = message.what == plugin_command::kAskScanVST3;
        Start([this, ask] { ScanVST3(ask); });
        return true;
    }
    case plugin_command::kFolderChosen:
    case plugin_command::kFileChosen:
    {
        const char* path = message.GetString("fullpathandfile", 0);
        int32_t result = -1;
        message.FindInt32("result", &result);
        if (result != 0 || path == nullptr || *path == '\0') return true;
        const std::string chosen = path;
        const char* panelFolder = message.GetString("paneldirectory", 0);
        const std::string kept = message.what == plugin_command::kFolderChosen || panelFolder == nullptr
                                     ? ScanCommandFolderOf(chosen)
                                     : std::string(panelFolder);
        if (fEnvironment.setPluginFolder) fEnvironment.setPluginFolder(kept);
        if (message.what == plugin_command::kFolderChosen)
            Start([this, chosen] { ScanFolder(chosen); });
        else
            Start([this, chosen] { AddFile(chosen); });
        return true;
    }
    default:
        return false;
    }
}

bool PluginScanCommands::Start(std::function<void()> job)
{
    bool idle = false;
    if (!fBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
    {
        if (fEnvironment.inform) fEnvironment.inform(kBusyText);
        return false;
    }
    {
        std::lock_guard lock(fRunningMutex);
        ++fRunning;
    }
    // The last job's thread may still be posting its reply: its record is let go, not waited for.
    fThread = std::make_unique<PThread>();
    fJob = std::move(job);
    if (fThread->Create("pluginscan", &PluginScanCommands::RunJob, kThreadLevelBelowNormal, this) != 0 ||
        fThread->Resume() != 0)
    {
        fJob = nullptr;
        fBusy.store(false, std::memory_order_release);
        std::lock_guard lock(fRunningMutex);
        --fRunning;
        fRunningChanged.notify_all();
        return false;
    }
    return true;
}

uint32_t PluginScanCommands::RunJob(void* data)
{
    static_cast<PluginScanCommands*>(data)->RunOneJob();
    return 0;
}

void PluginScanCommands::RunOneJob()
{
    std::optional<PMessage> reply;
    {
        std::lock_guard lock(fScannerMutex);
        std::function<void()> job = std::move(fJob);
        if (job) job();
        reply = std::move(fReply);
        fReply.reset();
    }
    fBusy.store(false, std::memory_order_release);
    if (reply && fEnvironment.post) fEnvironment.post(*reply);
    std::lock_guard lock(fRunningMutex);
    --fRunning;
    fRunningChanged.notify_all();
}

void PluginScanCommands::WaitForJob()
{
    std::unique_lock lock(fRunningMutex);
    fRunningChanged.wait(lock, [this] { return fRunning == 0; });
}

void PluginScanCommands::AskForPath(FilePanelKind kind, const char* title, const char* filters,
                                    uint32_t answer, const std::string& folder)
{
    file_panel_request request;
    request.kind = kind;
    request.title.SetTo(title);
    request.filters.SetTo(filters);
    request.folder.SetTo(folder.c_str());
    const PString chosen =
        fEnvironment.filePanel ? fEnvironment.filePanel(request) : RunDesktopFilePanel(request);
    if (chosen.IsEmpty()) return;
    PMessage reply(answer);
    reply.AddInt32("result", 0);
    reply.AddString("fullpathandfile", chosen.String());
    reply.AddString("paneldirectory", ScanCommandFolderOf(std::string(chosen.View())).c_str());
    // Posted once this job no longer counts as running.
    fReply = std::move(reply);
}

void PluginScanCommands::ScanFolder(const std::string& folder)
{
    const std::string title = "Scanning directories for VSTi plug-ins";
    if (fEnvironment.progress) fEnvironment.progress(title, kPleaseWait);
    fScanner.SetProgressListener(
        [this, title](const std::string& text)
        {
            if (fEnvironment.progress) fEnvironment.progress(title, text);
        });
    const PluginScanner::Counters counters = fScanner.ScanVST2Folder(folder);
    fScanner.SetProgressListener(nullptr);
    Finish(PluginScanner::SummaryText(counters), true);
}

void PluginScanCommands::ScanVST3(bool ask)
{
    if (ask && fEnvironment.ask && !fEnvironment.ask(kAskVST3Title, kAskVST3Text)) return;
    const std::string title = "Scanning VST3 plug-ins";
    if (fEnvironment.progress) fEnvironment.progress(title, "Reading VST3 Plugin Information");
    fScanner.SetProgressListener(
        [this, title](const std::string& text)
        {
            if (fEnvironment.progress) fEnvironment.progress(title, text);
        });
    const PluginScanner::Counters counters = fScanner.ScanVST3Plugins();
    fScanner.SetProgressListener(nullptr);
    Finish(PluginScanner::SummaryText(counters), true);
}

void PluginScanCommands::AddFile(const std::string& path)
{
    const bool vst3 = path.find("vst3") != std::string::npos;
    if (fEnvironment.progress)
        fEnvironment.progress(vst3 ? "Reading VST3 Plugin Information" : "Reading VSTi Plugin Information",
                              kPleaseWait);
    const bool added = fScanner.AddPluginManually(path);
    Finish(added ? std::string() : "The plug-in could not be added: " + fScanner.LastProgressText(), added);
}

void PluginScanCommands::Finish(const std::string& text, bool changed)
{
    if (fEnvironment.progress) fEnvironment.progress(std::string(), std::string());
    if (!fEnvironment.onWindowThread) return;
    fEnvironment.onWindowThread(
        [this, text, changed]
        {
            if (!text.empty() && fEnvironment.inform) fEnvironment.inform(text);
            if (changed && fEnvironment.refreshLists) fEnvironment.refreshLists();
        });
}

void PluginScanCommands::SaveNow()
{
    if (!fEnvironment.save) return;
    PMessage holder;
    fScanner.StoreBlacklist(&holder);
    PMessage blacklist;
    holder.FindMessage(PluginScanner::kBlacklistKey, &blacklist);
    fEnvironment.save(blacklist);
}

bool PluginScanCommands::Read(state* out)
{
    std::unique_lock lock(fScannerMutex, std::try_to_lock);
    if (!lock.owns_lock() || out == nullptr) return false;
    out->skipFound = fScanner.skipFound;
    out->skipBlacklisted = fScanner.skipBlacklisted;
    out->blacklist = fScanner.Blacklist();
    return true;
}

void PluginScanCommands::SetSkipFound(bool on)
{
    std::unique_lock lock(fScannerMutex, std::try_to_lock);
    if (lock.owns_lock()) fScanner.skipFound = on;
}

void PluginScanCommands::SetSkipBlacklisted(bool on)
{
    std::unique_lock lock(fScannerMutex, std::try_to_lock);
    if (lock.owns_lock()) fScanner.skipBlacklisted = on;
}

void PluginScanCommands::ClearBlacklist()
{
    std::unique_lock lock(fScannerMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    fScanner.ClearBlacklist();
    SaveNow();
}
