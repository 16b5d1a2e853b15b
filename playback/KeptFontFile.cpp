#include "playback/KeptFontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

KeptFontFile::KeptFontFile(const std::string& path)
    : fPath(path), fDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
}

KeptFontFile::~KeptFontFile()
{
    if (fDescriptor >= 0) ::close(fDescriptor);
}

KeptFontFile::KeptFontFile(KeptFontFile&& other) noexcept
    : fPath(std::move(other.fPath)), fDescriptor(std::exchange(other.fDescriptor, -1))
{
}

KeptFontFile& KeptFontFile::operator=(KeptFontFile&& other) noexcept
{
    if (this != &other)
    {
        if (fDescriptor >= 0) ::close(fDescriptor);
        fPath = std::move(other.fPath);
        fDescriptor = std::exchange(other.fDescriptor, -1);
    }
    return *this;
}

std::string KeptFontFile::CopyPath() const
{
    if (fDescriptor < 0) return fPath;
    struct stat kept
    {
    };
    struct stat named
    {
    };
    if (::fstat(fDescriptor, &kept) == 0 && ::stat(fPath.c_str(), &named) == 0 &&
        kept.st_dev == named.st_dev && kept.st_ino == named.st_ino)
        return fPath;
    // Opening a process's descriptor link opens the file it holds, deleted or not, with an offset of its own
    // (copies load side by side).
    return "/proc/self/fd/" + std::to_string(fDescriptor);
}
