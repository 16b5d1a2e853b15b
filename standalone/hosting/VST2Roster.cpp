#include "standalone/hosting/VST2Roster.h"

#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST2EditorKeys.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/PTime.h"
#include "playback/AudioRenderer.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostingFeedback.h"
#include "standalone/hosting/VST2Plugin.h"

#include "library/InstrumentManager.h"
#include "standalone/hosting/HostedInstrumentFile.h"
#include "standalone/hosting/VST2InstrumentFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
constexpr uint32_t kVST2AlertCode = 0x416C7274; // 'Alrt'
constexpr const char* kVST2LoadingTitle = "Loading VST Plug-in";
} // namespace

VST2Roster* VST2Roster::Get()
{
    static VST2Roster* const roster = new VST2Roster();
    return roster;
}

VST2Roster::VST2Roster()
{
    if (fIdleThread.Create("vst2idlethread", &VST2Roster::IdleThreadEntry, kThreadLevelNormal, this) == 0)
        fIdleThreadRunning = fIdleThread.Resume() == 0;
}

std::string VST2Roster::LoadFailureText(const char* path, int32_t status)
{
    const std::string file = path != nullptr ? path : "";
    switch (status)
    {
    case -2:
        return "Plug-in \"" + file + "\" crashed during instantiation.\nPlease contact support.";
    case -5:
        return "Error when loading plug-in \"" + file + "\".\nWrong architecture?";
    case -6:
        return "Plug-in \"" + file + "\" entry point not found.\nNo VST instrument or wrong architecture.";
    default:
        return "Error when instantiating plug-in \"" + file + "\".\nPlease select another instrument.";
    }
}

VST2Plugin* VST2Roster::LoadPlugin(const char* path, bool start, bool quiet)
{
    const std::string file = path != nullptr ? path : "";
    const size_t slash = file.find_last_of('/');
    ShowFeedbackAsync(kVST2LoadingTitle, slash == std::string::npos ? file : file.substr(slash + 1));
    VST2Plugin* plugin = nullptr;
    AppThreadJobQueue::Run([&plugin, &file] { plugin = new VST2Plugin(file.c_str(), false); }, false);
    ShowFeedbackAsync(kVST2LoadingTitle, plugin != nullptr ? "Done." : "Failure.");
    if (plugin == nullptr) return nullptr;
    if (start && plugin->GetStatus() == 0)
        AppThreadJobQueue::Run(
            [plugin]
            {
                AudioRenderer* renderer = AudioRenderer::Get();
                plugin->SetTimeInfoProvider(&AudioRenderer::PluginTimeInfoProvider);
                plugin->Start(renderer != nullptr ? renderer->SampleRate() : 0,
                              renderer != nullptr ? renderer->BlockFrames() : 0);
            },
            false);
    if (plugin->GetStatus() == 0 || quiet) return plugin;
    if (PApplication* application = PApplication::Current())
    {
        PMessage alert(kVST2AlertCode);
        std::string text = LoadFailureText(file.c_str(), plugin->GetStatus());
        if (!plugin->GetErrorText().empty()) text += "\n" + plugin->GetErrorText();
        alert.AddString("msg", text.c_str());
        application->PostMessage(&alert);
    }
    DeletePlugin(plugin);
    return nullptr;
}

void VST2Roster::DeletePlugin(VST2Plugin* plugin)
{
    if (plugin == nullptr) return;
    // The plug-in closes its editor and leaves the open list as it goes; a state still waiting for it is
    // dropped first.
    AppThreadJobQueue::Run(
        [this, plugin]
        {
            {
                std::lock_guard<std::recursive_mutex> hold(fLock);
                std::erase_if(fDelayedStates,
                              [plugin](const DelayedState& state) { return state.plugin == plugin; });
            }
            delete plugin;
        },
        false);
}

void VST2Roster::OpenEditorWindow(VST2Plugin* plugin)
{
    if (plugin == nullptr) return;
    AppThreadJobQueue::Run([this, plugin] { DoOpenEditorWindow(plugin); }, true);
}

void VST2Roster::DoOpenEditorWindow(VST2Plugin* plugin)
{
    PluginEditorWindow* window = plugin->EditorWindow();
    if (!plugin->HasEditor() || window == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(fLock);
    const bool open = std::find(fOpenEditors.begin(), fOpenEditors.end(), plugin) != fOpenEditors.end();
    if (open)
    {
        window->Raise();
        window->SetTitle(plugin->EditorTitle());
    }
    else
    {
        window->Show();
        if (plugin->EditorTitle().empty()) plugin->SetEditorTitle("VST Editor (" + plugin->GetName() + ")");
        window->SetTitle(plugin->EditorTitle());
        fOpenEditors.push_back(plugin);
        window->Raise();
    }
    window->SetOnTop(HostedEditorOptions::alwaysOnTop.load() != 0);
}

void VST2Roster::SizeEditorWindow(VST2Plugin* plugin, int32_t width, int32_t height)
{
    if (plugin == nullptr) return;
    // The sizes travel as 16-bit values.
    width = static_cast<uint16_t>(width);
    height = static_cast<uint16_t>(height);
    auto resize = [this, plugin, width, height]
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        if (std::find(fEditors.begin(), fEditors.end(), plugin) == fEditors.end()) return;
        if (PluginEditorWindow* window = plugin->EditorWindow()) window->ResizeClient(width, height);
    };
    PApplication* application = PApplication::Current();
    if (application != nullptr && application->IsMainThread())
        resize();
    else
        AppThreadJobQueue::Run(resize, true);
}

bool VST2Roster::IsEditorOpen(VST2Plugin* plugin)
{
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return std::find(fOpenEditors.begin(), fOpenEditors.end(), plugin) != fOpenEditors.end();
}

void VST2Roster::EditorCloseRequested(VST2Plugin* plugin)
{
    std::lock_guard<std::recursive_mutex> hold(fLock);
    const auto found = std::find(fOpenEditors.begin(), fOpenEditors.end(), plugin);
    if (found == fOpenEditors.end()) return;
    fOpenEditors.erase(found);
    if (PluginEditorWindow* window = plugin->EditorWindow()) window->Hide();
}

void VST2Roster::AddEditor(VST2Plugin* plugin)
{
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fEditors.push_back(plugin);
}

void VST2Roster::ForgetEditor(VST2Plugin* plugin)
{
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fEditors.erase(std::remove(fEditors.begin(), fEditors.end(), plugin), fEditors.end());
    fOpenEditors.erase(std::remove(fOpenEditors.begin(), fOpenEditors.end(), plugin), fOpenEditors.end());
}

void VST2Roster::EditorKeyDown(int32_t key)
{
    const int32_t passed = HostedEditorOptions::keystrokesToProgram.load();
    if (passed <= 0 || (passed & ForwardedKeyBit(key)) == 0) return;
    if (fKeystrokeTarget) fKeystrokeTarget(key);
}

void VST2Roster::SetKeystrokeTarget(std::function<void(int32_t key)> target)
{
    fKeystrokeTarget = std::move(target);
}

void VST2Roster::GetProgramName(VST2Plugin* plugin, char* name, int32_t size)
{
    if (name == nullptr || size <= 0) return;
    std::memset(name, 0, static_cast<size_t>(size));
    if (plugin == nullptr) return;
    AppThreadJobQueue::Run([plugin, name, size] { plugin->GetProgram(name, size); }, false);
}

void VST2Roster::SetProgramListener(ProgramListener listener)
{
    std::lock_guard hold(fProgramListenerMutex);
    fProgramListener = std::move(listener);
}

void VST2Roster::ProgramChanged(VST2Plugin* plugin)
{
    ProgramListener listener;
    {
        std::lock_guard hold(fProgramListenerMutex);
        listener = fProgramListener;
    }
    if (listener && plugin != nullptr) listener(plugin, plugin->EditorCookie());
}

void VST2Roster::Shutdown()
{
    fStop.store(true);
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
    }
    if (fIdleThreadRunning) fIdleThread.Wait();
    fIdleThreadRunning = false;
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fOpenEditors.clear();
}

uint32_t VST2Roster::IdleThreadEntry(void* self)
{
    static_cast<VST2Roster*>(self)->RunIdleThread();
    return 0;
}

// The editors get their idle time on the main thread, ten times a second; this thread only queues it.
void VST2Roster::RunIdleThread()
{
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fStop.load()) return;
        std::lock_guard<std::recursive_mutex> hold(fLock);
        const int64_t now = SystemTimeMicros();
        if (std::any_of(fDelayedStates.begin(), fDelayedStates.end(),
                        [now](const DelayedState& state) { return state.due <= now; }))
            AppThreadJobQueue::Run([this] { ApplyDueStates(); }, true);
        for (VST2Plugin* plugin : fOpenEditors)
            AppThreadJobQueue::Run(
                [this, plugin]
                {
                    std::lock_guard<std::recursive_mutex> again(fLock);
                    if (std::find(fOpenEditors.begin(), fOpenEditors.end(), plugin) != fOpenEditors.end())
                        plugin->EditorIdle();
                },
                true);
    }
}

std::string VST2Roster::GetPluginState(VST2Plugin* plugin)
{
    std::string state;
    if (plugin == nullptr) return state;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        // The last one given is the one the plug-in ends with.
        for (auto it = fDelayedStates.rbegin(); it != fDelayedStates.rend(); ++it)
            if (it->plugin == plugin) return std::string(it->data.begin(), it->data.end());
    }
    AppThreadJobQueue::Run(
        [plugin, &state]
        {
            const void* data = nullptr;
            int32_t size = 0;
            plugin->GetState(&data, &size);
            if (data != nullptr && size > 0)
                state.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        false);
    return state;
}

void VST2Roster::SetPluginState(VST2Plugin* plugin, const void* data, int32_t size)
{
    if (plugin == nullptr || data == nullptr || size <= 0) return;
    if (plugin->GetName().find("Battery") != std::string::npos)
    {
        // The idle thread's next tick after the due time has the main thread apply it.
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard<std::recursive_mutex> hold(fLock);
        fDelayedStates.push_back(
            {plugin, std::vector<uint8_t>(bytes, bytes + size), SystemTimeMicros() + kDelayedStateMicros});
        return;
    }
    AppThreadJobQueue::Run([plugin, data, size] { plugin->SetState(data, size); }, false);
}

int32_t VST2Roster::CountDelayedStates()
{
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return static_cast<int32_t>(fDelayedStates.size());
}

void VST2Roster::ApplyDueStates()
{
    std::vector<DelayedState> due;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        const int64_t now = SystemTimeMicros();
        for (auto it = fDelayedStates.begin(); it != fDelayedStates.end();)
        {
            if (it->due > now)
            {
                ++it;
                continue;
            }
            due.push_back(std::move(*it));
            it = fDelayedStates.erase(it);
        }
    }
    // Still alive: a deleted plug-in's entries left the list on this thread before it went.
    for (DelayedState& state : due)
        state.plugin->SetState(state.data.data(), static_cast<int32_t>(state.data.size()));
}

void VST2Roster::ScanFolder(const std::string& folder, int32_t depth)
{
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        entries.push_back(entry);
    // The listing's own order differs between file systems; a scan reads its folder in name order.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (entry.is_directory(typeError))
        {
            if (!name.empty() && name[0] != '.' && depth > 0) ScanFolder(entry.path().string(), depth - 1);
            continue;
        }
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
        // The program's own plug-ins are never scanned.
        if (name.rfind("Velquor", 0) == 0) continue;
        fFoundFiles.push_back(folder + "/" + name);
    }
}

const char* VST2Roster::GetFoundFile(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(fFoundFiles.size())) return nullptr;
    return fFoundFiles[static_cast<size_t>(index)].c_str();
}

bool VST2Roster::ScanPluginFile(const std::string& path,
                                const std::function<void(const std::string&)>& progress, int32_t* uniqueId,
                                bool sharedInstance, bool force, bool reportErrors)
{
    VST2Plugin* plugin = LoadPlugin(path.c_str(), false, !reportErrors);
    if (plugin == nullptr) return false;
    const int32_t status = plugin->GetStatus();
    if (status != 0)
    {
        if (progress)
        {
            progress(status == -2   ? "Plug-in crashed"
                     : status == -5 ? "Load error. Wrong architecture?"
                     : status == -6 ? "Load error. No entry point."
                                    : "Generic load error. Cannot instantiate.");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        DeletePlugin(plugin);
        return false;
    }
    if (uniqueId != nullptr) *uniqueId = plugin->GetUniqueID();
    AppThreadJobQueue::Run(
        [&]
        {
            int32_t count = 0;
            if (plugin->HasMidiProgramNames())
            {
                vst2::MidiProgramName record{};
                while (count < 128 * 128 && plugin->GetMidiProgramName(count, 0, &record, nullptr))
                    ++count;
            }
            else
                count = std::max(plugin->NumPrograms(), 1);
            char info[512];
            std::snprintf(info, sizeof info, "%s  (%d preset%s)", plugin->GetVendor().c_str(), count,
                          count > 1 ? "s" : "");
            const std::string version = std::to_string(static_cast<uint32_t>(plugin->GetVersion()));
            const std::string vstVersion = std::to_string(static_cast<uint32_t>(plugin->GetVstVersion()));
            InstrumentManager::Get()->AddAvailable(available_kind::kVST2, plugin->IsInstrument(),
                                                   path.c_str(), plugin->GetName().c_str(), info,
                                                   version.c_str(), vstVersion.c_str());
            std::string existing;
            if (plugin->IsInstrument() && (force || !FindInstrumentFile(path, &existing)))
                WriteVSTiInstrumentFile(path, *plugin, sharedInstance, progress, force);
        },
        false);
    DeletePlugin(plugin);
    return true;
}
