#include "framework/DragFiles.h"

#include "framework/PString.h"
#include "platform/os/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
constexpr size_t kMaxNameBytes = 200;

// Our drag folders; what is still in them goes when the process ends (a program that exits cleanly, or a
// plug-in module that is unloaded), so the private drag folder does not fill up over the sessions. The record
// itself is never destroyed: a static of another file may still ask about a drag file while statics end.
struct own_folders
{
    std::mutex mutex;
    std::set<std::string> folders;  // guarded by mutex
    std::set<std::string> givenOut; // guarded by mutex
};
own_folders& Own()
{
    static own_folders* own = []
    {
        auto* made = new own_folders();
        std::atexit(
            []
            {
                own_folders& record = Own();
                std::lock_guard lock(record.mutex);
                for (const std::string& folder : record.folders)
                {
                    std::error_code error;
                    std::filesystem::remove_all(folder, error);
                }
                record.folders.clear();
            });
        return made;
    }();
    return *own;
}

// Each drag folder carries the id of the process that made it: "drag-<pid>-XXXXXX".
std::string FolderPrefix()
{
    return "drag-" + std::to_string(::getpid()) + "-";
}

// Whether a drag folder's name says it belongs to a process that is still running (a second program, or a
// plug-in in a host, shares the private drag folder). Folders of another form are an older run's.
bool OfLiveProcess(const std::string& name)
{
    constexpr std::string_view kPrefix = "drag-";
    if (name.rfind(kPrefix, 0) != 0) return false;
    const size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos || dash == kPrefix.size()) return false;
    pid_t pid = 0;
    for (size_t i = kPrefix.size(); i < dash; ++i)
    {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return false;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string SafeName(const char* name)
{
    std::string safe = PString(name != nullptr ? name : "").ToSafeFileName().String();
    if (safe.size() > kMaxNameBytes)
    {
        size_t end = kMaxNameBytes;
        // Never in the middle of a multi-byte character.
        while (end > 0 && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80)
            --end;
        safe.resize(end);
    }
    // The look-alikes leave no separator; dots could still make "..", or a hidden file.
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "_");
    if (!safe.empty() && safe.front() == '.') safe.front() = '_';
    return safe.empty() ? std::string("Velquor") : safe;
}
} // namespace

namespace drag_files
{
std::string NewFolder()
{
    const std::string base = vq::os::EnsureDragFolder();
    if (base.empty()) return {};
    std::string pattern = base + "/" + FolderPrefix() + "XXXXXX";
    // mkdtemp makes the folder 0700 under a name no other drag has.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    std::lock_guard lock(Own().mutex);
    Own().folders.insert(pattern);
    return pattern;
}

std::string NewFilePath(const char* name, const char* extension)
{
    const std::string folder = NewFolder();
    if (folder.empty()) return {};
    return folder + "/" + SafeName(name) + (extension != nullptr ? extension : "");
}

int RemoveLeftovers()
{
    const std::string base = vq::os::EnsureDragFolder();
    if (base.empty()) return 0;
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("drag-", 0) != 0 || OfLiveProcess(name)) continue;
        // remove_all takes a link planted in the folder away without following it.
        std::error_code ignored;
        if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
    }
    return removed;
}

bool IsDragFile(const std::string& path)
{
    const std::filesystem::path file(path);
    if (!file.has_filename() || file.filename() == "." || file.filename() == "..") return false;
    std::lock_guard lock(Own().mutex);
    return Own().folders.count(file.parent_path().string()) != 0;
}

bool Remove(const std::string& path)
{
    if (!IsDragFile(path)) return false;
    const std::filesystem::path file(path);
    std::error_code error;
    std::filesystem::remove(file, error);
    const std::string folder = file.parent_path().string();
    std::lock_guard lock(Own().mutex);
    if (Own().folders.count(folder) != 0 && std::filesystem::is_empty(folder, error) && !error)
    {
        std::filesystem::remove(folder, error);
        Own().folders.erase(folder);
    }
    return true;
}
void MarkGivenOut(const std::string& path)
{
    if (!IsDragFile(path)) return;
    std::lock_guard lock(Own().mutex);
    Own().givenOut.insert(path);
}

bool WasGivenOut(const std::string& path)
{
    std::lock_guard lock(Own().mutex);
    return Own().givenOut.count(path) != 0;
}

bool Release(const std::string& path)
{
    return !WasGivenOut(path) && Remove(path);
}
} // namespace drag_files
