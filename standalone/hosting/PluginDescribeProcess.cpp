#include "standalone/hosting/PluginDescribeProcess.h"

#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3PluginInternal.h"

#include "platform/os/ChildProcess.h"
#include "platform/os/HelperProgramPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace plugin_describe
{
namespace
{

vq::os::HelperProgramPath gHelperProgram;

// The answer: a tag, then the status. Exactly this many bytes, or it is no answer of the helper's.
constexpr char kAnswerTag[4] = {'V', 'Q', 'D', 'S'};
constexpr size_t kAnswerBytes = sizeof kAnswerTag + sizeof(int32_t);
// The helper answers on a descriptor of its own, past the standard three, so that what a plug-in prints on
// its output never mixes into the answer.
constexpr int kAnswerFd = 3;
constexpr int kMostAnswerFd = 1 << 20;
constexpr auto kExitPoll = std::chrono::milliseconds(5);
// A helper that answered ends at once; this long it may take even when its answer came late.
constexpr auto kExitGrace = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

void EndHelper(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}

// True when the helper ended by itself with exit status 0 before the deadline; one still running then is
// ended here.
bool EndedWell(pid_t child, Clock::time_point deadline)
{
    for (;;)
    {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline)
        {
            EndHelper(child);
            return false;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
}

// Reads the whole answer until the deadline; false when the helper closed its end or time ran out first.
bool ReadAnswer(int input, Clock::time_point deadline, char (&answer)[kAnswerBytes])
{
    size_t got = 0;
    while (got < kAnswerBytes)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd wait{input, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(input, answer + got, kAnswerBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return std::memcmp(answer, kAnswerTag, sizeof kAnswerTag) == 0;
}

std::optional<pid_t> StartHelper(const std::string& program, const std::string& path, bool vst2,
                                 int answerEnd)
{
    // Everything the child needs is made here, before it exists: between its start and its exec it runs
    // nothing but the C library's spawn code.
    std::string name = program;
    std::string kind = vst2 ? "vst2" : "vst3";
    std::string answerFd = std::to_string(kAnswerFd);
    std::string module = path;
    char* argv[] = {name.data(), kind.data(), answerFd.data(), module.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, answerEnd, kAnswerFd);
    pid_t child = 0;
    const int spawned = vq::os::SpawnHelper(&child, program.c_str(), &actions, argv);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    return child;
}

// The answer descriptor's number as the helper's argument gives it: digits only, past the standard three.
int AnswerFdOf(const char* text)
{
    if (text == nullptr || *text == '\0') return -1;
    int fd = 0;
    for (const char* digit = text; *digit != '\0'; ++digit)
    {
        if (*digit < '0' || *digit > '9') return -1;
        fd = fd * 10 + (*digit - '0');
        if (fd > kMostAnswerFd) return -1;
    }
    return fd > STDERR_FILENO ? fd : -1;
}

} // namespace

void SetHelperProgram(std::string path)
{
    gHelperProgram.Set(std::move(path));
}

std::string HelperProgram()
{
    return gHelperProgram.Get();
}

std::optional<int32_t> DescribeApart(const std::string& path, bool vst2, int32_t patienceMs)
{
    const std::string program = HelperProgram();
    if (program.empty()) return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    // The helper's end must not already have the answer's number: a move onto itself would keep it
    // close-on-exec where the C library does not clear that flag.
    if (ends[1] == kAnswerFd)
    {
        const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kAnswerFd + 1);
        ::close(ends[1]);
        if (moved < 0)
        {
            ::close(ends[0]);
            return std::nullopt;
        }
        ends[1] = moved;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
    const std::optional<pid_t> child = StartHelper(program, path, vst2, ends[1]);
    ::close(ends[1]);
    if (!child)
    {
        ::close(ends[0]);
        return std::nullopt;
    }
    char answer[kAnswerBytes];
    const bool answered = ReadAnswer(ends[0], deadline, answer);
    ::close(ends[0]);
    if (!answered)
    {
        EndHelper(*child);
        return kCrashed;
    }
    // An answer counts only from a helper that then ends well.
    if (!EndedWell(*child, std::max(deadline, Clock::now() + kExitGrace))) return kCrashed;
    int32_t status = 0;
    std::memcpy(&status, answer + sizeof kAnswerTag, sizeof status);
    return status;
}

int RunDescribeHelper(int argc, const char* const* argv)
{
    if (argc != 4) return 2;
    const std::string kind = argv[1];
    const int answerFd = AnswerFdOf(argv[2]);
    const std::string path = argv[3];
    if ((kind != "vst2" && kind != "vst3") || answerFd < 0 || path.empty()) return 2;
    if (::fcntl(answerFd, F_GETFD) < 0) return 2;
    // Programs the plug-in starts never hold the answer's end.
    ::fcntl(answerFd, F_SETFD, FD_CLOEXEC);
    int32_t status = -1;
    if (kind == "vst2")
    {
        // No editor window: the helper only describes.
        VST2Plugin plugin(path.c_str(), true);
        status = plugin.GetStatus();
        if (status == -2) return 3;
    }
    else
    {
        VST3PluginInternal internal;
        internal.LoadVST3Module(path, true);
        status = internal.ErrorCode();
        if (status == kCrashed) return 3;
    }
    char answer[kAnswerBytes];
    std::memcpy(answer, kAnswerTag, sizeof kAnswerTag);
    std::memcpy(answer + sizeof kAnswerTag, &status, sizeof status);
    size_t written = 0;
    while (written < sizeof answer)
    {
        const ssize_t n = ::write(answerFd, answer + written, sizeof answer - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 4;
        written += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace plugin_describe
