#include "ui/toolkit/UIFilePanel.h"

#include "framework/HeldWindowLocks.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/ChildProcess.h"
#include "ui/toolkit/FileDialogCommand.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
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

bool IsRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// A typed path as the prompt takes it: "~" is the home folder, and a relative path is relative to the
// folder the prompt started in.
std::string ResolvePromptPath(const std::string& typed, const std::string& base)
{
    size_t first = typed.find_first_not_of(" \t");
    size_t last = typed.find_last_not_of(" \t");
    if (first == std::string::npos) return std::string();
    std::string path = typed.substr(first, last - first + 1);
    if (path == "~" || path.rfind("~/", 0) == 0) return std::string(HomeFolder()) + path.substr(1);
    if (path[0] == '/') return path;
    std::string folder = base.empty() ? std::string(HomeFolder()) : base;
    if (folder.back() != '/') folder += '/';
    return folder + path;
}

// Why the prompt refuses a typed path for the dialog it stands in for; empty when it takes it. A save over an
// existing file is refused once with a warning, and taken when the same path is confirmed again.
std::function<std::string(const std::string&)> PromptPathCheck(FileDialogKind kind, std::string base)
{
    return [kind, base = std::move(base), warned = std::string()](const std::string& typed) mutable
    {
        const std::string path = ResolvePromptPath(typed, base);
        if (path.empty()) return std::string("Type a path");
        switch (kind)
        {
        case FileDialogKind::PickFolder:
            if (!PathExists(path)) return "There is no folder " + path;
            if (!IsFolder(path.c_str())) return path + " is not a folder";
            return std::string();
        case FileDialogKind::SaveFile:
        {
            if (path.back() == '/' || IsFolder(path.c_str()))
                return std::string("Type a file name after the folder");
            const std::string folder = path.substr(0, path.rfind('/'));
            if (!folder.empty() && !IsFolder(folder.c_str())) return "There is no folder " + folder;
            if (PathExists(path) && !IsRegularFile(path)) return path + " is not a file";
            if (PathExists(path) && warned != path)
            {
                warned = path;
                return path + " exists: OK again replaces it";
            }
            return std::string();
        }
        case FileDialogKind::OpenFile:
        case FileDialogKind::OpenFiles:
            if (!PathExists(path)) return "There is no file " + path;
            if (!IsRegularFile(path)) return path + " is not a file";
            return std::string();
        }
        return std::string();
    };
}

const char* PromptTitle(FileDialogKind kind)
{
    switch (kind)
    {
    case FileDialogKind::PickFolder:
        return "Choose a folder";
    case FileDialogKind::SaveFile:
        return "Save as";
    case FileDialogKind::OpenFiles:
    case FileDialogKind::OpenFile:
        break;
    }
    return "Open";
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
        AskInWindow(request);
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

void UIFilePanel::AskInWindow(const FileDialogRequest& request)
{
    // The owner is a window when the caller opened the panel over one.
    auto* window = fOwner != nullptr ? dynamic_cast<UIElementWindow*>(fOwner) : nullptr;
    if (window == nullptr)
    {
        std::fprintf(
            stderr, "No file dialog: neither zenity nor kdialog could be started, and no window to ask in\n");
        return;
    }
    // The prompt lives on the UI-kit thread, which also needs the window locks: waiting there, or with one of
    // them held, would wait for ever.
    Platform* platform = window->GetPlatform();
    if (CountHeldWindowLocks() > 0 || (platform != nullptr && platform->IsMainThread()))
    {
        std::fprintf(stderr, "No file dialog: neither zenity nor kdialog could be started, and the window "
                             "cannot be asked from this thread\n");
        return;
    }

    const std::string base = request.startFolder.empty() ? std::string(HomeFolder()) : request.startFolder;
    std::string text = base;
    if (text.back() != '/') text += '/';
    if (request.kind == FileDialogKind::SaveFile) text += request.fileName;
    const std::string title = request.title.empty() ? std::string(PromptTitle(request.kind)) : request.title;

    struct waiter
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::optional<std::string> path;
    };
    auto wait = std::make_shared<waiter>();
    const bool asked = window->AskForPath(title.c_str(), text.c_str(), PromptPathCheck(request.kind, base),
                                          [wait](std::optional<std::string> path)
                                          {
                                              std::lock_guard<std::mutex> lock(wait->mutex);
                                              wait->path = std::move(path);
                                              wait->done = true;
                                              wait->answered.notify_all();
                                          });
    if (!asked)
    {
        std::fprintf(stderr, "No file dialog: neither zenity nor kdialog could be started, and the window "
                             "cannot ask\n");
        return;
    }
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->answered.wait(lock, [&] { return wait->done; });
    if (!wait->path) return;
    std::string chosen = ResolvePromptPath(*wait->path, base);
    if (request.kind == FileDialogKind::OpenFiles) chosen += "\n";
    fPath.SetTo(chosen.c_str(), static_cast<int>(chosen.size()));
    fResult = 0;
}
