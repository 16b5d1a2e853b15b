#include "framework/PApplication.h"

#include "framework/DebugLog.h"
#include "framework/PThread.h"
#include "platform/os/OsThread.h"
#include "platform/os/Paths.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// Longer temporary paths were refused where the folder texts come from; keep the same rule everywhere.
constexpr size_t kMaxTemporaryPathLength = 260;

// Every live application, oldest first. A host may hold several plug-in instances, each with its own
// object: deleting one must not leave the others without a current application.
struct LiveApplications
{
    std::mutex mutex;
    std::vector<PApplication*> list; // guarded by mutex
    std::atomic<PApplication*> current{nullptr};
};

LiveApplications& Live()
{
    static LiveApplications live;
    return live;
}

void Register(PApplication* application)
{
    LiveApplications& live = Live();
    std::lock_guard lock(live.mutex);
    live.list.push_back(application);
    live.current.store(application, std::memory_order_release);
}

void Unregister(PApplication* application)
{
    LiveApplications& live = Live();
    std::lock_guard lock(live.mutex);
    std::erase(live.list, application);
    live.current.store(live.list.empty() ? nullptr : live.list.back(), std::memory_order_release);
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

PString ToPString(const std::string& text)
{
    return PString(text.c_str(), static_cast<int>(text.size()));
}

bool IsFolder(const PString& path)
{
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_directory(path.String(), error);
}

} // namespace

PApplication::PApplication(const char* text, bool postQuit)
    : PLooper("APP"), fConstructorText(text, -1), fPostQuit(postQuit)
{
    Register(this);
    fJobs = std::make_unique<MainThreadQueue>(this);
    AddHandler(looper_code::kAnyCode, &app_message_handler, this);

    const std::string documents = vq::os::DocumentsFolder();
    fDocumentsFolder = ToPString(documents);
    fPublicDocumentsFolder = ToPString(vq::os::DataRoot());
    std::string temporary = WithoutTrailingSlash(vq::os::TempFolder());
    if (temporary.empty() || temporary.size() > kMaxTemporaryPathLength)
        temporary = WithoutTrailingSlash(documents);
    fTemporaryFolder = ToPString(temporary);
}

PApplication::~PApplication()
{
    // Jobs first: a handler on the looper thread that waits for a main-thread job is released, so stopping
    // the looper below cannot wait on it forever.
    ShutDownJobs();
    // Nothing may dispatch into the parts of this object that go away below.
    PLooper::Quit();
    // Without a settings file there is nowhere to save to: an object that never loaded one stays quiet.
    if (!SettingsSaved() && !SettingsPath().IsEmpty()) SaveSettings(true);
    Unregister(this);
}

PApplication* PApplication::Current()
{
    return Live().current.load(std::memory_order_acquire);
}

void PApplication::ShutDownJobs()
{
    fJobs->Shutdown();
}

uint32_t PApplication::Run()
{
    const uint32_t started = PLooper::Run();
    fMainThread.store(vq::os::OsThread::CurrentThreadId(), std::memory_order_release);
    return started == thread_code::kFailedThreadId ? started : 0;
}

int32_t PApplication::Quit()
{
    const int32_t quit = PLooper::Quit();
    if (!fPostQuit) return quit;
    QuitPoster poster;
    {
        std::lock_guard lock(fHooksMutex);
        poster = fQuitPoster;
    }
    return poster ? poster(MainThreadId()) : 0;
}

bool PApplication::IsMainThread() const
{
    const uint32_t main = MainThreadId();
    return main != 0 && main == vq::os::OsThread::CurrentThreadId();
}

void PApplication::SetQuitPoster(QuitPoster poster)
{
    std::lock_guard lock(fHooksMutex);
    fQuitPoster = std::move(poster);
}

int32_t PApplication::ChooseDataFolder()
{
    const PString alternativeRoot = AlternativeDataRoot();
    if (!alternativeRoot.IsEmpty())
    {
        PString candidate = alternativeRoot;
        candidate += "/";
        candidate += vq::os::kDataFolderName;
        if (IsFolder(candidate))
        {
            SetDataFolder(candidate.String());
            // A data folder beside the program keeps everything of this run, its logs too.
            SetDebugLogDataFolder(candidate.String());
            return 0;
        }
    }
    if (fPublicDocumentsFolder.IsEmpty()) return -1;
    const std::string candidate = std::string(fPublicDocumentsFolder.View()) + "/" + vq::os::kDataFolderName;
    if (!vq::os::CreateFolderPath(candidate)) return -1;
    SetDataFolder(candidate.c_str());
    return 0;
}

PString PApplication::DefaultSettingsPath() const
{
    PString path = GetDataFolder();
    if (path.IsEmpty()) return path;
    path += "/";
    path += kSettingsFolderName;
    path += "/";
    path += kSettingsFileName;
    return path;
}

PString PApplication::GetDataFolder() const
{
    std::lock_guard lock(fFoldersMutex);
    return fDataFolder;
}

void PApplication::SetDataFolder(const char* folder)
{
    std::lock_guard lock(fFoldersMutex);
    fDataFolder = PString(folder, -1); // a copy: the caller's text may not outlive the call
}

PString PApplication::AlternativeDataRoot() const
{
    std::lock_guard lock(fFoldersMutex);
    return fAlternativeDataRoot;
}

void PApplication::SetAlternativeDataRoot(const char* root)
{
    std::lock_guard lock(fFoldersMutex);
    fAlternativeDataRoot = PString(root, -1);
}

PString PApplication::SettingsPath() const
{
    std::lock_guard lock(fFoldersMutex);
    return fSettingsPath;
}

PString PApplication::DocumentsFolder() const
{
    return fDocumentsFolder;
}

PString PApplication::PublicDocumentsFolder() const
{
    return fPublicDocumentsFolder;
}

PString PApplication::TemporaryFolder() const
{
    return fTemporaryFolder;
}

void RunPendingJobs(PApplication* application)
{
    if (application == nullptr || application->IsQuitting()) return;
    application->Jobs().RunDue();
}

bool app_message_handler(void* /*data*/, PMessage* /*message*/)
{
    return false;
}
