#include "standalone/hosting/VST3DebugLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace
{
std::mutex gVST3LogMutex;
bool gVST3LogEnabled = false; // guarded by gVST3LogMutex
std::string gVST3LogPath;     // guarded by gVST3LogMutex

constexpr size_t kMaxVST3LogPath = 1023;
// The log is a plain report others may read, never something they may change.
constexpr mode_t kVST3LogMode = 0644;
} // namespace

void EnableVST3DebugLog(bool on)
{
    std::lock_guard<std::mutex> hold(gVST3LogMutex);
    gVST3LogEnabled = on;
    if (!on || gVST3LogPath.empty()) return;
    const int fd = ::open(gVST3LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kVST3LogMode);
    if (fd >= 0) ::close(fd);
}

void SetVST3DebugLogPath(const char* path)
{
    std::lock_guard<std::mutex> hold(gVST3LogMutex);
    gVST3LogPath.assign(path != nullptr ? path : "");
    if (gVST3LogPath.size() > kMaxVST3LogPath) gVST3LogPath.resize(kMaxVST3LogPath);
}

void WriteVST3DebugLog(std::string_view text)
{
    std::lock_guard<std::mutex> hold(gVST3LogMutex);
    if (!gVST3LogEnabled || gVST3LogPath.empty() || text.empty()) return;
    const int fd = ::open(gVST3LogPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kVST3LogMode);
    if (fd < 0) return;
    if (::lseek(fd, 0, SEEK_END) >= 0)
    {
        size_t done = 0;
        while (done < text.size())
        {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
}
