#include "fileio/FileUtilities.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle OpenFileHandle(const char* path, int32_t flags, int32_t permission)
{
    if (path == nullptr || *path == '\0') return kInvalidFileHandle;
    int osFlags = O_CLOEXEC | O_NONBLOCK;
    if ((flags & file_open_flags::kCreateBit) != 0)
        osFlags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((flags & 3) == 2)
        osFlags |= O_RDWR;
    else
        osFlags |= O_RDONLY;
    const FileHandle handle = ::open(path, osFlags, permission > 0 ? permission : 0644);
    if (handle < 0) return kInvalidFileHandle;
    struct stat status
    {
    };
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(handle);
        return kInvalidFileHandle;
    }
    // Non-blocking only so that opening a FIFO cannot hang; regular files want ordinary reads.
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

void CloseFileHandle(FileHandle handle)
{
    if (handle != kInvalidFileHandle) ::close(handle);
}

int64_t SeekFile(FileHandle handle, int64_t offset, int32_t whence)
{
    if (handle == kInvalidFileHandle || whence < 0 || whence > 2) return -1;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t position = ::lseek(handle, offset, kWhence[whence]);
    return position < 0 ? -1 : position;
}

int64_t ReadFromFile(FileHandle handle, void* buffer, int64_t n)
{
    if (handle == kInvalidFileHandle || buffer == nullptr || n < 0) return -1;
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t got = ::read(handle, static_cast<char*>(buffer) + done, static_cast<size_t>(n - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t WriteToFile(FileHandle handle, const void* buffer, int64_t n)
{
    if (handle == kInvalidFileHandle || buffer == nullptr || n < 0) return -1;
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t put =
            ::write(handle, static_cast<const char*>(buffer) + done, static_cast<size_t>(n - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        done += put;
    }
    return done;
}

int64_t FileLength(FileHandle handle)
{
    struct stat status
    {
    };
    if (handle == kInvalidFileHandle || ::fstat(handle, &status) != 0) return -1;
    return status.st_size;
}

int64_t ReadWholeFile(const char* path, std::vector<uint8_t>& buffer)
{
    const FileHandle handle = OpenFileHandle(path, file_open_flags::kRead, 0);
    if (handle == kInvalidFileHandle) return -1;
    const int64_t length = FileLength(handle);
    int64_t result = -1;
    if (length >= 0 && length <= kMaxWholeFileBytes)
    {
        buffer.assign(static_cast<size_t>(length), 0);
        result = ReadFromFile(handle, buffer.data(), length);
        if (result >= 0) buffer.resize(static_cast<size_t>(result));
    }
    CloseFileHandle(handle);
    return result;
}
