#include "framework/SafeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Taken while the program starts (static initialisation): a temporary file older than this is no save of ours
// still running.
const struct timespec kProcessStart = []
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

constexpr size_t kRandomSuffixLength = 8;

bool IsOurTemporaryName(std::string_view name)
{
    // "." + a leaf of at least one byte + "." + the suffix + ".tmp"
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + 1 + 1 + kRandomSuffixLength + kEnd.size() || name[0] != '.' ||
        !name.ends_with(kEnd))
        return false;
    const std::string_view suffix =
        name.substr(name.size() - kEnd.size() - kRandomSuffixLength, kRandomSuffixLength);
    if (name[name.size() - kEnd.size() - kRandomSuffixLength - 1] != '.') return false;
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool OlderThanProcess(const struct stat& st)
{
    return st.st_mtim.tv_sec < kProcessStart.tv_sec ||
           (st.st_mtim.tv_sec == kProcessStart.tv_sec && st.st_mtim.tv_nsec < kProcessStart.tv_nsec);
}

bool ModeIsReadOnly(const std::string& path, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0) return true;
    // A privileged process may write anything: only the mode bits tell it what the user meant.
    return ::geteuid() != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOfTarget(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Saving through a link replaces the file it names; renaming over the link itself would cut it.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

std::string RandomSuffix()
{
    static std::atomic<uint64_t> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = random() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (size_t i = 0; i < kRandomSuffixLength; ++i, bits /= 36)
        suffix += kDigits[bits % 36];
    return suffix;
}

bool MoveInto(const std::string& from, const std::string& to, bool replaceExisting)
{
    if (replaceExisting) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        // Makes the rename itself durable; a file system that cannot do it still has the new file.
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SafeFileWriter::SafeFileWriter(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    fTarget = path;
    for (char& c : fTarget)
        if (c == '\\') c = '/';
    fTarget = ResolveTarget(fTarget);

    struct stat old;
    bool replacing = ::stat(fTarget.c_str(), &old) == 0;
    // Only a regular file is replaced: a save aimed at a folder, a pipe or a device (a settings path that
    // names /dev/zero) fails and leaves it as it is.
    if (replacing && !S_ISREG(old.st_mode)) return;
    // Replacing a read-only file would undo what its owner asked for, silently: the caller says so instead.
    if (replacing && ModeIsReadOnly(fTarget, old))
    {
        fReadOnly = true;
        return;
    }
    std::string leaf = LeafOfTarget(fTarget);
    if (leaf.empty()) return;
    RemoveStaleTemporaryFiles(FolderOf(fTarget).c_str());

    // Hidden, so folder listings never show a save in progress; the leaf is shortened to stay within
    // NAME_MAX.
    std::string prefix = FolderOf(fTarget) + "/." + leaf.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100 && fFd < 0; ++attempt)
    {
        std::string candidate = prefix + RandomSuffix() + ".tmp";
        fFd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fFd >= 0)
        {
            fTempPath = candidate;
            // Held until the file has its name: another process cleaning the folder leaves a locked
            // temporary file alone, however old it looks to that process.
            ::flock(fFd, LOCK_EX | LOCK_NB);
        }
        else if (errno != EEXIST)
        {
            fDiskFull = errno == ENOSPC || errno == EDQUOT;
            return;
        }
    }
    if (fFd >= 0 && replacing && S_ISREG(old.st_mode))
    {
        // Best effort: a file kept private stays private; ownership can only be kept by a privileged process.
        ::fchmod(fFd, old.st_mode & 07777);
        [[maybe_unused]] int owned = ::fchown(fFd, old.st_uid, old.st_gid);
    }
}

SafeFileWriter::~SafeFileWriter()
{
    Discard();
}

bool SafeFileWriter::Write(const void* data, size_t size)
{
    if (fFd < 0 || fFailed) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t written = ::write(fFd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
        {
            fDiskFull = written < 0 && (errno == ENOSPC || errno == EDQUOT);
            fFailed = true;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int32_t SafeFileWriter::Commit(bool replaceExisting)
{
    if (fFd < 0 || fFailed)
    {
        Discard();
        return -1;
    }
    // Renamed while still open, so its lock covers it until it has its name. A file system that keeps
    // writes back until the flush reports a full disk only there.
    const bool flushed = ::fsync(fFd) == 0;
    if (!flushed) fDiskFull = errno == ENOSPC || errno == EDQUOT;
    const bool moved = flushed && MoveInto(fTempPath, fTarget, replaceExisting);
    if (!moved) ::unlink(fTempPath.c_str());
    // The bytes were flushed before the rename: a close that fails then loses nothing.
    ::close(fFd);
    fFd = -1;
    fTempPath.clear();
    if (!moved) return -1;
    SyncFolder(FolderOf(fTarget));
    return 0;
}

void SafeFileWriter::Discard()
{
    if (fFd >= 0)
    {
        ::close(fFd);
        fFd = -1;
    }
    if (!fTempPath.empty())
    {
        ::unlink(fTempPath.c_str());
        fTempPath.clear();
    }
}

const char* SafeFileWriter::FailureText() const
{
    if (fReadOnly) return kReadOnlyFileText;
    if (fDiskFull) return kDiskFullText;
    return nullptr;
}

int32_t WriteFileSafely(const char* path, const void* data, size_t size, const char** failureText)
{
    SafeFileWriter writer(path);
    const int32_t result = writer.IsOpen() && writer.Write(data, size) ? writer.Commit() : -1;
    if (failureText != nullptr) *failureText = result == 0 ? nullptr : writer.FailureText();
    return result;
}

bool IsReadOnlyFile(const char* path)
{
    if (path == nullptr || *path == 0) return false;
    std::string target = path;
    for (char& c : target)
        if (c == '\\') c = '/';
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ModeIsReadOnly(target, st);
}

void RemoveStaleTemporaryFiles(const char* folder)
{
    if (folder == nullptr || *folder == 0) return;
    std::string path = folder;
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    {
        static std::mutex mutex;
        static std::set<std::string> cleaned;
        std::lock_guard lock(mutex);
        if (!cleaned.insert(path).second) return;
    }
    DIR* listing = ::opendir(path.c_str());
    if (listing == nullptr) return;
    const int dirFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing))
    {
        if (!IsOurTemporaryName(entry->d_name)) continue;
        struct stat st;
        // Only a plain file: a link or a folder of that name is nobody's interrupted save.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !OlderThanProcess(st))
            continue;
        // A save another process (an instance started earlier) is still writing holds its file locked.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}
