#include "loader/DataFolderSeeding.h"

#include "platform/os/Paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fFd(fd) {}
    ~FileDescriptor()
    {
        if (fFd >= 0) ::close(fFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fFd; }
    int Release()
    {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

std::string ErrorText(int error)
{
    return std::strerror(error);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Moves temporary to target unless target exists by then. 0, EEXIST, or the error.
int PlaceWithoutReplacing(const std::string& temporary, const std::string& target)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link fails just as well when the name is taken.
    if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

// Copies source to target, which did not exist when asked. 0 when copied, EEXIST when target appeared in the
// meantime, else the error.
int CopyNewFile(const std::string& source, const std::string& target)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.Get() < 0) return errno;
    struct stat info = {};
    if (::fstat(in.Get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;

    const fs::path targetPath(target);
    std::string temporary =
        (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.Get() < 0) return errno;
    int error = 0;
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
        {
            error = errno;
            break;
        }
        if (got == 0) break;
        if (!WriteAll(out.Get(), buffer, static_cast<size_t>(got)))
        {
            error = errno;
            break;
        }
    }
    // The copy is the user's file from now on: readable by others as any file the user makes.
    if (error == 0 && ::fchmod(out.Get(), 0644) != 0) error = errno;
    if (error == 0 && ::fsync(out.Get()) != 0) error = errno;
    if (::close(out.Release()) != 0 && error == 0) error = errno;
    if (error == 0) error = PlaceWithoutReplacing(temporary, target);
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Links are followed here: a user who keeps a library folder elsewhere behind a link still gets its files.
bool IsFolder(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SeedFolder(const fs::path& bundled, const fs::path& target, int depth, SeedReport* report)
{
    // Deeper than any library the program reads; a bundle is not a place for loops anyway.
    if (depth > 16) return;
    std::error_code error;
    fs::directory_iterator entries(bundled, error);
    if (error)
    {
        report->failures.push_back(bundled.string() + ": " + error.message());
        return;
    }
    for (const fs::directory_entry& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        const fs::file_status status = entry.symlink_status(error);
        if (error) continue;
        const std::string destination = (target / name).string();
        if (fs::is_directory(status))
        {
            if (!IsFolder(destination) && ::mkdir(destination.c_str(), 0777) != 0)
            {
                const int made = errno;
                if (!IsFolder(destination))
                {
                    report->failures.push_back(destination + ": " + ErrorText(made));
                    continue;
                }
            }
            SeedFolder(entry.path(), target / name, depth + 1, report);
        }
        else if (fs::is_regular_file(status))
        {
            if (Exists(destination))
            {
                ++report->kept;
                continue;
            }
            const int result = CopyNewFile(entry.path().string(), destination);
            if (result == 0)
                ++report->copied;
            else if (result == EEXIST)
                ++report->kept;
            else
                report->failures.push_back(destination + ": " + ErrorText(result));
        }
    }
}

// A bundled file that a later version ships under another name. A data folder seeded before the rename holds
// the former file, and seeding would add the current one beside it: a library listing the record twice.
struct RenamedFile
{
    const char* former;  // below the data folder, as shipped before
    const char* current; // below the bundle and the data folder
    // The former file as it was shipped: a file of this size and FNV-1a hash is the program's, not the
    // user's.
    uint64_t shippedSize;
    uint64_t shippedHash;
};

constexpr RenamedFile kRenamedFiles[] = {
    {"DrumMaps/General MIDI.vqDRUM", "DrumMaps/GeneralMIDI.vqDRUM", 1987, 0x1283459e32c55eabull},
};

// The whole file, or nothing when it cannot be read or is far larger than any library file shipped.
bool ReadSmallFile(const std::string& path, std::string& content)
{
    FileDescriptor in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (1 << 24))
        return false;
    content.clear();
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(buffer, static_cast<size_t>(got));
    }
}

uint64_t Fnv1a(const std::string& content)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : content)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

// Leaves one file per renamed record, and never one the user changed less than the other: the former file
// takes the current name when that is free; when both exist, the one still as shipped goes (its content is
// the bundle's, so nothing is lost) and the user's edit takes the current name. Two edited files both stay.
void RetireFormerFiles(const fs::path& bundled, const fs::path& target, SeedReport* report)
{
    for (const RenamedFile& renamed : kRenamedFiles)
    {
        const std::string former = (target / renamed.former).string();
        const std::string current = (target / renamed.current).string();
        std::string formerContent;
        if (!fs::is_regular_file(bundled / renamed.current) || !ReadSmallFile(former, formerContent))
            continue;
        int error = 0;
        if (!Exists(current))
        {
            error = PlaceWithoutReplacing(former, current);
            if (error == EEXIST) continue;
        }
        else
        {
            std::string shipped;
            std::string currentContent;
            const bool formerAsShipped =
                (formerContent.size() == renamed.shippedSize &&
                 Fnv1a(formerContent) == renamed.shippedHash) ||
                (ReadSmallFile((bundled / renamed.current).string(), shipped) && formerContent == shipped);
            if (formerAsShipped)
            {
                if (::unlink(former.c_str()) != 0) error = errno;
            }
            else if (ReadSmallFile(current, currentContent) &&
                     ReadSmallFile((bundled / renamed.current).string(), shipped) &&
                     currentContent == shipped)
            {
                if (::rename(former.c_str(), current.c_str()) != 0) error = errno;
            }
            else
                continue;
        }
        if (error != 0)
            report->failures.push_back(former + ": " + ErrorText(error));
        else
            ++report->retired;
    }
}

} // namespace

SeedReport SeedDataFolder(const std::string& bundledFolder, const std::string& dataFolder)
{
    SeedReport report;
    if (dataFolder.empty() || !vq::os::CreateFolderPath(dataFolder))
    {
        report.failures.push_back(dataFolder + ": the data folder cannot be made");
        return report;
    }
    report.folderReady = true;
    if (!bundledFolder.empty() && IsFolder(bundledFolder))
    {
        // Before the copies, so that a former file that takes the current name is not copied beside.
        RetireFormerFiles(bundledFolder, dataFolder, &report);
        SeedFolder(bundledFolder, dataFolder, 0, &report);
    }
    return report;
}

namespace
{

// The shared object this code is linked into: the plug-in's library inside a host. Empty in a program, whose
// own link map carries no name.
fs::path OwnSharedObject()
{
    Dl_info info = {};
    link_map* map = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&OwnSharedObject), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == 0)
        return {};
    std::error_code error;
    const fs::path file = fs::absolute(map->l_name, error);
    return error ? fs::path() : file;
}

} // namespace

std::string BundledDataFolder()
{
    if (const char* bundled = std::getenv("VELQUOR_BUNDLED_DATA"); bundled != nullptr && *bundled != 0)
        return bundled;
    std::error_code error;
    // A VST3 bundle keeps its resources beside its binary folder: <bundle>/Contents/Resources/data. The
    // host's program folder says nothing about where the plug-in lies.
    if (const fs::path library = OwnSharedObject(); !library.empty())
    {
        const fs::path candidate = (library.parent_path() / "../Resources/data").lexically_normal();
        if (fs::is_directory(candidate, error)) return candidate.string();
    }
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    for (const char* relative : {"data", "../share/velquor/data"})
    {
        const fs::path candidate = (program.parent_path() / relative).lexically_normal();
        if (fs::is_directory(candidate, error)) return candidate.string();
    }
    return {};
}

SeedReport SeedDefaultDataFolder()
{
    return SeedDataFolder(BundledDataFolder(), vq::os::DataFolder());
}
