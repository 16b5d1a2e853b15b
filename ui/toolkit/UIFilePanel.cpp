#include "ui/toolkit/UIFilePanel.h"

#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/ChildProcess.h"
#include "ui/toolkit/FileDialogCommand.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>

namespace
{

bool IsFolder(const char* path)
{
    struct stat info
    {
    };
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

const char* HomeFolder()
{
    const char* home = getenv("HOME");
    return home != nullptr && *home != '\0' ? home : "/";
}

} // namespace

namespace
{
// The panels that exist: an address from a message is run only when it is one of them.
std::mutex gLivePanelsLock;
std::unordered_set<const void*> gLivePanels;
} // namespace

UIFilePanel::UIFilePanel(int32_t mode, const char* startFolder, const char* fileName, const char* title,
                         Callback callback)
    : fCallback(std::move(callback)), fMode(mode)
{
    fStartFolder.SetTo(startFolder != nullptr ? startFolder : "");
    fFileName.SetTo(fileName != nullptr ? fileName : "");
    fTitle.SetTo(title != nullptr ? title : "");
    std::lock_guard guard(gLivePanelsLock);
    gLivePanels.insert(this);
}

UIFilePanel::~UIFilePanel()
{
    std::lock_guard guard(gLivePanelsLock);
    gLivePanels.erase(this);
}

bool UIFilePanel::RunPrepared(void* address)
{
    {
        std::lock_guard guard(gLivePanelsLock);
        if (address == nullptr || gLivePanels.count(address) == 0) return false;
    }
    auto* panel = static_cast<UIFilePanel*>(address);
    if (panel->Go(nullptr) == 0 && panel->fCallback) panel->fCallback(panel);
    return true;
}

void UIFilePanel::SetFilter(const char* filter)
{
    fFilter.SetTo(filter != nullptr ? filter : "");
}

int32_t UIFilePanel::Show(PLooper* owner)
{
    fResult = -1;
    fOwner = owner;
    fOwnLooper = new PLooper("filepanell");
    fOwnLooper->AddHandler(looper_code::kAnyCode, &UIFilePanel::HandleMessage, this);
    fOwnLooper->Run();
    return fOwnLooper->PostMessage(file_panel_code::kRun);
}

int32_t UIFilePanel::Go(PLooper* owner)
{
    fOwner = owner;
    RunDialog();
    if (fOwner != nullptr) fOwner->PostMessage(file_panel_code::kClosed);
    return fResult;
}

bool UIFilePanel::HandleMessage(void* data, PMessage* message)
{
    auto* panel = static_cast<UIFilePanel*>(data);
    if (message->what != file_panel_code::kRun) return true;
    panel->RunDialog();
    // Everything this thread needs of the panel is read now: once the owner has the closing message it may
    // delete the panel.
    PLooper* const owner = panel->fOwner;
    PLooper* const own = panel->fOwnLooper;
    panel->fOwnLooper = nullptr;
    Callback callback = panel->fResult == 0 ? panel->fCallback : Callback();
    if (owner != nullptr)
    {
        owner->PostMessage(file_panel_code::kClosed);
        // The caller reads the panel on its own looper, never while this thread might still touch it.
        if (callback)
            owner->PostLambda(
                [panel, callback](PMessage*, void*)
                {
                    callback(panel);
                    return true;
                });
    }
    else if (callback)
        callback(panel);
    // The looper deletes itself once it has quit.
    own->PostMessage(looper_code::kQuitRequest);
    return true;
}

void UIFilePanel::RunDialog()
{
    fResult = -1;
    FileDialogRequest request;
    request.kind = FileDialogKindForMode(fMode);
    request.title = fTitle.String();
    request.fileName = fFileName.String();
    if (request.kind != FileDialogKind::PickFolder) request.filters = ParseFileFilter(fFilter.View());
    if (IsFolder(fStartFolder.String()))
        request.startFolder = fStartFolder.String();
    else if (request.kind == FileDialogKind::SaveFile)
    {
        // A save panel whose folder is gone opens in the home folder, and says so afterwards.
        fStartFolder.SetTo(HomeFolder());
        request.startFolder = fStartFolder.String();
    }

    vq::os::ChildResult run;
    if (vq::os::IsOnPath("zenity")) run = vq::os::RunAndCapture(ZenityArguments(request));
    if (!run.started && vq::os::IsOnPath("kdialog")) run = vq::os::RunAndCapture(KdialogArguments(request));
    if (!run.started)
    {
        std::fprintf(stderr, "No file dialog: neither zenity nor kdialog could be started\n");
        return;
    }
    // Exit status 1 is a cancel; anything but 0 leaves the earlier path as it was.
    if (run.exitStatus != 0) return;
    const std::vector<std::string> paths = SplitDialogOutput(run.output);
    if (paths.empty()) return;
    std::string chosen;
    if (request.kind == FileDialogKind::OpenFiles)
    {
        for (const std::string& path : paths)
            chosen += path + "\n";
    }
    else
        chosen = paths.front();
    fPath.SetTo(chosen.c_str(), static_cast<int>(chosen.size()));
    fResult = 0;
}

const char* UIFilePanel::GetDirectory()
{
    const std::string_view path = fPath.View();
    size_t cut = path.rfind('/');
    if (cut == std::string_view::npos) cut = path.rfind('\\');
    if (cut != std::string_view::npos)
        fDirectory.SetTo(path.data(), static_cast<int>(cut));
    else if (path.size() == 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        fDirectory.SetTo(path.data(), 2);
    else
        fDirectory.SetTo("");
    return fDirectory.String();
}
