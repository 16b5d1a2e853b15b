#include "framework/DragFiles.h"

#include "framework/PString.h"
#include "platform/os/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace
{
constexpr size_t kMaxNameBytes = 200;

std::mutex gMutex;
std::set<std::string> gFolders; // guarded by gMutex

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
    std::string pattern = base + "/drag-XXXXXX";
    // mkdtemp makes the folder 0700 under a name no other drag has.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    std::lock_guard lock(gMutex);
    gFolders.insert(pattern);
    return pattern;
}

std::string NewFilePath(const char* name, const char* extension)
{
    const std::string folder = NewFolder();
    if (folder.empty()) return {};
    return folder + "/" + SafeName(name) + (extension != nullptr ? extension : "");
}

bool IsDragFile(const std::string& path)
{
    const std::filesystem::path file(path);
    if (!file.has_filename() || file.filename() == "." || file.filename() == "..") return false;
    std::lock_guard lock(gMutex);
    return gFolders.count(file.parent_path().string()) != 0;
}

bool Remove(const std::string& path)
{
    if (!IsDragFile(path)) return false;
    const std::filesystem::path file(path);
    std::error_code error;
    std::filesystem::remove(file, error);
    const std::string folder = file.parent_path().string();
    std::lock_guard lock(gMutex);
    if (gFolders.count(folder) != 0 && std::filesystem::is_empty(folder, error) && !error)
    {
        std::filesystem::remove(folder, error);
        gFolders.erase(folder);
    }
    return true;
}
} // namespace drag_files
