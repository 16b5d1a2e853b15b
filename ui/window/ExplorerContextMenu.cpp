#include "ui/window/ExplorerContextMenu.h"

#include "platform/kit/Platform.h"
#include "platform/os/ChildProcess.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/window/UIWindowBase.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace explorer_menu
{
namespace
{
constexpr const char* kTrashPath = "#trash";
} // namespace

target Resolve(const std::vector<std::string>& paths)
{
    target what;
    if (paths.size() == 1 && paths[0] == kTrashPath)
    {
        what.trash = true;
        return what;
    }
    for (const std::string& path : paths)
    {
        if (path.empty() || path.find('\0') != std::string::npos) continue;
        char resolved[PATH_MAX];
        struct stat info
        {
        };
        if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &info) != 0) continue;
        what.paths.emplace_back(resolved);
    }
    return what;
}

std::vector<entry> Entries(const target& what)
{
    if (what.trash) return {{"Open Trash", Command::OpenTrash}, {"Empty Trash", Command::EmptyTrash}};
    if (what.paths.empty()) return {};
    return {{"Open", Command::Open},
            {"Show in Folder", Command::ShowInFolder},
            {"Copy Path", Command::CopyPath},
            {"Move to Trash", Command::MoveToTrash}};
}

bool Run(Command command, const target& what, Platform* platform, UIWindowBase* window)
{
    switch (command)
    {
    case Command::Open:
    {
        bool started = !what.paths.empty();
        for (const std::string& path : what.paths)
            started = ShellOpen(path.c_str()) && started;
        return started;
    }
    case Command::ShowInFolder:
        // The last path selected in its folder, as the menu of several files belongs to the last one's
        // folder; where no file manager answers on the session bus, the folder opens.
        return !what.paths.empty() && StartShowInFileManager(what.paths.back().c_str());
    case Command::CopyPath:
    {
        if (platform == nullptr || what.paths.empty()) return false;
        std::string text;
        for (const std::string& path : what.paths)
            text += (text.empty() ? "" : "\n") + path;
        platform->SetClipboardText(text.c_str());
        return true;
    }
    case Command::MoveToTrash:
    {
        if (what.paths.empty()) return false;
        // "--" ends gio's options: no path can be read as one.
        std::vector<std::string> args{"gio", "trash", "--"};
        args.insert(args.end(), what.paths.begin(), what.paths.end());
        return vq::os::StartDetached(args);
    }
    case Command::OpenTrash:
        return vq::os::StartDetached({"gio", "open", "trash:///"});
    case Command::EmptyTrash:
    {
        constexpr const char* kTitle = "Empty Trash";
        constexpr const char* kQuestion = "Delete every item in the trash for good?";
        // The window's own question stays over the window however bare the desktop is.
        const bool declined = window != nullptr
                                  ? window->AskYesNo(kTitle, kQuestion)
                                  : platform == nullptr || platform->ShowMessageBox(MessageBoxIcon::Question,
                                                                                    MessageBoxButtons::YesNo,
                                                                                    kTitle, kQuestion) != 0;
        if (declined) return false;
        return vq::os::StartDetached({"gio", "trash", "--empty"});
    }
    }
    return false;
}

} // namespace explorer_menu
