#include "platform/os/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vq::os
{

namespace
{

std::vector<char*> ArgumentVector(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

int WaitForChild(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

namespace
{

// What every program we start begins with: no signal blocked and the signals that end a program at their
// default handling, whatever this process blocks or ignores.
struct CleanStart
{
    CleanStart()
    {
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int ending : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            sigaddset(&defaults, ending);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanStart() { posix_spawnattr_destroy(&attributes); }
    CleanStart(const CleanStart&) = delete;
    CleanStart& operator=(const CleanStart&) = delete;

    posix_spawnattr_t attributes;
};

} // namespace

int SpawnHelper(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions, char* const argv[])
{
    const CleanStart start;
    return posix_spawn(child, path, actions, &start.attributes, argv, environ);
}

ChildResult RunAndCapture(const std::vector<std::string>& args, size_t outputCap)
{
    ChildResult result;
    if (args.empty()) return result;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = ArgumentVector(copy);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = 0;
    const CleanStart start;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &start.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return result;
    }
    result.started = true;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0)
        {
            const size_t room = outputCap - std::min(outputCap, result.output.size());
            result.output.append(buffer, std::min(room, static_cast<size_t>(n)));
        }
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(output[0]);
    result.exitStatus = WaitForChild(child);
    return result;
}

bool StartDetached(const std::vector<std::string>& args)
{
    if (args.empty()) return false;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = ArgumentVector(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The started program must not hold our pipes or terminal input; it keeps our standard error.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const CleanStart start;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &start.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    std::thread([child] { WaitForChild(child); }).detach();
    return true;
}

bool IsOnPath(const char* program)
{
    if (program == nullptr || *program == '\0') return false;
    const std::string name = program;
    if (name.find('/') != std::string::npos) return access(program, X_OK) == 0;
    const char* path = getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;)
    {
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

} // namespace vq::os
