/*
 * Scans VST2 and VST3 plug-ins one at a time, keeps the list of those that failed, and registers
 * the rest. Both kinds of scan pass each path through ScanOneFile, which decides on skipping,
 * tries the module in the helper process when asked, then loads it here through the roster of its
 * kind. A marker file names the plug-in being tried, so if this process dies on it,
 * CheckCrashMarker can blacklist it at a later start. The blacklist lives in memory between
 * LoadBlacklist and StoreBlacklist, and Save only calls the owner's callback.
 */
#include "standalone/hosting/PluginScanner.h"

#include "framework/PBuffer.h"
#include "standalone/hosting/PluginDescribeProcess.h"
#include "standalone/hosting/VST2Roster.h"

#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "standalone/hosting/VST3DebugLog.h"
#include "standalone/hosting/VST3Roster.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// The part after the last slash: "/usr/lib/vst/a.so" gives "a.so", a path without a slash comes
// back whole, and one ending in a slash gives an empty text.
std::string LeafOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

PluginScanner::PluginScanner(std::string settingsFolder, std::string dataFolder)
    : fSettingsFolder(std::move(settingsFolder)), fDataFolder(std::move(dataFolder))
{
}

void PluginScanner::SetProgress(const std::string& text)
{
    // Kept before the listener is told, so the latest text is stored even when no listener is set.
    fProgress = text;
    if (fProgressListener) fProgressListener(fProgress);
}

std::string PluginScanner::MarkerPath() const
{
    return fSettingsFolder + "/" + kMarkerName;
}

void PluginScanner::LoadBlacklist(const PMessage& settings)
{
    // Cleared before the lookup: settings without the key leave an empty list, not the previous
    // one.
    fBlacklist.clear();
    PMessage list;
    if (settings.FindMessage(kBlacklistKey, &list) != 0) return;
    const char* path = nullptr;
    for (int index = 0; list.FindString("plugin", &path, index) == 0; ++index)
        fBlacklist.emplace_back(path != nullptr ? path : "");
}

void PluginScanner::StoreBlacklist(PMessage* settings) const
{
    PMessage list;
    for (const std::string& path : fBlacklist)
        list.AddString("plugin", path.c_str());
    // The old list goes first, because adding under a name that exists would put a second list
    // beside it.
    settings->RemoveName(kBlacklistKey);
    settings->AddMessage(kBlacklistKey, list);
}

bool PluginScanner::IsBlacklisted(const std::string& path) const
{
    // Compared character for character: the same plug-in reached through a link or another
    // spelling of its path does not match.
    for (const std::string& entry : fBlacklist)
        if (entry == path) return true;
    return false;
}

void PluginScanner::Save()
{
    if (fSave) fSave();
}

void PluginScanner::WriteMarker(const std::string& path)
{
    const std::string marker = MarkerPath();
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Without a marker the scan still goes on; only the record of a crash is lost.
    if (fd < 0) return;
    // The path with its terminating zero, written straight to the kernel: a crash of this process right
    // after still leaves it on disk.
    const std::string text = path + '\0';
    size_t done = 0;
    while (done < text.size())
    {
        // A write may take only part of the text, so the loop continues from what was taken and
        // gives up on an error.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void PluginScanner::RemoveMarker()
{
    ::unlink(MarkerPath().c_str());
}

std::string PluginScanner::CheckCrashMarker()
{
    // Only a marker file of ours: a pipe in its place would hold the start up.
    if (CheckFileToRead(MarkerPath().c_str(), file_read::kSmallFileLimit) != 0) return {};
    std::ifstream in(MarkerPath(), std::ios::binary);
    if (!in) return {};
    std::string path;
    std::getline(in, path, '\0');
    in.close();
    // Removed before the path is looked at, so an empty marker goes too and one crash is reported
    // once.
    RemoveMarker();
    if (path.empty()) return {};
    fBlacklist.push_back(path);
    return "Plug-in '" + path +
           "' \ncrashed during scanning so it was blacklisted. No worries, this happens sometimes. "
           "\n\nRegardless "
           "of this, you can still add the plug-in manually to the plug-in list\nbut the plug-in will be "
           "skipped "
           "if you scan the plug-ins again.";
}

std::string PluginScanner::SummaryText(const Counters& counters)
{
    // Three counts of at most 11 characters each and 39 of fixed text make 72, so the text is
    // never cut.
    char text[128];
    std::snprintf(text, sizeof text, "%d added, %d skipped, %d blacklisted plug-ins", counters.added,
                  counters.skipped, counters.blacklisted);
    return text;
}

// The roster takes a plain function and a pointer, so the scanner travels as that pointer. A null
// text becomes an empty one, since a std::string cannot be built from null.
void PluginScanner::OnProgress(void* object, const char* text)
{
    static_cast<PluginScanner*>(object)->SetProgress(text != nullptr ? text : "");
}

int32_t PluginScanner::DescribeInChild(const std::string& path, bool vst2)
{
    // Without the helper (none beside the program, none could be started) the module is described in this
    // process only.
    return plugin_describe::DescribeApart(path, vst2, fChildPatienceMs).value_or(0);
}

void PluginScanner::ScanVST3PluginFile(const std::string& path, Counters* counters)
{
    // The program never scans its own plug-in.
    if (path.find("Velquor") != std::string::npos) return;
    ScanOneFile(path, counters, false,
                [this](const std::string& module) {
                    return VST3Roster::Get()->LoadVSTiPlugin(module.c_str(), &PluginScanner::OnProgress, this,
                                                             true, true);
                });
}

// One plug-in of a scan: the skip rules, the marker, a description in a child process first when asked, then
// the one in this process that registers it and writes its definition file.
void PluginScanner::ScanOneFile(const std::string& path, Counters* counters, bool vst2,
                                const std::function<bool(const std::string&)>& describe)
{
    // A skipped file returns before the marker is written, so it is neither loaded nor saved.
    const bool known = skipFound && InstrumentManager::Get()->FindAvailable(path.c_str());
    if (known || (skipBlacklisted && IsBlacklisted(path)))
    {
        ++counters->skipped;
        return;
    }
    WriteMarker(path);
    SetProgress(LeafOf(path));
    bool described = true;
    if (fDescribeInChild)
    {
        // Zero also stands for a helper that could not be started, in which case the load below is
        // the first attempt.
        const int32_t status = DescribeInChild(path, vst2);
        if (status != 0)
            OnProgress(this, status == plugin_describe::kCrashed ? "Plug-in crashed"
                                                                 : "Generic load error. Cannot instantiate.");
        described = status == 0;
    }
    if (described) described = describe(path);
    if (described)
    {
        LoadInstrumentFileFor(path.c_str(), true);
        ++counters->added;
    }
    else
    {
        // An ordinary load failure is blacklisted just like a crash in the helper.
        fBlacklist.push_back(path);
        ++counters->blacklisted;
    }
    // The marker stays until the instrument file has been loaded as well, so a crash there is
    // still put down to this plug-in. Saving after each file lets a later crash cost only the file
    // it happened on.
    RemoveMarker();
    Save();
}

PluginScanner::Counters PluginScanner::ScanVST3Plugins(const std::vector<std::string>* paths)
{
    SetVST3DebugLogPath((fDataFolder + "/" + kScanLogName).c_str());
    EnableVST3DebugLog(true);
    std::vector<std::string> installed;
    // Null means every installed module; an empty list scans nothing.
    if (paths == nullptr)
    {
        VST3Roster::CollectModulePaths(&installed);
        paths = &installed;
    }
    Counters counters;
    for (const std::string& path : *paths)
        ScanVST3PluginFile(path, &counters);
    EnableVST3DebugLog(false);
    // When every file was skipped, this is the only save of the scan.
    Save();
    return counters;
}

// Adding by hand goes round the skip rules, the marker and the helper process, so a blacklisted
// plug-in can be added and a failure here does not blacklist it.
bool PluginScanner::AddPluginManually(const std::string& path)
{
    if (path.find("vst3") == std::string::npos)
    {
        const bool added = VST2Roster::Get()->ScanPluginFile(
            path, [this](const std::string& text) { SetProgress(text); }, nullptr, false, true, true);
        if (added) LoadInstrumentFileFor(path.c_str(), true);
        Save();
        return added;
    }
    SetVST3DebugLogPath((fDataFolder + "/" + kScanLogName).c_str());
    EnableVST3DebugLog(true);
    const bool added = VST3Roster::Get()->LoadVSTiPlugin(path.c_str(), nullptr, nullptr, true, true);
    if (added) LoadInstrumentFileFor(path.c_str(), true);
    EnableVST3DebugLog(false);
    Save();
    return added;
}

void PluginScanner::ScanVST2PluginFile(const std::string& path, Counters* counters)
{
    ScanOneFile(path, counters, true,
                [this](const std::string& library)
                {
                    return VST2Roster::Get()->ScanPluginFile(
                        library, [this](const std::string& text) { SetProgress(text); }, nullptr, false, true,
                        false);
                });
}

PluginScanner::Counters PluginScanner::ScanVST2Folder(const std::string& folder)
{
    Counters counters;
    VST2Roster* roster = VST2Roster::Get();
    // The roster is shared and keeps its found files, so those of an earlier folder would be
    // scanned again.
    roster->ClearFoundFiles();
    roster->ScanFolder(folder, 2);
    SetProgress("Reading VSTi Plugin Information");
    for (int32_t i = 0; i < roster->FoundFileCount(); ++i)
        ScanVST2PluginFile(roster->GetFoundFile(i), &counters);
    Save();
    return counters;
}

// The first existing folder wins: the entries of VST_PATH in their order, then the one in the home
// folder, then the system ones.
std::string PluginScanner::FindDefaultPluginFolder()
{
    std::vector<std::string> candidates;
    if (const char* listed = std::getenv("VST_PATH"))
    {
        std::string paths = listed;
        size_t start = 0;
        // "/a::/b" gives "/a", an empty entry that is dropped, and "/b". After a trailing colon
        // start equals the size, which substr still accepts.
        while (start <= paths.size())
        {
            const size_t end = paths.find(':', start);
            const std::string one =
                paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!one.empty()) candidates.push_back(one);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back(std::string(home) + "/.vst");
    for (const char* system : {"/usr/local/lib/vst", "/usr/lib/vst", "/usr/lib/x86_64-linux-gnu/vst"})
        candidates.push_back(system);
    for (const std::string& folder : candidates)
    {
        std::error_code error;
        // With the error code, a folder that is missing or cannot be examined counts as no
        // directory instead of throwing.
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    return {};
}
