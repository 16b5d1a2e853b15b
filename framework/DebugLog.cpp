#include "framework/DebugLog.h"

#include "framework/LocaleFreeNumbers.h"
#include "platform/os/Paths.h"
#include "platform/os/SystemTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{

std::mutex gLogLock;
std::atomic<bool> gToStderr{true};
bool gHaveOrigin = false;
int64_t gOrigin = 0;
char gLine[kDebugLineSize];

// Elapsed times come from the monotonic clock: a wall clock set back would print a huge unsigned interval.
int64_t Now()
{
    return vq::os::MonotonicMicros();
}

std::mutex gDataFolderLock;
std::string gDataFolder; // guarded by gDataFolderLock; empty: the platform's

// The logs folder of the chosen data folder, made private when asked; empty when it cannot be made.
std::string ChosenLogsFolder(bool createFolder)
{
    std::string data;
    {
        std::lock_guard guard(gDataFolderLock);
        data = gDataFolder;
    }
    if (data.empty()) return createFolder ? vq::os::EnsureLogsFolder() : vq::os::LogsFolder();
    const std::string logs = data + "/" + vq::os::kLogsFolderName;
    if (!createFolder) return logs;
    if (!vq::os::CreateFolderPath(logs, 0700)) return {};
    return logs;
}

// Empty when the logs folder cannot be made.
std::string ResolveLogPath(const char* file, bool createFolder)
{
    std::string name(file != nullptr ? file : "");
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return name;
    std::string folder = ChosenLogsFolder(createFolder);
    return folder.empty() ? std::string() : folder + "/" + name;
}

void AppendToFile(const std::string& path, const char* text, size_t length)
{
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return;
    while (length > 0)
    {
        ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        text += written;
        length -= static_cast<size_t>(written);
    }
    ::close(fd);
}

} // namespace

void SetDebugLogDataFolder(const char* folder)
{
    std::lock_guard guard(gDataFolderLock);
    gDataFolder = folder != nullptr ? folder : "";
    while (gDataFolder.size() > 1 && gDataFolder.back() == '/')
        gDataFolder.pop_back();
}

void SetDebugPrintToStderr(bool on)
{
    gToStderr.store(on);
}

void DebugPrint(int32_t target, const char* file, int8_t timeMode, const char* format, ...)
{
    const bool toStderr = target != 1 && gToStderr.load();
    if (target <= 0 && !toStderr) return; // nowhere to go: not even formatted
    std::lock_guard<std::mutex> guard(gLogLock);
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    const size_t room = sizeof(gLine);
    size_t length = 0;
    gLine[0] = '\0';

    if (timeMode > 0)
    {
        int64_t now = Now();
        if (!gHaveOrigin)
        {
            gOrigin = now;
            gHaveOrigin = true;
        }
        int64_t elapsed = now - gOrigin;
        int written = timeMode == 1
                          ? std::snprintf(gLine, room, "%.4f ", static_cast<double>(elapsed) * 0.000001)
                          : std::snprintf(gLine, room, "%llu ", static_cast<unsigned long long>(elapsed));
        length = written > 0 ? std::min(static_cast<size_t>(written), room - 1) : 0;
    }

    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        int written = std::vsnprintf(gLine + length, room - length, format, args);
        va_end(args);
        if (written > 0)
            length = std::min(length + static_cast<size_t>(written), room - 1);
        else
            gLine[length] = '\0';
    }

    size_t formatLength = format != nullptr ? std::strlen(format) : 0;
    bool endsLine =
        formatLength > 0 && (format[formatLength - 1] == '\n' || format[formatLength - 1] == '\r');
    if (!endsLine && length < room - 1)
    {
        gLine[length++] = '\n';
        gLine[length] = '\0';
    }

    if (target > 0)
    {
        std::string path = ResolveLogPath(file, true);
        if (!path.empty()) AppendToFile(path, gLine, length);
    }
    if (toStderr)
    {
        std::fwrite(gLine, 1, length, stderr);
        std::fflush(stderr);
    }
}

void DeleteDebugLog(const char* file)
{
    std::string path = ResolveLogPath(file, false);
    if (!path.empty()) ::unlink(path.c_str());
}

PString DebugLogPath(const char* file)
{
    std::string path = ResolveLogPath(file, false);
    return PString(path.c_str(), static_cast<int>(path.size()));
}

void ResetDebugTimeOrigin()
{
    std::lock_guard<std::mutex> guard(gLogLock);
    gHaveOrigin = false;
}

PStopwatch::PStopwatch(const char* label) : fTime(Now())
{
    fLabel.SetTo(label);
}

void PStopwatch::Stop()
{
    fTime = Now() - fTime;
}
