#include "platform/os/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vq::os
{

namespace
{

// An unset and an empty variable mean the same: not configured.
const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string HomeFolder()
{
    if (const char* home = Env("HOME")) return WithoutTrailingSlash(home);

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return WithoutTrailingSlash(found->pw_dir);
    return "/";
}

std::string DataRoot()
{
    if (const char* root = Env("VELQUOR_DATA_ROOT")) return WithoutTrailingSlash(root);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (const char* xdg = Env("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return WithoutTrailingSlash(xdg);
    std::string home = HomeFolder();
    return (home == "/" ? std::string() : home) + "/.local/share";
}

std::string DataFolder()
{
    return DataRoot() + "/" + kDataFolderName;
}

std::string DocumentsFolder()
{
    if (const char* documents = Env("XDG_DOCUMENTS_DIR")) return WithoutTrailingSlash(documents);
    std::string home = HomeFolder();
    std::string candidate = (home == "/" ? std::string() : home) + "/Documents";
    return IsFolder(candidate) ? candidate : home;
}

std::string TempFolder()
{
    if (const char* tmp = Env("TMPDIR")) return WithoutTrailingSlash(tmp);
    return "/tmp";
}

std::string LogsFolder()
{
    return DataFolder() + "/" + kLogsFolderName;
}

bool CreateFolderPath(const std::string& path, unsigned mode)
{
    if (path.empty()) return false;
    // Walk down from the first component so that each parent exists before its child is made.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1))
    {
        std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 &&
            errno != EEXIST)
            return false;
        if (end == std::string::npos) break;
    }
    return IsFolder(path);
}

std::string EnsureLogsFolder()
{
    std::string logs = LogsFolder();
    if (!CreateFolderPath(DataFolder())) return {};
    if (::mkdir(logs.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st;
    if (::stat(logs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    // A folder left by an older run with wider permissions is narrowed, as long as it is ours.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::getuid()) ::chmod(logs.c_str(), 0700);
    return logs;
}

namespace
{
// The folder at path, made 0700 when missing: ours and private afterwards, or false. lstat, so that a link
// planted in its place is never followed.
bool EnsurePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}
} // namespace

std::string EnsureDragFolder()
{
    if (const char* runtime = Env("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        const std::string folder = WithoutTrailingSlash(runtime) + "/velquor-drag";
        if (IsFolder(WithoutTrailingSlash(runtime)) && EnsurePrivateFolder(folder)) return folder;
    }
    const std::string home = HomeFolder();
    const std::string velquor = (home == "/" ? std::string() : home) + "/.cache/velquor";
    if (!CreateFolderPath(velquor, 0700)) return {};
    const std::string folder = velquor + "/drag";
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

} // namespace vq::os
