#include "standalone/hosting/VST2Roster.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "playback/AudioRenderer.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostingFeedback.h"
#include "standalone/hosting/VST2Plugin.h"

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
    AppThreadJobQueue::Run([plugin] { delete plugin; }, false);
}

std::string VST2Roster::GetPluginState(VST2Plugin* plugin)
{
    std::string state;
    if (plugin == nullptr) return state;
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
    AppThreadJobQueue::Run([plugin, data, size] { plugin->SetState(data, size); }, false);
}
