#include "standalone/hosting/VST3Roster.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "library/InstrumentManager.h"
#include "playback/AudioRenderer.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostingFeedback.h"
#include "standalone/hosting/VST3InstrumentFile.h"
#include "standalone/hosting/VST3Plugin.h"

#include "public.sdk/source/vst/hosting/module.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr uint32_t kAlertCode = 0x416C7274; // 'Alrt'
constexpr const char* kLoadingTitle = "Loading VST3 Plug-in";

std::string Leaf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PostAlert(const std::string& text)
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return;
    PMessage alert(kAlertCode);
    alert.AddString("msg", text.c_str());
    application->PostMessage(&alert);
}
} // namespace

VST3Roster* VST3Roster::Get()
{
    static VST3Roster* roster = new VST3Roster();
    return roster;
}

void VST3Roster::SetProgramListener(ProgramListener listener)
{
    std::lock_guard hold(fProgramListenerMutex);
    fProgramListener = std::move(listener);
}

void VST3Roster::ProgramChanged(VST3Plugin* plugin)
{
    ProgramListener listener;
    {
        std::lock_guard hold(fProgramListenerMutex);
        listener = fProgramListener;
    }
    if (listener && plugin != nullptr) listener(plugin);
}

std::string VST3Roster::LoadFailureText(const char* modulePath, int32_t status, const std::string& errorText)
{
    const std::string path = modulePath != nullptr ? modulePath : "";
    std::string text = status == -100 ? "VST3 plug-in \"" + path + "\" crashed during instantiation."
                                      : "VST3 plug-in \"" + path + "\" error: " + errorText + ".";
    if (text.size() > kMaxAlertText) text.resize(kMaxAlertText);
    return text;
}

VST3Plugin* VST3Roster::CreateVSTiPluginObjectInOwnThread(const char* modulePath, int32_t start,
                                                          bool infoOnly)
{
    const std::string path = modulePath != nullptr ? modulePath : "";
    ShowFeedbackAsync(kLoadingTitle, Leaf(path));
    VST3Plugin* instance = nullptr;
    AppThreadJobQueue::Run(
        [this, &instance, &path, infoOnly]
        {
            instance = new VST3Plugin(path.c_str(), infoOnly);
            if (OpenEditorOnLoad() != 0 && !infoOnly && instance->GetStatus() == 0)
                OpenEditorWindow(instance);
        },
        false);
    ShowFeedbackAsync(kLoadingTitle, instance != nullptr ? "Done." : "Failure.");
    if (instance == nullptr) return nullptr;
    const int32_t status = instance->GetStatus();
    if (start != 0 && status == 0 && !infoOnly) StartVSTiPluginInAppThread(instance);
    if (status == 0 || infoOnly) return instance;
    PostAlert(LoadFailureText(path.c_str(), status, std::string(instance->GetErrorText().View())));
    DeleteVSTiPluginObjectInOwnThread(instance);
    return nullptr;
}

void VST3Roster::StartVSTiPluginInAppThread(VST3Plugin* instance)
{
    if (instance == nullptr) return;
    AppThreadJobQueue::Run(
        [instance]
        {
            AudioRenderer* renderer = AudioRenderer::Get();
            instance->SetTimeInfoProvider(&AudioRenderer::PluginTimeInfoProvider);
            if (renderer != nullptr)
                instance->Start(renderer->SampleRate(), renderer->BlockFrames());
            else
                instance->Start(0, 0);
        },
        false);
}

void VST3Roster::DeleteVSTiPluginObjectInOwnThread(VST3Plugin* instance)
{
    if (instance == nullptr) return;
    // A refused job must not leak the instance, but deleting it here would call into the plug-in off the
    // main thread: it is left to the process's end instead.
    AppThreadJobQueue::Run([instance] { delete instance; }, false);
}

int32_t VST3Roster::OpenEditorWindow(VST3Plugin* instance)
{
    if (instance != nullptr) AppThreadJobQueue::Run([instance] { instance->OpenEditor(); }, true);
    return 0;
}

void VST3Roster::ForceCloseEditorWindow(VST3Plugin* instance)
{
    if (instance != nullptr) AppThreadJobQueue::Run([instance] { instance->CloseEditor(); }, false);
}

void VST3Roster::GetPluginStateSync(VST3Plugin* instance, void** data, int32_t* size)
{
    *data = nullptr;
    *size = 0;
    if (instance == nullptr) return;
    AppThreadJobQueue::Run([instance, data, size] { instance->GetState(data, size); }, false);
}

void VST3Roster::SetPluginStateSync(VST3Plugin* instance, const void* data, int32_t size)
{
    if (instance == nullptr) return;
    AppThreadJobQueue::Run([instance, data, size] { instance->SetState(data, size); }, false);
}

void VST3Roster::GetPluginStateAsync(VST3Plugin* instance, std::function<void(void*, int32_t)> callback)
{
    if (instance == nullptr) return;
    AppThreadJobQueue::Run(
        [instance, callback = std::move(callback)]
        {
            void* data = nullptr;
            int32_t size = 0;
            instance->GetState(&data, &size);
            if (callback)
                callback(data, size);
            else
                std::free(data);
        },
        true);
}

void VST3Roster::SetPluginStateAsync(VST3Plugin* instance, const void* data, int32_t size,
                                     std::function<void()> callback)
{
    if (instance == nullptr) return;
    AppThreadJobQueue::Run(
        [instance, data, size, callback = std::move(callback)]
        {
            instance->SetState(data, size);
            if (callback) callback();
        },
        true);
}

void VST3Roster::CollectModulePaths(std::vector<std::string>* list)
{
    if (list == nullptr) return;
    for (const std::string& path : VST3::Hosting::Module::getModulePaths())
        // The program never hosts its own plug-in.
        if (path.find("Velquor") == std::string::npos) list->push_back(path);
}

bool VST3Roster::LoadVSTiPlugin(const char* modulePath, MessageCallback callback, void* object,
                                bool overwrite, bool infoOnly)
{
    VST3Plugin* instance = CreateVSTiPluginObjectInOwnThread(modulePath, 0, infoOnly);
    if (instance == nullptr) return false;
    const int32_t status = instance->GetStatus();
    if (status == 0)
    {
        const bool instrument = instance->IsInstrument();
        InstrumentManager::Get()->AddAvailable(available_kind::kVST3, instrument, modulePath,
                                               instance->GetName(), instance->GetVendor(),
                                               instance->GetVersion(), instance->GetSDKVersion());
        std::string existing;
        if (instrument && (overwrite || !FindVST3InstrumentFile(modulePath, &existing)))
            WriteVST3InstrumentFile(modulePath, true, overwrite);
        DeleteVSTiPluginObjectInOwnThread(instance);
        return true;
    }
    if (callback != nullptr && object != nullptr)
    {
        callback(object, status == -100 ? "Plug-in crashed" : "Generic load error. Cannot instantiate.");
        std::this_thread::sleep_for(std::chrono::microseconds(fFailurePauseMicros.load()));
    }
    DeleteVSTiPluginObjectInOwnThread(instance);
    return false;
}
