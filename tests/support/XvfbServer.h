// A virtual X server (Xvfb) that a test starts and stops itself, with the X tools as the outside world that
// looks at, clicks and types into its windows.
#pragma once

#include "platform/kit/SdlPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace xvfb
{

// Runs a program with its arguments and returns what it printed; empty when it could not run.
inline std::string Capture(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    if (spawned == 0)
    {
        // Read until the program has ended and its output is drained, not until end of file: a process
        // another thread forks meanwhile (SDL shows its message boxes from a forked child) holds the pipe's
        // write end open for as long as it lives.
        char buffer[512];
        bool ended = false;
        for (;;)
        {
            pollfd readable{out[0], POLLIN, 0};
            const int ready = poll(&readable, 1, ended ? 0 : 20);
            if (ready > 0 && (readable.revents & POLLIN) != 0)
            {
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n > 0)
                {
                    printed.append(buffer, static_cast<size_t>(n));
                    continue;
                }
                if (n == 0 || errno != EINTR) break;
                continue;
            }
            if (ready > 0 && (readable.revents & (POLLHUP | POLLERR)) != 0) break;
            if (ended) break;
            int status = 0;
            ended = waitpid(child, &status, WNOHANG) == child;
        }
        if (!ended)
        {
            int status = 0;
            waitpid(child, &status, 0);
        }
    }
    close(out[0]);
    return printed;
}

inline bool OnPath(const char* program)
{
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// A message bus address that refuses at once: no such folder.
inline constexpr const char* kNoSessionBus = "unix:path=/dev/null/no-session-bus";

struct XvfbFixture : ::testing::Test
{
    pid_t server = 0;
    // The server's screen (Xvfb's -screen geometry); a fixture that needs a larger one sets it before SetUp.
    std::string screen = "800x600x24";

private:
    // What SetUp replaced, put back by TearDown.
    std::array<std::pair<const char*, std::optional<std::string>>, 3> fEnvironmentBefore{
        {{"DISPLAY", std::nullopt},
         {"SDL_VIDEODRIVER", std::nullopt},
         {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}};
    bool fEnvironmentSet = false;

public:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "xprop"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        // Never our output: a server left behind by a test that ended abruptly would otherwise hold the test
        // runner's pipe open, and the runner would wait for it.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Nor any other descriptor of ours: a server that outlives a program stopped by a checker (which ends
        // it without the exit handlers that end the server) would keep the checker's pipes open, and the test
        // runner would wait for the program until its timeout.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        // No reset when the last client leaves: a program that opens a connection for a moment (the plug-in
        // asking the screen's work area before any window) would otherwise leave the server resetting, and
        // refusing the test's own next connection, as no desktop's server does while its host is connected.
        std::vector<std::string> args{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                      screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        ASSERT_EQ(spawned, 0);
        ServersToEndAtExit().push_back(server);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        for (auto& [name, before] : fEnvironmentBefore)
            if (const char* value = getenv(name)) before = value;
        fEnvironmentSet = true;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The server's session has no message bus, and says so with an address nobody answers at. Without any
        // address, the bus library that SDL's X11 start-up opens launches one for the display through a child
        // it forks and that runs the library's own code before its exec; forked from this process of many
        // threads, such a child could wait forever on a lock another thread held at the fork (the
        // allocator's, under the thread checker).
        setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
    }
    void TearDown() override
    {
        if (server <= 0) return;
        EndServer(server);
        auto& servers = ServersToEndAtExit();
        servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
        // The number of a server that is gone may soon be another test run's server: a later test of this
        // process that opens a display must not reach it.
        if (!fEnvironmentSet) return;
        for (const auto& [name, before] : fEnvironmentBefore)
            if (before.has_value())
                setenv(name, before->c_str(), 1);
            else
                unsetenv(name);
    }

    // Debian 12's Xvfb at times stays in its wait, for up to ten minutes, after SIGTERM (seen with servers a
    // test's windows had used): a server still there after a few seconds is killed.
    static void EndServer(pid_t pid)
    {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i)
        {
            if (waitpid(pid, &status, WNOHANG) != 0) return;
            usleep(50000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }

    // A test that ends the process (Xlib's default error handler calls exit) skips TearDown: its server is
    // ended at exit instead.
    static std::vector<pid_t>& ServersToEndAtExit()
    {
        static std::vector<pid_t> servers;
        static const bool registered = std::atexit(
                                           []
                                           {
                                               for (const pid_t pid : ServersToEndAtExit())
                                                   EndServer(pid);
                                           }) == 0;
        (void)registered;
        return servers;
    }
};

// Pumps the platform's events until done() or about five seconds have passed.
inline bool PumpUntil(SdlPlatform& platform, const std::function<bool()>& done)
{
    for (int i = 0; i < 500; ++i)
    {
        platform.PumpEvents(10);
        if (done()) return true;
    }
    return false;
}

} // namespace xvfb
