#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PMessage;

// The plug-in scans and their protection against plug-ins that crash: while one plug-in is described its
// path is in the marker file "ScannedPlugin.txt" of the settings folder, so a crash that takes the program
// down leaves the culprit named for the next start, which puts it on the skip list (the blacklist). Each
// module is first described in a process of its own (the scan helper, a fresh program), so a plug-in that
// crashes or hangs there costs that process and is blacklisted at once. Scans run on one thread (the
// editor's); every plug-in call goes to the main thread through the roster.
class PluginScanner
{
public:
    static constexpr const char* kMarkerName = "ScannedPlugin.txt";
    static constexpr const char* kScanLogName = "VST3ScanLog.txt";
    static constexpr const char* kBlacklistKey = "blacklist";

    struct Counters
    {
        int32_t added = 0;
        int32_t skipped = 0;
        int32_t blacklisted = 0;
    };

    // settingsFolder: the data folder's "Settings"; dataFolder: where the VST3 scan log goes.
    PluginScanner(std::string settingsFolder, std::string dataFolder);

    // The two scan options, on at start and not stored.
    bool skipFound = true;
    bool skipBlacklisted = true;

    const std::vector<std::string>& Blacklist() const { return fBlacklist; }
    void ClearBlacklist() { fBlacklist.clear(); }
    // The settings' "blacklist" message: one "plugin" string per path.
    void LoadBlacklist(const PMessage& settings);
    void StoreBlacklist(PMessage* settings) const;

    // Called after every scanned plug-in, so the blacklist survives a crash during the next one.
    void SetSavePreferences(std::function<void()> save) { fSave = std::move(save); }
    // Off: modules are described in this process only (the marker still names a crash).
    void SetDescribeInChild(bool on) { fDescribeInChild = on; }
    // How long a child may take to describe one module before it counts as hung.
    void SetChildPatience(int32_t milliseconds) { fChildPatienceMs = milliseconds; }

    // The start-up check: a marker left by a crash blacklists the plug-in it names and is deleted. The
    // message to show, or empty when there was no crash.
    std::string CheckCrashMarker();

    // The whole VST3 scan over the given module paths (the installed ones when null), with the scan log on.
    Counters ScanVST3Plugins(const std::vector<std::string>* paths = nullptr);
    // One module of a scan.
    void ScanVST3PluginFile(const std::string& path, Counters* counters);
    // Adds one VST3 module or VST2 library by hand: no marker, no blacklist, the skip options ignored; a VST2
    // library that fails to load is told as an alert.
    bool AddPluginManually(const std::string& path);

    // The VST2 folder scan: the libraries found up to two folders below the folder, each described as a
    // VST3 module is (skip rules, marker, blacklist), its definition file rewritten.
    Counters ScanVST2Folder(const std::string& folder);
    void ScanVST2PluginFile(const std::string& path, Counters* counters);

    // The first folder of the usual places of Linux VST2 plug-ins that exists, else empty: the user's
    // "~/.vst", then "/usr/local/lib/vst", "/usr/lib/vst" and "/usr/lib/x86_64-linux-gnu/vst" (the
    // VST_PATH variable's folders before all of them).
    static std::string FindDefaultPluginFolder();

    // "%d added, %d skipped, %d blacklisted plug-ins"
    static std::string SummaryText(const Counters& counters);
    std::string MarkerPath() const;
    // Hears every progress text a scan shows (the plug-in being described, a failure), on the scan's thread.
    void SetProgressListener(std::function<void(const std::string&)> listener)
    {
        fProgressListener = std::move(listener);
    }
    // The last failure text a scan showed ("Plug-in crashed", …), for the progress line.
    const std::string& LastProgressText() const { return fProgress; }

private:
    static void OnProgress(void* object, const char* text);
    void SetProgress(const std::string& text);
    // Describes the module in the scan helper's process: 0 when it could be described (or no helper could
    // be started), −100 when the helper crashed or hung, another negative status when the module failed to
    // load.
    int32_t DescribeInChild(const std::string& path, bool vst2);
    void ScanOneFile(const std::string& path, Counters* counters, bool vst2,
                     const std::function<bool(const std::string&)>& describe);
    bool IsBlacklisted(const std::string& path) const;
    void WriteMarker(const std::string& path);
    void RemoveMarker();
    void Save();

    std::string fSettingsFolder;
    std::string fDataFolder;
    std::vector<std::string> fBlacklist;
    std::function<void()> fSave;
    bool fDescribeInChild = true;
    int32_t fChildPatienceMs = 30'000;
    std::string fProgress;
    std::function<void(const std::string&)> fProgressListener;
};
