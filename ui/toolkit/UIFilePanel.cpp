#include "ui/toolkit/UIFilePanel.h"

#include "framework/HeldWindowLocks.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/PlatformAlert.h"
#include "ui/toolkit/FileDialogCommand.h"
#include "ui/toolkit/UIElementWindow.h"

#include <atomic>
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

// Why the prompt refuses a typed path for the dialog it stands in for; empty when it takes it. A save over an
// existing file is refused once with a warning, and taken when the same path is confirmed again.
std::function<std::string(const std::string&)> PromptPathCheck(FileDialogKind kind, std::string base)
{
    return [kind, base = std::move(base), warned = std::string()](const std::string& typed) mutable
    {
        prompt_path checked = CheckPromptPath(kind, typed, base, HomeFolder());
        if (!checked.refusal.empty()) return checked.refusal;
        struct stat info
        {
        };
        if (kind == FileDialogKind::SaveFile && stat(checked.path.c_str(), &info) == 0 &&
            warned != checked.path)
        {
            warned = checked.path;
            return checked.path + " exists: OK again replaces it";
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
std::atomic<UIFilePanel::prompt_window_lender> gPromptWindowLender{nullptr};
} // namespace

void UIFilePanel::SetPromptWindowLender(prompt_window_lender lender)
{
    gPromptWindowLender.store(lender, std::memory_order_release);
}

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

bool UIFilePanel::RunPrepared(void* address, PLooper* owner)
{
    {
        std::lock_guard guard(gLivePanelsLock);
        if (address == nullptr || gLivePanels.count(address) == 0) return false;
    }
    auto* panel = static_cast<UIFilePanel*>(address);
    if (panel->Go(owner) == 0 && panel->fCallback) panel->fCallback(panel);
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
        const char* why = AskInWindow(request);
        if (why == nullptr) return;
        std::fprintf(stderr, "No file dialog: neither zenity nor kdialog could be started, and %s\n", why);
        // Only the save dialog says so to the user: a save that silently goes nowhere loses work, an open
        // that does not come up is plain to see.
        if (request.kind == FileDialogKind::SaveFile)
            vq::os::PlatformAlert(
                vq::os::AlertKind::Warning, "Critical error",
                std::string("The save dialog could not be shown: neither zenity nor kdialog "
                            "could be started, and ") +
                    why + ".");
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

const char* UIFilePanel::AskInWindow(const FileDialogRequest& request)
{
    // The owner is a window when the caller opened the panel over one; a hidden one would ask out of sight
    // (a plug-in's editor its host has closed), and a window of its own asks instead.
    auto* window = fOwner != nullptr ? dynamic_cast<UIElementWindow*>(fOwner) : nullptr;
    if (window != nullptr && window->IsHidden()) window = nullptr;
    prompt_window_lender lender = gPromptWindowLender.load(std::memory_order_acquire);
    if (window == nullptr && lender == nullptr) return "there is no window to ask in";
    // The prompt lives on the UI-kit thread, which also needs the window locks: another thread waiting with
    // one of them held would wait for ever (making a window waits for that thread too). The UI-kit thread
    // itself (the shutdown's save of an untitled composition runs there) waits in a loop of its own that
    // keeps the windows drawn and their input handled.
    Platform* platform = window != nullptr ? window->GetPlatform() : Platform::Current();
    const bool onKitThread = platform != nullptr && platform->IsMainThread();
    if (!onKitThread && CountHeldWindowLocks() > 0) return "the window cannot be asked from this thread";

    const std::string base = request.startFolder.empty() ? std::string(HomeFolder()) : request.startFolder;
    std::string text = base;
    if (text.back() != '/') text += '/';
    if (request.kind == FileDialogKind::SaveFile) text += request.fileName;
    const std::string title = request.title.empty() ? std::string(PromptTitle(request.kind)) : request.title;

    // Released on every way out: a window made for this prompt goes with it.
    std::shared_ptr<UIElementWindow> lent;
    if (window == nullptr)
    {
        lent = lender(title.c_str());
        window = lent.get();
        if (window == nullptr) return "there is no window to ask in";
        platform = window->GetPlatform();
    }

    struct waiter
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::optional<std::string> path;
    };
    auto wait = std::make_shared<waiter>();
    const bool asked = window->AskForPath(title.c_str(), text.c_str(), PromptPathCheck(request.kind, base),
                                          [wait, platform, onKitThread](std::optional<std::string> path)
                                          {
                                              {
                                                  std::lock_guard<std::mutex> lock(wait->mutex);
                                                  wait->path = std::move(path);
                                                  wait->done = true;
                                                  wait->answered.notify_all();
                                              }
                                              if (onKitThread) platform->WakeNestedLoop();
                                          });
    if (!asked) return "the window cannot ask";
    if (onKitThread)
    {
        const auto answered = [wait]
        {
            std::lock_guard<std::mutex> guard(wait->mutex);
            return wait->done;
        };
        platform->RunNestedLoop([](const kit_event&) { return false; }, answered);
        // The loop ended another way (the program quits): nothing was chosen. The prompt goes with the
        // window, and its late answer lands in the waiter it keeps.
        if (!answered()) return nullptr;
    }
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->answered.wait(lock, [&] { return wait->done; });
    if (!wait->path) return nullptr;
    // Checked again here, on the panel's own thread: the file system may have changed since the prompt took
    // the path, and the caller is only ever given a path that passes.
    const prompt_path checked = CheckPromptPath(request.kind, *wait->path, base, HomeFolder());
    if (!checked.refusal.empty())
    {
        std::fprintf(stderr, "File panel: %s\n", checked.refusal.c_str());
        return nullptr;
    }
    std::string chosen = checked.path;
    if (request.kind == FileDialogKind::OpenFiles) chosen += "\n";
    fPath.SetTo(chosen.c_str(), static_cast<int>(chosen.size()));
    fResult = 0;
    return nullptr;
}
